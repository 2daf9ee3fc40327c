// fail, release (fails in debug too)
// error[E0080]: evaluation panicked: velto: a trivial field must be zero-sized with alignment 1; ...
// note: evaluation of `velto::__private::assert_trivial::<u8>::{constant#0}` failed here
//! As runtime_custom_trivial_u8.rs, with a `const fn` cast function called at run time.
use velto::{velto_custom, VeltoCustom};

#[derive(VeltoCustom)]
#[repr(C)]
struct S {
    #[trivial]
    tag: u8,
    inner: str,
}

#[velto_custom]
const fn cast(x: &str) -> &S;

fn main() {
    let s = String::from("ab");
    let _ = cast(&s).tag;
}
