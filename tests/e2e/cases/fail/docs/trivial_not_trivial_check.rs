//@ compile-flags: --emit=metadata
//! A trivial field of a type that does not implement `velto::Trivial` is refused by `cargo check`
//! already (metadata only, no code generated), with the one error at the field's type.
use velto::Velto;

#[derive(Velto)]
#[repr(C)]
struct Tagged {
    #[trivial]
    tag: u8,
    value: u32,
}

fn main() {
    let _ = Tagged::velto(&1);
}
