//@ edition: 2015
//! The oldest edition lets a trait method leave its arguments unnamed; a cast function cannot.
// Compile errors are written `::core::compile_error!`, and this edition resolves `::core` only
// for a crate declared at the root.
extern crate core;
#[macro_use]
extern crate velto;

#[derive(VeltoCustom)]
#[repr(transparent)]
pub struct Name(str);

pub trait Make {
    #[velto_custom]
    fn make(x) -> &'static Name;

    #[velto_custom]
    fn make_ref(&str) -> &Name;
}

fn main() {}
