//! Only references are cast: a value is not.
use velto::{velto_custom, VeltoCustom};

#[derive(VeltoCustom)]
#[repr(transparent)]
pub struct Wrapper(u32);

#[velto_custom]
fn cast(x: u32) -> Wrapper;

fn main() {
    let _ = cast(1);
}
