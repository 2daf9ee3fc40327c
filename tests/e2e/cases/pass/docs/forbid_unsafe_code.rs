//! `#![forbid(unsafe_code)]` accepts both derives and every kind of cast function: the `unsafe`
//! blocks and `unsafe impl`s that the macros write carry the macro's call-site span, and the
//! compiler does not report this lint in a procedural macro's expansion. What the user writes is
//! still checked (`fail/docs/forbid_unsafe_code.rs`).
#![forbid(unsafe_code)]
use core::marker::PhantomData;
use std::rc::Rc;
use std::sync::Arc;
use velto::{velto_custom, Velto, VeltoCustom};

#[derive(Velto)]
#[repr(transparent)]
pub struct Text(str);

#[derive(Velto)]
#[repr(C)]
pub struct Tagged<'a, T: ?Sized> {
    tag: PhantomData<&'a ()>,
    value: T,
}

#[derive(VeltoCustom, Debug)]
#[repr(transparent)]
pub struct Name(str);

impl Name {
    #[velto_custom]
    const fn new_unchecked(s: &str) -> &Name;
    #[velto_custom]
    fn new_mut_unchecked(s: &mut str) -> &mut Name;
    #[velto_custom]
    fn boxed_unchecked(s: Box<str>) -> Box<Name>;
    #[velto_custom]
    fn rc_unchecked(s: Rc<str>) -> Rc<Name>;
    #[velto_custom]
    fn arc_unchecked(s: Arc<str>) -> Arc<Name>;
    #[velto_custom]
    fn maybe_unchecked(s: Option<&str>) -> Option<&Name>;
}

#[derive(VeltoCustom)]
#[repr(transparent)]
pub struct Id(u32);

#[velto_custom]
fn ids(v: &[u32]) -> &[Id];
#[velto_custom]
fn id_vec(v: Vec<u32>) -> Vec<Id>;
#[velto_custom]
fn id_box(v: Box<u32>) -> Box<Id>;

const ROOT: &Name = Name::new_unchecked("root");

fn main() {
    assert_eq!(&Text::velto("text").0, "text");
    let mut n = 1;
    Tagged::velto_mut(&mut n).value += 1;
    assert_eq!(Tagged::velto(&n).value, 2);
    assert_eq!(&Tagged::velto("unsized").value, "unsized");

    assert_eq!(&ROOT.0, "root");
    let mut s = String::from("ab");
    Name::new_mut_unchecked(&mut s).0.make_ascii_uppercase();
    assert_eq!(s, "AB");
    assert_eq!(&Name::boxed_unchecked("box".into()).0, "box");
    assert_eq!(&Name::rc_unchecked("rc".into()).0, "rc");
    assert_eq!(&Name::arc_unchecked("arc".into()).0, "arc");
    assert_eq!(&Name::maybe_unchecked(Some("some")).unwrap().0, "some");
    assert!(Name::maybe_unchecked(None).is_none());

    assert_eq!(ids(&[7, 8])[1].0, 8);
    assert_eq!(id_vec(vec![9])[0].0, 9);
    assert_eq!(id_box(Box::new(10)).0, 10);
}
