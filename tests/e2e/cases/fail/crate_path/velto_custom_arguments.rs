// `#[velto_custom]` takes `crate = <path>` alone; other arguments keep "unexpected token" at the
// first token not taken, a string that holds no path gets its own error.
use velto::{velto_custom, VeltoCustom};

#[derive(VeltoCustom)]
#[repr(transparent)]
pub struct Name(str);

#[velto_custom(foo = "x")]
fn other_key(s: &str) -> &Name;

#[velto_custom(crate = "a b")]
fn not_a_path(s: &str) -> &Name;

#[velto_custom(crate = 5)]
fn number(s: &str) -> &Name;

#[velto_custom(crate = "::velto", inline)]
fn more(s: &str) -> &Name;

#[velto_custom(crate = ::velto,,)]
fn two_commas(s: &str) -> &Name;

#[velto_custom(crate)]
fn no_value(s: &str) -> &Name;

fn main() {}
