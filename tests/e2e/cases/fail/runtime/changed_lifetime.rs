//@ aux: rewrite.rs
//! A field retyped in a lifetime only: a trait object's lifetime, which the struct leaves to its
//! default (`'static` in `Box<dyn Debug>`), shortened to the struct's `'a`. A `&mut` cast from the
//! field type would then let safe code store a short-lived value where a `'static` one is kept.
//! The compiler refuses both structs.
#![allow(dead_code)]
use rewrite::rewrite;
use std::fmt::Debug;
use velto::{Velto, VeltoCustom};

#[derive(VeltoCustom)]
#[rewrite(retype = "0: Box<dyn Debug + 'a>")]
#[repr(transparent)]
pub struct Held<'a>(Box<dyn Debug>, core::marker::PhantomData<&'a ()>);

#[derive(Velto)]
#[rewrite(retype = "0: Box<dyn Debug + 'a>")]
#[repr(transparent)]
pub struct HeldVelto<'a>(Box<dyn Debug>, core::marker::PhantomData<&'a ()>);

// A reference's lifetime lengthened.
#[derive(VeltoCustom)]
#[rewrite(retype = "0: &'static u8")]
#[repr(transparent)]
pub struct Borrowed<'a>(&'a u8, core::marker::PhantomData<&'a ()>);

fn main() {}
