//! Under `#![forbid(unsafe_code)]` the `unsafe` that the user writes is refused, also inside
//! velto's macros: an `unsafe impl velto::Trivial` for a marker type of one's own, and an
//! `unsafe fn` cast function (the `unsafe` is the user's token). The derives and the other cast
//! function add no error.
#![forbid(unsafe_code)]
use velto::{velto_custom, Velto, VeltoCustom};

pub struct Meters;

unsafe impl velto::Trivial for Meters {}

#[derive(Velto)]
#[repr(C)]
pub struct Length {
    #[trivial]
    unit: Meters,
    value: f64,
}

#[derive(VeltoCustom)]
#[repr(transparent)]
pub struct Name(str);

impl Name {
    #[velto_custom]
    fn new_unchecked(s: &str) -> &Name;

    #[velto_custom]
    unsafe fn new_unsafe(s: &str) -> &Name;
}

fn main() {
    let _ = Length::velto(&1.0);
    let _ = Name::new_unchecked("a");
    let _ = Name::new_unsafe;
}
