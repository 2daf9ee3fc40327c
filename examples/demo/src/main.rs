//! A small program using velto: a newtype over `str` with the derived casts, a wrapper with a
//! marker field, and a cast function of our own.

#![deny(warnings)]

use std::marker::PhantomData;
use velto::{velto_custom, Velto, VeltoCustom};

/// A name is a string that we want to keep apart from other strings in signatures.
#[derive(Debug, Velto)]
#[repr(transparent)]
struct Name(str);

/// Meters over any number type, tagged with a unit marker that takes no space.
#[derive(Debug, Velto, VeltoCustom)]
#[repr(C)]
struct Meters<T> {
    value: T,
    unit: PhantomData<fn() -> T>,
}

/// A path, built only through the cast function below.
#[derive(Debug, VeltoCustom)]
#[repr(transparent)]
pub struct Path(str);

impl Path {
    /// Views a string as a path without copying it.
    #[velto_custom]
    pub const fn new(s: &str) -> &Path;
}

impl<T> Meters<T> {
    #[velto_custom]
    fn from_mut(value: &mut T) -> &mut Meters<T>;
}

fn main() {
    let text = String::from("ferris");
    let name: &Name = Name::velto(&text);
    println!(
        "{name:?} shares its bytes with the string: {}",
        std::ptr::eq(&name.0, text.as_str())
    );

    let mut height = 1.5_f64;
    let meters = Meters::velto_mut(&mut height);
    meters.value *= 2.0;
    println!("doubled through the wrapper: {height} m");

    let meters = Meters::from_mut(&mut height);
    meters.value += 1.0;
    println!("and through a cast function: {} m", meters.value);

    const ROOT: &Path = Path::new("/");
    println!("a path made at compile time: {ROOT:?}");
}
