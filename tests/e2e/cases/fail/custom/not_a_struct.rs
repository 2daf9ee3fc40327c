//! A result that is a reference to a slice or an array of structs takes an argument of the same
//! shape. A plain reference, or an array of another length, pairs the whole pointee with the
//! argument's: one error each, which names both and lists the structs that derive `VeltoCustom`
//! with their field types.
use velto::{velto_custom, VeltoCustom};

#[derive(VeltoCustom)]
#[repr(transparent)]
pub struct Wrapper(u32);

#[derive(VeltoCustom)]
#[repr(transparent)]
pub struct Other(u8);

#[velto_custom]
fn to_slice(x: &u32) -> &[Wrapper];

#[velto_custom]
fn other_length(x: &[u32; 2]) -> &[Wrapper; 3];

fn main() {
    let _ = to_slice(&1);
    let _ = other_length(&[1, 2]);
}
