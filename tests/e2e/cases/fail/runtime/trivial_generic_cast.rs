//@ release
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
