//! The example of `velto/README.md` under "`#![forbid(unsafe_code)]`", as written there.
#![forbid(unsafe_code)]
use core::marker::PhantomData;
use velto::{velto_custom, Velto, VeltoCustom};

pub struct Meters;

#[derive(Velto)]
#[repr(C)]
pub struct Length {
    unit: PhantomData<Meters>,
    value: f64,
}

#[derive(VeltoCustom)]
#[repr(transparent)]
pub struct Name(str);

impl Name {
    #[velto_custom]
    fn boxed_unchecked(s: Box<str>) -> Box<Name>;
}

fn main() {
    assert_eq!(Length::velto(&2.5).value, 2.5);
    assert_eq!(&Name::boxed_unchecked("ferris".into()).0, "ferris");
}
