//! The result type must derive `VeltoCustom`, even when its layout would allow the cast.
use velto::velto_custom;

#[repr(transparent)]
pub struct Plain(u32);

#[velto_custom]
fn cast(x: &u32) -> &Plain;

fn main() {
    let _ = cast(&1);
}
