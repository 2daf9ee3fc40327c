//! A cast function that returns an unsized struct by value: velto's message, the compiler's
//! `E0071`, and three errors of the compiler's own about the unsized value.
use velto::{velto_custom, VeltoCustom};

#[derive(VeltoCustom)]
#[repr(transparent)]
pub struct Name(str);

#[velto_custom]
fn by_value(s: &str) -> Name;

fn main() {}
