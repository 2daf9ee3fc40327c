//@ edition: 2024
//! `#![deny(unsafe_code)]` behaves as `forbid` does (`forbid_unsafe_code.rs`): the macros'
//! `unsafe` blocks and `unsafe impl`s are not reported, in edition 2024 too.
#![deny(unsafe_code)]
use velto::{velto_custom, Velto, VeltoCustom};

#[derive(Velto)]
#[repr(transparent)]
pub struct Text(str);

#[derive(VeltoCustom)]
#[repr(transparent)]
pub struct Name(str);

impl Name {
    #[velto_custom]
    const fn new_unchecked(s: &str) -> &Name;
    #[velto_custom]
    fn boxed_unchecked(s: Box<str>) -> Box<Name>;
}

fn main() {
    assert_eq!(&Text::velto("text").0, "text");
    assert_eq!(&Name::new_unchecked("ref").0, "ref");
    assert_eq!(&Name::boxed_unchecked("box".into()).0, "box");
}
