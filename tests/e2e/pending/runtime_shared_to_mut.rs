// fail
// error[E0277]: a velto cast function cannot turn `&str` into `&mut Name`
// (then E0071 "expected struct, variant or union type, found inferred type" and the E0277 again,
// both at the declaration's `;`)
//! A shared reference must not become a mutable one.
use velto::{velto_custom, VeltoCustom};

#[derive(VeltoCustom)]
#[repr(transparent)]
struct Name(str);

#[velto_custom]
fn cast(x: &str) -> &mut Name;

fn main() {
    let _ = cast("a");
}
