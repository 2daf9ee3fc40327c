// fail, release (fails in debug too)
// error[E0080]: evaluation panicked: velto: a trivial field must be zero-sized with alignment 1; ...
// note: evaluation of `velto::__private::assert_trivial::<u8>::{constant#0}` failed here
//! A cast function for a struct whose `#[trivial]` field is not zero-sized: the cast forces the
//! struct's trivial-field assertions to be compiled.
use velto::{velto_custom, VeltoCustom};

#[derive(VeltoCustom)]
#[repr(C)]
struct S {
    #[trivial]
    tag: u8,
    inner: str,
}

#[velto_custom]
fn cast(x: &str) -> &S;

fn main() {
    let _ = cast("ab").tag;
}
