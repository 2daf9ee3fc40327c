//! `#[velto_custom]` takes no arguments; a malformed declaration is reported first.
use velto::{velto_custom, VeltoCustom};

#[derive(VeltoCustom)]
#[repr(transparent)]
pub struct Name(str);

#[velto_custom(inline)]
fn word(x: &str) -> &Name;

#[velto_custom((a, b), c)]
fn group(x: &str) -> &Name;

#[velto_custom(x)]
fn body_too(x: &str) -> &Name {
    unimplemented!()
}

fn main() {}
