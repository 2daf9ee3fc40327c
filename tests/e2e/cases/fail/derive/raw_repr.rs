//! `#[r#repr(...)]` is the representation attribute: its items are checked as `repr`'s are, for
//! both derives and so for cast functions too.
use velto::{velto_custom, Velto, VeltoCustom};

#[derive(VeltoCustom)]
#[repr(C)]
#[r#repr(align(64))]
pub struct Custom(pub u8);

#[velto_custom]
fn custom(v: &u8) -> &Custom;

#[derive(Velto)]
#[repr(C)]
#[r#repr(align(64))]
struct Aligned<T: ?Sized>(T);

// Accepted as `repr(transparent)` is.
#[derive(Velto)]
#[r#repr(transparent)]
struct Raw(u8);

fn main() {
    let _ = custom(&1);
    let _ = Aligned::<u8>::velto(&1);
    let _ = Raw::velto(&1);
}
