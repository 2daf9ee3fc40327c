//! The argument must point at the type of the struct's one non-trivial field.
use velto::{velto_custom, VeltoCustom};

#[derive(VeltoCustom)]
#[repr(transparent)]
pub struct Wrapper(u32);

#[velto_custom]
fn cast(x: &i32) -> &Wrapper;

fn main() {
    let _ = cast(&1);
}
