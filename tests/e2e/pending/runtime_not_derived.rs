// fail
// error[E0277]: `Name` does not derive `VeltoCustom` with the field type `str`
// (then E0071 and the E0277 again at the declaration's `;`)
//! The result's pointee must derive `VeltoCustom`; `#[derive(Velto)]` alone is not enough.
use velto::{velto_custom, Velto};

#[derive(Velto)]
#[repr(transparent)]
struct Name(str);

#[velto_custom]
fn cast(x: &str) -> &Name;

fn main() {
    let _ = cast("a");
}
