//! A mutable reference is not turned into a shared one: the cast keeps its kind.
use velto::{velto_custom, VeltoCustom};

#[derive(VeltoCustom)]
#[repr(transparent)]
pub struct Wrapper(u32);

#[velto_custom]
fn cast(x: &mut u32) -> &Wrapper;

fn main() {
    let _ = cast(&mut 1);
}
