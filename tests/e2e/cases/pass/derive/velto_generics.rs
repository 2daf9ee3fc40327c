// Generic wrappers: lifetimes with bounds, const generics, type bounds,
// defaults and where clauses, with and without predicates.
#![allow(dead_code)]
use core::fmt::Debug;
use core::marker::PhantomData;
use velto::Velto;

#[derive(Velto)]
#[repr(transparent)]
struct Slice<'a, T: Clone = u16, const N: usize = 0>(PhantomData<&'a T>, [T])
where
    T: Debug;

#[derive(Velto)]
#[repr(transparent)]
struct Bounded<'a: 'b, 'b, T: ?Sized + 'b>(PhantomData<&'b &'a ()>, T);

#[derive(Velto)]
#[repr(transparent)]
struct Array<T: Copy, const N: usize>([T; N])
where;

#[derive(Velto)]
#[repr(C)]
struct Where<T>
where
    T: Default + PartialEq,
    [T; 2]: Sized,
{
    value: T,
}

fn main() {
    let data = [1u8, 2, 3];
    let s: &Slice<'_, u8, 4> = Slice::velto(&data[..]);
    assert_eq!(&s.1, &[1, 2, 3]);

    let b: &Bounded<'_, '_, str> = Bounded::velto("abc");
    assert_eq!(&b.1, "abc");

    let mut a = [1, 2];
    Array::velto_mut(&mut a).0[0] = 9;
    assert_eq!(a, [9, 2]);

    assert_eq!(Where::velto(&3u8).value, 3);
}
