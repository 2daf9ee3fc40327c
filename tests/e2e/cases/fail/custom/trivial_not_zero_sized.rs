//! A `#[trivial]` field must be zero-sized with alignment 1: a byte is refused, and so is an
//! empty array of a wider type, once a cast function is used.
use velto::{velto_custom, VeltoCustom};

#[derive(VeltoCustom)]
#[repr(C)]
pub struct Sized8 {
    value: u32,
    #[trivial]
    extra: u8,
}

#[velto_custom]
fn sized8(x: &u32) -> &Sized8;

#[derive(VeltoCustom)]
#[repr(C)]
pub struct Aligned2 {
    #[trivial]
    empty: [u16; 0],
    value: u32,
}

#[velto_custom]
fn aligned2(x: &u32) -> &Aligned2;

fn main() {
    let _ = sized8(&1).extra;
    let _ = aligned2(&1).empty;
}
