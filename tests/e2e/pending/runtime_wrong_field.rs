// fail
// error[E0277]: `Name` does not derive `VeltoCustom` with the field type `[u8]`
// (then E0071 and the E0277 again at the declaration's `;`)
//! The argument's pointee must be the struct's field type.
use velto::{velto_custom, VeltoCustom};

#[derive(VeltoCustom)]
#[repr(transparent)]
struct Name(str);

#[velto_custom]
fn cast(x: &[u8]) -> &Name;

fn main() {
    let _ = cast(b"a");
}
