//@ aux: facade.rs
//@ velto-extern: none
// A crate that depends only on a facade re-exporting velto: the generated code reaches the
// runtime through the path each attribute gives, as a string (absolute or relative) or a path.
use facade::velto::{velto_custom, Velto, VeltoCustom};

#[derive(Velto, Debug, PartialEq)]
#[velto(crate = "facade::velto")]
#[repr(transparent)]
struct Meters(f64);

#[derive(Velto)]
#[velto(crate = ::facade::velto)]
#[repr(C)]
struct Tagged<T: ?Sized> {
    tag: core::marker::PhantomData<u8>,
    value: T,
}

/// A name that is never empty: only this crate can cast to it.
#[derive(VeltoCustom, Debug)]
#[velto(crate = "::facade::velto")]
#[repr(transparent)]
pub struct Name(str);

impl Name {
    #[velto_custom(crate = "::facade::velto")]
    const fn new_unchecked(s: &str) -> &Name;

    #[velto_custom(crate = facade::velto,)]
    fn new_unchecked_mut(s: &mut str) -> &mut Name;

    // Taken by value: the by-value form's paths go through the facade too.
    #[velto_custom(crate = "facade::velto")]
    fn boxed_unchecked(s: Box<str>) -> Box<Name>;

    pub fn new(s: &str) -> Option<&Name> {
        if s.is_empty() {
            None
        } else {
            Some(Name::new_unchecked(s))
        }
    }
}

mod inner {
    // Relative to the module the item is in: `super::` reaches the crate root.
    #[derive(facade::velto::VeltoCustom)]
    #[velto(crate = "super::facade_again::velto")]
    #[repr(transparent)]
    pub struct Id(pub u32);

    #[facade::velto::velto_custom(crate = super::facade_again::velto)]
    pub fn id(raw: &u32) -> &Id;
}

mod facade_again {
    pub use facade::velto;
}

fn main() {
    let mut raw = 2.5;
    assert_eq!(Meters::velto(&raw), &Meters(2.5));
    Meters::velto_mut(&mut raw).0 = 3.0;
    assert_eq!(raw, 3.0);
    let words: &Tagged<[u8]> = Tagged::velto(&b"ab"[..]);
    assert_eq!(&words.value, b"ab");
    assert!(Name::new("").is_none());
    assert_eq!(&Name::new("ferris").unwrap().0, "ferris");
    let mut text = String::from("crab");
    Name::new_unchecked_mut(&mut text).0.make_ascii_uppercase();
    assert_eq!(text, "CRAB");
    assert_eq!(inner::id(&7).0, 7);
    assert_eq!(&Name::boxed_unchecked("boxed".into()).0, "boxed");
}
