// Every accepted representation, with other attributes around it, and `repr(C)` structs whose
// marker fields sit before and after the real one.
#![allow(dead_code)]
use core::marker::{PhantomData, PhantomPinned};
use velto::Velto;

/// Documented.
#[derive(Velto, Clone, Copy)]
#[repr(transparent)]
struct Transparent(u32);

#[derive(Velto)]
#[repr(C)]
struct C(u32);

#[derive(Velto)]
#[repr(C, packed)]
struct CPacked(u32);

#[derive(Velto)]
#[repr(packed, C)]
struct PackedC(u32);

#[derive(Velto)]
#[repr(C,)]
struct TrailingComma(u32);

#[derive(Velto)]
#[repr(packed)]
#[repr(C)]
struct TwoAttributes(u8);

#[derive(Velto)]
#[repr(C)]
struct Markers<T> {
    unit: (),
    pinned: PhantomPinned,
    value: u64,
    marker: PhantomData<T>,
}

fn main() {
    assert_eq!(Transparent::velto(&1).0, 1);
    assert_eq!(C::velto(&2).0, 2);
    // A packed struct is read by value: its field may be unaligned in general.
    assert_eq!({ CPacked::velto(&3).0 }, 3);
    assert_eq!({ PackedC::velto(&4).0 }, 4);
    assert_eq!(TrailingComma::velto(&5).0, 5);
    assert_eq!(TwoAttributes::velto(&6).0, 6);

    let mut v = 7u64;
    let m = Markers::<String>::velto_mut(&mut v);
    m.value += 1;
    assert_eq!(v, 8);
    assert!(core::ptr::eq(Markers::<String>::velto(&v) as *const Markers<String> as *const u64, &v));
}
