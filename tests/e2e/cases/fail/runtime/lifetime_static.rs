//! An elided argument lifetime cannot become `'static`.
use velto::{velto_custom, VeltoCustom};

#[derive(VeltoCustom)]
#[repr(transparent)]
struct Name(str);

#[velto_custom]
fn cast(x: &str) -> &'static Name;

fn main() {
    let _ = cast("a");
}
