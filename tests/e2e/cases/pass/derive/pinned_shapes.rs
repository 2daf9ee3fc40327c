//@ edition: 2015
//! The type check that pins each struct's fields compiles, warning-free under clippy, for the
//! shapes structs come in: packed, unsized and trait-object fields, lifetimes and trait objects
//! with their default lifetimes, raw identifiers, many unnamed fields, `Self` in a field type, and
//! a struct from `macro_rules!`; and the casts still work. Edition 2015, the oldest grammar.
#![deny(warnings)]
#![allow(dead_code)]
#[macro_use]
extern crate velto;

use std::fmt::Debug;
use std::marker::PhantomData;
use velto::Velto;

#[derive(Velto, VeltoCustom)]
#[repr(C, packed)]
pub struct Packed {
    #[trivial]
    r#type: (),
    value: u32,
}

#[derive(Velto, VeltoCustom)]
#[repr(transparent)]
pub struct Object<'a>(PhantomData<&'a ()>, dyn Debug + 'a);

#[derive(Velto, VeltoCustom)]
#[repr(transparent)]
pub struct Held<'a, T: ?Sized + 'a>(Box<dyn Debug>, PhantomData<&'a T>, PhantomData<Box<Self>>);

#[derive(Velto, VeltoCustom)]
#[repr(C)]
pub struct Many(
    (),
    (),
    (),
    (),
    (),
    (),
    (),
    (),
    (),
    (),
    (),
    [u16],
);

macro_rules! wrapper {
    ($name:ident, $field:ident: $ty:ty) => {
        #[derive(Velto, VeltoCustom)]
        #[repr(transparent)]
        pub struct $name {
            $field: $ty,
        }
    };
}
wrapper!(Meters, value: f64);

impl<'a> Object<'a> {
    #[velto_custom]
    fn new(value: &'a (dyn Debug + 'a)) -> &'a Object<'a>;
}

impl Many {
    #[velto_custom]
    fn new_mut(value: &mut [u16]) -> &mut Many;
}

fn main() {
    assert_eq!({ Packed::velto(&7).value }, 7);
    assert_eq!(format!("{:?}", &Object::velto(&5u8).1), "5");
    assert_eq!(format!("{:?}", &Object::new(&"x").1), "\"x\"");
    let held: Box<dyn Debug> = Box::new(3);
    assert_eq!(format!("{:?}", Held::<str>::velto(&held).0), "3");
    let mut units = [1u16, 2, 3];
    Many::new_mut(&mut units).11[0] = 9;
    assert_eq!(Many::velto(&units[..]).11, [9, 2, 3]);
    assert_eq!(Meters::velto(&2.5).value, 2.5);
}
