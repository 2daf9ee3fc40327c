//! A `const fn` cast that takes its argument by value: owned pointers cannot be converted in a
//! constant, so the compiler refuses the call (E0015), at the declaration.
use velto::{velto_custom, VeltoCustom};

#[derive(VeltoCustom)]
#[repr(transparent)]
pub struct Name(str);

#[velto_custom]
const fn boxed(b: Box<str>) -> Box<Name>;

fn main() {
    let _ = boxed("x".into());
}
