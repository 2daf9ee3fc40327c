//! Structs over a `dyn Trait` and over a struct of the crate's own, for another crate to try an
//! owned cast to them.
pub trait Speak {
    fn speak(&self) -> String;
}

#[derive(velto::VeltoCustom)]
#[repr(transparent)]
pub struct Obj(pub dyn Speak);

#[derive(velto::VeltoCustom)]
#[repr(transparent)]
pub struct Name(pub str);

#[derive(velto::VeltoCustom)]
#[repr(transparent)]
pub struct Username(pub Name);
