//@ compile-flags: -F unsafe_code
//! The lint forbidden on the command line, as `[lints.rust] unsafe_code = "forbid"` in
//! `Cargo.toml` passes it: the macros' `unsafe` blocks are not reported there either.
use velto::{velto_custom, Velto, VeltoCustom};

#[derive(Velto)]
#[repr(transparent)]
pub struct Text(str);

#[derive(VeltoCustom)]
#[repr(transparent)]
pub struct Name(str);

#[velto_custom]
fn name(s: Box<str>) -> Box<Name>;

fn main() {
    assert_eq!(&Text::velto("text").0, "text");
    assert_eq!(&name("box".into()).0, "box");
}
