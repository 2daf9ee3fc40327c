// fail, release (fails in debug too)
// error[E0080]: evaluation panicked: velto: a trivial field must be zero-sized with alignment 1; ...
// note: evaluation of `velto::__private::assert_trivial::<[u32; 0]>::{constant#0}` failed here
//! A zero-sized trivial field with alignment 4 raises the struct's alignment and size above
//! those of its `u8` field.
use velto::Velto;

#[derive(Velto)]
#[repr(C)]
struct S {
    #[trivial]
    tag: [u32; 0],
    inner: u8,
}

fn main() {
    let b = 1u8;
    assert_eq!(S::velto(&b).inner, 1);
}
