// fail, release (fails in debug too)
// error[E0080]: evaluation panicked: velto: a trivial field must be zero-sized with alignment 1; ...
// note: evaluation of `velto::__private::assert_trivial::<u64>::{constant#0}` failed here
// note: the above error was encountered while instantiating `fn _::<impl velto::__private::VeltoCustom<PhantomData<u8>> for S<u64>>::__static_assert`
//! A generic trivial field is checked per instantiation: `S<()>` is fine, `S<u64>` is refused.
use core::marker::PhantomData;
use velto::{velto_custom, VeltoCustom};

#[derive(VeltoCustom)]
#[repr(C)]
struct S<T> {
    #[trivial]
    tag: T,
    inner: PhantomData<u8>,
}

#[velto_custom]
fn cast<T>(x: &mut PhantomData<u8>) -> &mut S<T>;

fn main() {
    let mut p = PhantomData;
    let _ = cast::<()>(&mut p);
    cast::<u64>(&mut p).tag = 1;
}
