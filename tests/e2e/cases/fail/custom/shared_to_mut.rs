//! A shared reference cannot become a mutable one.
use velto::{velto_custom, VeltoCustom};

#[derive(VeltoCustom)]
#[repr(transparent)]
pub struct Wrapper(u32);

#[velto_custom]
fn cast(x: &u32) -> &mut Wrapper;

fn main() {
    let _ = cast(&1);
}
