//! A small program using velto: a newtype over `str` with the derived casts, a wrapper with a
//! marker field, cast functions of our own, and a checked name type held in a `Box` or an `Rc`.

#![deny(warnings)]

use std::marker::PhantomData;
use std::rc::Rc;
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

    /// A whole slice of readings at once, without copying.
    #[velto_custom]
    fn from_slice(values: &[T]) -> &[Meters<T>];
}

/// An identifier: ASCII letters only. Only this module can skip the check, so every `Ident` that
/// exists, borrowed, boxed or shared, has passed it.
mod ident {
    use std::rc::Rc;
    use velto::{velto_custom, VeltoCustom};

    #[derive(Debug, VeltoCustom)]
    #[repr(transparent)]
    pub struct Ident(str);

    impl Ident {
        #[velto_custom]
        fn from_str_unchecked(s: &str) -> &Ident;
        #[velto_custom]
        fn from_box_unchecked(s: Box<str>) -> Box<Ident>;
        #[velto_custom]
        fn from_rc_unchecked(s: Rc<str>) -> Rc<Ident>;

        fn valid(s: &str) -> bool {
            !s.is_empty() && s.bytes().all(|b| b.is_ascii_alphabetic())
        }

        pub fn new(s: &str) -> Option<&Ident> {
            Ident::valid(s).then(|| Ident::from_str_unchecked(s))
        }

        pub fn boxed(s: Box<str>) -> Option<Box<Ident>> {
            Ident::valid(&s).then(|| Ident::from_box_unchecked(s))
        }

        pub fn interned(s: Rc<str>) -> Option<Rc<Ident>> {
            Ident::valid(&s).then(|| Ident::from_rc_unchecked(s))
        }

        pub fn as_str(&self) -> &str {
            &self.0
        }
    }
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

    let readings = [1.0, 2.5, 4.0];
    let total: f64 = Meters::from_slice(&readings).iter().map(|m| m.value).sum();
    println!("a slice of readings in meters: {total} m in all");

    use ident::Ident;
    println!(
        "checked: {:?} and {:?}",
        Ident::new("ferris"),
        Ident::new("not valid")
    );
    let owned: Box<Ident> = Ident::boxed("crab".into()).expect("letters only");
    let shared: Rc<Ident> = Ident::interned(Rc::from("rust")).expect("letters only");
    let again = Rc::clone(&shared);
    println!(
        "a boxed {} and an interned {} held {} times, no copies",
        owned.as_str(),
        again.as_str(),
        Rc::strong_count(&shared)
    );
}
