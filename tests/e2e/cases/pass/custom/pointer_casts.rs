//! Every pointer a newtype is held behind: slices, arrays, `Box`, `Rc`, `Arc` (of a sized field,
//! of `str`, of a slice, element-wise), `Vec`, and `Option` of each. Each cast keeps the address,
//! the length, the capacity and the reference counts, and every value is dropped exactly once
//! (memcheck sees no leak and no double free).
use std::cell::Cell;
use std::rc::Rc;
use std::sync::Arc;
use velto::{velto_custom, VeltoCustom};

thread_local! {
    static DROPS: Cell<usize> = const { Cell::new(0) };
}

fn drops() -> usize {
    DROPS.with(Cell::get)
}

/// A field type whose drops are counted.
pub struct Counted(pub u32);

impl Drop for Counted {
    fn drop(&mut self) {
        DROPS.with(|d| d.set(d.get() + 1));
    }
}

#[derive(VeltoCustom)]
#[repr(transparent)]
pub struct Meters(pub Counted);

#[derive(VeltoCustom)]
#[repr(transparent)]
pub struct Name(str);

#[derive(VeltoCustom)]
#[repr(transparent)]
pub struct Bytes([u8]);

#[derive(VeltoCustom)]
#[repr(transparent)]
pub struct Byte(u8);

impl Meters {
    #[velto_custom]
    fn slice(s: &[Counted]) -> &[Meters];
    #[velto_custom]
    fn slice_mut(s: &mut [Counted]) -> &mut [Meters];
    #[velto_custom]
    fn array(a: &[Counted; 2]) -> &[Meters; 2];
    #[velto_custom]
    fn array_mut<const N: usize>(a: &mut [Counted; N]) -> &mut [Meters; N];
    #[velto_custom]
    fn boxed(b: Box<Counted>) -> Box<Meters>;
    #[velto_custom]
    fn rc(r: Rc<Counted>) -> Rc<Meters>;
    #[velto_custom]
    fn arc(a: Arc<Counted>) -> Arc<Meters>;
    #[velto_custom]
    fn boxed_slice(b: Box<[Counted]>) -> Box<[Meters]>;
    #[velto_custom]
    fn rc_slice(r: Rc<[Counted]>) -> Rc<[Meters]>;
    #[velto_custom]
    fn arc_slice(a: Arc<[Counted]>) -> Arc<[Meters]>;
    #[velto_custom]
    fn vec(v: Vec<Counted>) -> Vec<Meters>;
    #[velto_custom]
    fn option(o: Option<&Counted>) -> Option<&Meters>;
    #[velto_custom]
    fn option_mut(o: Option<&mut Counted>) -> Option<&mut Meters>;
    #[velto_custom]
    fn option_box(o: Option<Box<Counted>>) -> Option<Box<Meters>>;
    #[velto_custom]
    fn option_vec(o: Option<Vec<Counted>>) -> Option<Vec<Meters>>;
    #[velto_custom]
    fn option_slice(o: Option<&[Counted]>) -> Option<&[Meters]>;
}

impl Name {
    #[velto_custom]
    fn boxed(b: Box<str>) -> Box<Name>;
    #[velto_custom]
    fn rc(r: Rc<str>) -> Rc<Name>;
    #[velto_custom]
    fn arc(a: Arc<str>) -> Arc<Name>;
    #[velto_custom]
    fn option_rc(o: Option<Rc<str>>) -> Option<Rc<Name>>;
    // A parenthesized reference is taken by value.
    #[velto_custom]
    #[allow(unused_parens)]
    fn parenthesized(s: (&str)) -> &Name;
}

impl Bytes {
    #[velto_custom]
    fn boxed(b: Box<[u8]>) -> Box<Bytes>;
    #[velto_custom]
    fn arc(a: Arc<[u8]>) -> Arc<Bytes>;
}

impl Byte {
    #[velto_custom]
    fn rc_slice(r: Rc<[u8]>) -> Rc<[Byte]>;
}

type StrRef<'a> = &'a str;

