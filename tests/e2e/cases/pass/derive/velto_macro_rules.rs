// A struct written by a `macro_rules!` macro: a type passed as `$t:ty` reaches the derive inside
// an invisible group, which keeps its tokens and spans but hides its form, so a marker passed
// that way needs `#[trivial]`.
#![allow(dead_code)]
use core::marker::PhantomData;
use velto::Velto;

macro_rules! wrapper {
    ($name:ident, $inner:ty, $marker:ty) => {
        #[derive(Velto)]
        #[repr(transparent)]
        struct $name {
            inner: $inner,
            #[trivial]
            marker: $marker,
        }
    };
    ($name:ident, $inner:ty) => {
        #[derive(Velto)]
        #[repr(transparent)]
        struct $name(PhantomData<$inner>, $inner);
    };
}

wrapper!(Celsius, f32, PhantomData<u8>);
wrapper!(Label, str);

fn main() {
    let mut t = 20.0;
    Celsius::velto_mut(&mut t).inner += 1.5;
    assert_eq!(Celsius::velto(&t).inner, 21.5);
    assert_eq!(&Label::velto("x").1, "x");
}
