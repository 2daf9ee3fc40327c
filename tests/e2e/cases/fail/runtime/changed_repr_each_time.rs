//@ release
//@ aux: replace.rs
//@ aux: rewrite.rs
//! Two hostile macros together: an attribute macro below the derive raises a sized struct's
//! alignment, and the field's type is a type macro that expands to another type each time it is
//! written. The impl header, the struct and the field pin get `u32`; a layout constant that writes
//! the field type once more gets another type that fits the changed layout: `u64` for the
//! reference casts' check of `Name`, raised to alignment 8, and `[u8; 4]` for the owned casts'
//! exact check of `Owned`, made `packed` (which a reference may point at, but whose allocation
//! would be freed with another alignment). Every layout constant the derive writes is tied to
//! the impl's field type, so the build stops at the derive for both, instead of a cast that
//! measures the struct through a reference it made (for `Name`, a misaligned one that claims
//! four bytes past the array) and then panics.
use replace::each;
use rewrite::rewrite;
use velto::{velto_custom, VeltoCustom};

#[derive(VeltoCustom)]
#[rewrite(repr = "C, align(8)")]
#[repr(transparent)]
pub struct Name(each!(u32, u64, u32));

#[velto_custom]
fn name(v: &u32) -> &Name;

#[derive(VeltoCustom)]
#[rewrite(repr = "C, packed")]
#[repr(transparent)]
pub struct Owned(each!(u32, u32, u32, u32, [u8; 4], u32));

#[velto_custom]
fn owned(v: Box<u32>) -> Box<Owned>;

fn main() {
    let values = [1u32, 2];
    println!("{}", name(&values[1]).0);
    let owned = owned(Box::new(3));
    println!("{}", { owned.0 });
}
