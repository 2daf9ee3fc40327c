//@ aux: replace.rs
//! The type of the field cast from is a type macro that expands to another type each time it is
//! invoked: the derive writes it once more (`type From`, the trait's argument), so the struct the
//! compiler checks gets a field of another type than the impl names, however the compiler orders
//! the expansions. The compiler refuses both derives. (`i32`, `u32` and `f32` share one layout, so
//! no layout check would see it.)
#![allow(dead_code)]
use replace::each;
use velto::{Velto, VeltoCustom};

#[derive(Velto)]
#[repr(transparent)]
pub struct Flip(each!(u32, i32));

#[derive(VeltoCustom)]
#[repr(transparent)]
pub struct FlipCustom {
    value: each!(f32, u32, i32),
}

fn main() {
    let _ = Flip::velto(&1);
}
