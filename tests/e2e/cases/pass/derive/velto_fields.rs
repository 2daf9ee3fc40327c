// Trivial fields by their written type and by `#[trivial]`; the real field may stand anywhere.
#![allow(dead_code)]
use core::marker::PhantomPinned;
use velto::Velto;

mod markers {
    pub trait HasMarker {
        type PhantomData;
    }
    pub struct Unit;
    impl HasMarker for Unit {
        type PhantomData = ();
    }
}
use markers::{HasMarker, Unit};

#[derive(Velto)]
#[repr(transparent)]
struct Implicit<T> {
    inner: u8,
    marker: core::marker::PhantomData<T>,
}

#[derive(Velto)]
#[repr(transparent)]
struct Tuple((), PhantomPinned, u16, ::std::marker::PhantomPinned);

#[derive(Velto)]
#[repr(transparent)]
struct Repeated<A>(core::marker::PhantomData<A>, u32, core::marker::PhantomData<A>);

#[derive(Velto)]
#[repr(transparent)]
struct QualifiedSelf(<Unit as HasMarker>::PhantomData, u8);

#[derive(Clone, Copy)]
struct Tag;

// SAFETY: a field-less marker that any code may make.
unsafe impl velto::Trivial for Tag {}

#[derive(Clone, Copy)]
struct Empty {}

// SAFETY: as for `Tag`.
unsafe impl velto::Trivial for Empty {}

#[derive(Velto)]
#[repr(C)]
struct Explicit {
    #[trivial]
    tag: Tag,
    inner: i64,
    #[trivial]
    #[trivial(only the first mark is read)]
    empty: Empty,
    #[trivial]
    zero: [u8; 0],
}

// A mark on the struct is not a field mark: the marker type alone makes `marker` trivial.
#[derive(Velto)]
#[trivial]
#[repr(transparent)]
struct MarkOnStruct(u8, core::marker::PhantomData<Tag>);

fn main() {
    let mut n = 1u8;
    Implicit::<String>::velto_mut(&mut n).inner += 1;
    assert_eq!(Implicit::<String>::velto(&n).inner, 2);
    assert_eq!(Tuple::velto(&3).2, 3);
    assert_eq!(Repeated::<String>::velto(&4).1, 4);
    assert_eq!(QualifiedSelf::velto(&5).1, 5);
    let mut i = 6;
    Explicit::velto_mut(&mut i).inner *= 7;
    assert_eq!(Explicit::velto(&i).inner, 42);
    assert_eq!(MarkOnStruct::velto(&8).0, 8);
}
