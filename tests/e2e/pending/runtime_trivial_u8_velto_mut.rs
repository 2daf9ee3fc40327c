// fail, release (fails in debug too)
// error[E0080]: evaluation panicked: velto: a trivial field must be zero-sized with alignment 1; ...
// note: evaluation of `velto::__private::assert_trivial::<u8>::{constant#0}` failed here
//! A non-zero-sized `#[trivial]` field with only `velto_mut` called: the cast would hand out a
//! `&mut S` one byte larger than the zero-sized value it came from.
use core::marker::PhantomData;
use velto::Velto;

#[derive(Velto)]
#[repr(C)]
struct S {
    #[trivial]
    tag: u8,
    inner: PhantomData<u8>,
}

fn main() {
    let mut p = PhantomData::<u8>;
    S::velto_mut(&mut p).tag = 1;
}
