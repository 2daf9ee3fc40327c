//@ release
#![deny(warnings)]
//! `#[derive(Velto)]` on the shapes the runtime must handle: unsized fields, marker fields,
//! packed layout, generic `?Sized` fields; every cast keeps the address it was given.
use core::fmt::Debug;
use core::marker::PhantomData;
use velto::Velto;

#[derive(Velto)]
#[repr(transparent)]
struct Name(str);

#[derive(Velto)]
#[repr(C)]
struct Tagged {
    tag: PhantomData<u8>,
    inner: u32,
}

#[derive(Velto)]
#[repr(transparent)]
struct Slice<'a, T: Clone = u16, const N: usize = 0>(PhantomData<&'a T>, [T])
where
    T: Debug;

#[derive(Velto)]
#[repr(C, packed)]
struct Packed(u32);

#[derive(Velto)]
#[repr(transparent)]
struct Dbg(dyn Debug);

#[derive(Velto)]
#[repr(transparent)]
struct Wrap<T: ?Sized>(T);

#[derive(Velto)]
#[repr(C)]
struct Marked<T> {
    #[trivial]
    unit: (),
    #[trivial]
    empty: [u8; 0],
    value: T,
}

fn main() {
    let s = "ferris";
    assert_eq!(&Name::velto(s).0 as *const str, s as *const str);

    let mut v = 5u32;
    Tagged::velto_mut(&mut v).inner += 1;
    assert_eq!(v, 6);
    assert_eq!(Tagged::velto(&v) as *const Tagged as usize, &v as *const u32 as usize);

    let xs = [1u8, 2, 3];
    let sl: &Slice<'_, u8, 3> = Slice::velto(&xs[..]);
    assert_eq!(sl.1.as_ptr(), xs.as_ptr());
    assert_eq!(sl.1.len(), 3);

    // A packed struct's alignment is below its field's: sound, and no layout panic.
    assert_eq!({ Packed::velto(&v).0 }, 6);

    let d: &dyn Debug = &42;
    assert_eq!(format!("{:?}", &Dbg::velto(d).0), "42");

    let w: &Wrap<str> = Wrap::velto("w");
    assert_eq!(&w.0, "w");
    let mut n = 9u64;
    Wrap::velto_mut(&mut n).0 = 10;
    assert_eq!(n, 10);

    let mut m = [1u16, 2];
    let marked: &mut Marked<[u16; 2]> = Marked::velto_mut(&mut m);
    marked.value[1] = 7;
    assert_eq!(m, [1, 7]);
}
