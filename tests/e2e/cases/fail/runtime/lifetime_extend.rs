//! A cast function cannot lengthen the borrow it was given.
use velto::{velto_custom, VeltoCustom};

#[derive(VeltoCustom)]
#[repr(transparent)]
struct Name(str);

#[velto_custom]
fn cast<'a, 'b>(x: &'a str) -> &'b Name;

fn main() {
    let _ = cast("a");
}
