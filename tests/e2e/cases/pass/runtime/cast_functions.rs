//@ release
#![deny(warnings)]
//! `#[velto_custom]` cast functions of every accepted shape: plain, `const fn` with a lifetime,
//! generic with a where clause, `unsafe fn`, `&mut`, `#[inline(always)]` with docs, used in a
//! `const` item, and a lifetime that is shortened; each returns the address it was given.
use core::marker::PhantomData;
use velto::{velto_custom, VeltoCustom};

#[derive(VeltoCustom)]
#[repr(transparent)]
pub struct Path<'a>(PhantomData<&'a ()>, str);

#[derive(VeltoCustom)]
#[repr(transparent)]
struct Owned(String);

#[derive(VeltoCustom)]
#[repr(C)]
pub(crate) struct Gen<T: Copy> {
    #[trivial]
    unit: (),
    value: T,
}

#[velto_custom]
pub fn from_str(s: &str) -> &Path<'_>;

#[velto_custom]
pub(crate) const fn from_str_const<'a>(x: &'a str) -> &'a Path<'static>;

#[velto_custom]
fn gen_mut<T>(x: &mut T) -> &mut Gen<T>
where
    T: Copy;

#[velto_custom]
unsafe fn owned(x: &String) -> &Owned;

/// Documented, and inlined as the user asks.
#[velto_custom]
#[inline(always)]
pub(crate) const fn gen_ref<'b, T: Copy>(x: &'b T) -> &'b Gen<T>;

#[velto_custom]
fn shorten<'a, 'b: 'a>(x: &'b str) -> &'a Path<'static>;

const IN_CONST: &Path<'static> = from_str_const("const");
const GEN_CONST: &Gen<u8> = gen_ref(&7);

fn main() {
    let s = "ferris";
    assert_eq!(&from_str(s).1 as *const str, s as *const str);
    assert_eq!(&from_str_const(s).1 as *const str, s as *const str);
    assert_eq!(&shorten(s).1 as *const str, s as *const str);
    assert_eq!(&IN_CONST.1, "const");
    assert_eq!(GEN_CONST.value, 7);

    let mut g = 1i32;
    let addr = &g as *const i32 as usize;
    let gm = gen_mut(&mut g);
    assert_eq!(gm as *const Gen<i32> as usize, addr);
    gm.value = 10;
    assert_eq!(g, 10);

    let st = String::from("x");
    let o = unsafe { owned(&st) };
    assert_eq!(o as *const Owned as usize, &st as *const String as usize);
    assert_eq!(o.0, "x");

    let f = 2.5f64;
    assert_eq!(gen_ref(&f) as *const Gen<f64> as usize, &f as *const f64 as usize);
}
