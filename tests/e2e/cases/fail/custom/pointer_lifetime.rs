//! A cast taken by value may not lengthen the borrow of a reference inside it.
use velto::{velto_custom, VeltoCustom};

#[derive(VeltoCustom)]
#[repr(transparent)]
pub struct Wrapper(u32);

#[velto_custom]
fn longer<'a>(o: Option<&'a u32>) -> Option<&'static Wrapper>;

fn main() {}
