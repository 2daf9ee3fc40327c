// fail
// error[E0277]: a velto cast function cannot turn `u32` into `Id`
// (then E0071 and the E0277 again at the declaration's `;`)
//! Cast functions convert references, never values.
use velto::{velto_custom, VeltoCustom};

#[derive(VeltoCustom)]
#[repr(transparent)]
struct Id(u32);

#[velto_custom]
fn cast(x: u32) -> Id;

fn main() {
    let _ = cast(1);
}
