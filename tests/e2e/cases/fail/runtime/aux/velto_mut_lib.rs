//! A generic struct whose trivial field's type is chosen by the crate that casts: the checks of
//! `W<T>` are those of the instantiation, made where it is compiled.
#[derive(velto::Velto)]
#[repr(C)]
pub struct W<T: velto::Trivial> {
    #[trivial]
    pub tag: T,
    pub value: u32,
}

/// Reaches only `velto_mut`, from another crate's instantiation.
pub fn cast_mut<T: velto::Trivial>(value: &mut u32) -> &mut W<T> {
    <W<T> as velto::Velto>::velto_mut(value)
}