#[velto_custom]
fn aliased(s: StrRef<'_>) -> &Name;

fn main() {
    let mut values = [Counted(1), Counted(2)];
    let at = values.as_ptr() as usize;
    assert_eq!(Meters::slice(&values).as_ptr() as usize, at);
    assert_eq!(Meters::slice(&values[..1]).len(), 1);
    Meters::slice_mut(&mut values)[1].0 .0 = 20;
    assert_eq!(Meters::array(&values)[1].0 .0, 20);
    Meters::array_mut(&mut values)[0].0 .0 = 10;
    assert_eq!(values[0].0, 10);
    assert_eq!(Meters::slice(&[]).len(), 0);
    assert_eq!(drops(), 0);

    let boxed = Box::new(Counted(3));
    let at = &*boxed as *const Counted as usize;
    let meters = Meters::boxed(boxed);
    assert_eq!((&*meters as *const Meters as usize, meters.0 .0), (at, 3));
    drop(meters);
    assert_eq!(drops(), 1);

    let rc = Rc::new(Counted(4));
    let other = Rc::clone(&rc);
    let meters = Meters::rc(rc);
    assert_eq!((Rc::strong_count(&meters), Rc::as_ptr(&meters) as usize), (2, Rc::as_ptr(&other) as usize));
    drop(other);
    assert_eq!((Rc::strong_count(&meters), drops()), (1, 1));
    drop(meters);
    assert_eq!(drops(), 2);

    let arc = Arc::new(Counted(5));
    let weak = Arc::downgrade(&arc);
    let meters = Meters::arc(arc);
    assert_eq!((Arc::strong_count(&meters), Arc::weak_count(&meters)), (1, 1));
    drop(meters);
    assert!(weak.upgrade().is_none());
    assert_eq!(drops(), 3);

    let slice: Box<[Counted]> = vec![Counted(6), Counted(7)].into_boxed_slice();
    let at = slice.as_ptr() as usize;
    let meters = Meters::boxed_slice(slice);
    assert_eq!((meters.as_ptr() as usize, meters.len(), meters[1].0 .0), (at, 2, 7));
    drop(meters);
    let rc: Rc<[Counted]> = Rc::from(vec![Counted(8)]);
    let meters = Meters::rc_slice(Rc::clone(&rc));
    assert_eq!((Rc::strong_count(&rc), meters.len(), meters[0].0 .0), (2, 1, 8));
    drop((rc, meters));
    let arc: Arc<[Counted]> = Arc::from(vec![Counted(9), Counted(10)]);
    let meters = Meters::arc_slice(arc);
    assert_eq!((meters.len(), meters[1].0 .0), (2, 10));
    drop(meters);
    assert_eq!(drops(), 8);

    let mut vec = Vec::with_capacity(5);
    vec.extend([Counted(11), Counted(12)]);
    let (at, capacity) = (vec.as_ptr() as usize, vec.capacity());
    let mut meters = Meters::vec(vec);
    assert_eq!((meters.as_ptr() as usize, meters.len(), meters.capacity()), (at, 2, capacity));
    meters.push(Meters(Counted(13)));
    drop(meters);
    assert_eq!(drops(), 11);

    let one = Counted(14);
    assert_eq!(Meters::option(Some(&one)).map(|m| m.0 .0), Some(14));
    assert!(Meters::option(None).is_none());
    let mut two = Counted(15);
    Meters::option_mut(Some(&mut two)).unwrap().0 .0 += 1;
    assert_eq!(two.0, 16);
    assert_eq!(Meters::option_box(Some(Box::new(Counted(17)))).map(|m| m.0 .0), Some(17));
    assert!(Meters::option_box(None).is_none());
    assert_eq!(Meters::option_vec(Some(vec![Counted(18)])).map(|v| v.len()), Some(1));
    assert_eq!(Meters::option_slice(Some(&values[..])).map(<[Meters]>::len), Some(2));
    assert_eq!(drops(), 13);
    drop((one, two));

    let text: Box<str> = "ferris".into();
    let at = text.as_ptr() as usize;
    let name = Name::boxed(text);
    assert_eq!((name.0.as_ptr() as usize, &name.0), (at, "ferris"));
    let interned: Rc<str> = Rc::from("crab");
    let name = Name::rc(Rc::clone(&interned));
    assert_eq!((Rc::strong_count(&interned), &name.0), (2, "crab"));
    let shared = Name::arc(Arc::from("shared"));
    assert_eq!(&shared.0, "shared");
    assert_eq!(Name::option_rc(Some(interned)).map(|n| n.0.len()), Some(4));
    assert_eq!(&Name::parenthesized("p").0, "p");
    assert_eq!(&aliased("alias").0, "alias");

    let bytes = Bytes::boxed(Box::from(&b"abc"[..]));
    assert_eq!(&bytes.0, b"abc");
    assert_eq!(Bytes::arc(Arc::from(&b"de"[..])).0.len(), 2);
    let elements = Byte::rc_slice(Rc::from(&b"xyz"[..]));
    assert_eq!((elements.len(), elements[2].0), (3, b'z'));
    drop(values);
    assert_eq!(drops(), 17);
}
