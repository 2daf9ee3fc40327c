//! `Box`, `Rc` and `Arc` of every pointee a reference cast takes: a `dyn Trait` (with its auto
//! traits and its lifetime bound), a struct of one's own over `str`, a struct generic over a
//! `?Sized` field at a sized, a `str` and a `dyn` field, and `Option` of each. Each cast keeps the
//! address, the length, the vtable (a method call through the result), the strong and weak counts,
//! and drops the value exactly once (memcheck sees no leak and no double free).
use std::fmt::Debug;
use std::rc::Rc;
use std::sync::atomic::{AtomicUsize, Ordering};
use std::sync::Arc;
use velto::{velto_custom, VeltoCustom};

/// Counted across threads: some speakers are dropped by another one.
static DROPS: AtomicUsize = AtomicUsize::new(0);

fn drops() -> usize {
    DROPS.load(Ordering::SeqCst)
}

pub trait Speak {
    fn speak(&self) -> String;
}

/// A speaker whose drops are counted; `N` bytes of payload give each size its own vtable.
pub struct Dog<const N: usize>([u8; N]);

impl<const N: usize> Speak for Dog<N> {
    fn speak(&self) -> String {
        format!("woof {}", self.0.len())
    }
}

impl<const N: usize> Drop for Dog<N> {
    fn drop(&mut self) {
        DROPS.fetch_add(1, Ordering::SeqCst);
    }
}

/// A speaker that borrows: only a pointer with a lifetime bound can hold it.
pub struct Echo<'a>(&'a str);

impl Speak for Echo<'_> {
    fn speak(&self) -> String {
        self.0.to_owned()
    }
}

#[derive(VeltoCustom)]
#[repr(transparent)]
pub struct Obj(dyn Speak);

#[derive(VeltoCustom)]
#[repr(transparent)]
pub struct Sendable<'a>(dyn Speak + Send + 'a);

#[derive(VeltoCustom)]
#[repr(transparent)]
pub struct Synced(dyn Speak + Send + Sync);

#[derive(VeltoCustom)]
#[repr(transparent)]
pub struct Name(str);

#[derive(VeltoCustom)]
#[repr(transparent)]
pub struct Username(Name);

#[derive(VeltoCustom)]
#[repr(C)]
pub struct Tagged<X: ?Sized> {
    #[trivial]
    tag: (),
    value: X,
}

impl Obj {
    #[velto_custom]
    fn boxed(b: Box<dyn Speak>) -> Box<Obj>;
    #[velto_custom]
    fn rc(r: Rc<dyn Speak>) -> Rc<Obj>;
    #[velto_custom]
    fn arc(a: Arc<dyn Speak>) -> Arc<Obj>;
    #[velto_custom]
    fn option_box(o: Option<Box<dyn Speak>>) -> Option<Box<Obj>>;
    #[velto_custom]
    fn option_rc(o: Option<Rc<dyn Speak>>) -> Option<Rc<Obj>>;
    // A reference to the same field, for comparison.
    #[velto_custom]
    fn shared<'a>(s: &'a (dyn Speak + 'static)) -> &'a Obj;
}

impl<'a> Sendable<'a> {
    #[velto_custom]
    fn boxed(b: Box<dyn Speak + Send + 'a>) -> Box<Sendable<'a>>;
    #[velto_custom]
    fn option_box(o: Option<Box<dyn Speak + Send + 'a>>) -> Option<Box<Sendable<'a>>>;
}

impl Synced {
    #[velto_custom]
    fn arc(a: Arc<dyn Speak + Send + Sync>) -> Arc<Synced>;
    #[velto_custom]
    fn option_arc(o: Option<Arc<dyn Speak + Send + Sync>>) -> Option<Arc<Synced>>;
}

impl Name {
    #[velto_custom]
    fn boxed(b: Box<str>) -> Box<Name>;
}

impl Username {
    #[velto_custom]
    fn boxed(b: Box<Name>) -> Box<Username>;
    #[velto_custom]
    fn rc(r: Rc<Name>) -> Rc<Username>;
    #[velto_custom]
    fn arc(a: Arc<Name>) -> Arc<Username>;
    #[velto_custom]
    fn option_arc(o: Option<Arc<Name>>) -> Option<Arc<Username>>;
}

impl<X: ?Sized> Tagged<X> {
    #[velto_custom]
    fn boxed(b: Box<X>) -> Box<Tagged<X>>;
    #[velto_custom]
    fn rc(r: Rc<X>) -> Rc<Tagged<X>>;
}

/// The address of a pointee, without its metadata.
fn addr<P: ?Sized>(p: &P) -> usize {
    (p as *const P).cast::<()>() as usize
}

fn dyn_pointees() {
    let dog: Box<dyn Speak> = Box::new(Dog([0; 3]));
    let (at, size) = (addr(&*dog), size_of_val(&*dog));
    let obj = Obj::boxed(dog);
    assert_eq!((addr(&*obj), size_of_val(&*obj), size_of_val(&obj.0)), (at, size, 3));
    assert_eq!(obj.0.speak(), "woof 3");
    assert_eq!(Obj::shared(&obj.0).0.speak(), "woof 3");
    drop(obj);
    assert_eq!(drops(), 1);

    // A zero-sized speaker: the box holds no allocation, and still its vtable.
    let obj = Obj::boxed(Box::new(Dog([])));
    assert_eq!((size_of_val(&*obj), obj.0.speak()), (0, "woof 0".to_owned()));
    drop(obj);
    assert_eq!(drops(), 2);

    let rc: Rc<dyn Speak> = Rc::new(Dog([0; 5]));
    let other = Rc::clone(&rc);
    let weak = Rc::downgrade(&rc);
    let obj = Obj::rc(rc);
    assert_eq!((Rc::strong_count(&obj), Rc::weak_count(&obj)), (2, 1));
    assert_eq!((addr(&*obj), obj.0.speak()), (addr(&*other), "woof 5".to_owned()));
    drop(other);
    assert_eq!((Rc::strong_count(&obj), drops()), (1, 2));
    drop(obj);
    assert!(weak.upgrade().is_none());
    assert_eq!(drops(), 3);

    let arc: Arc<dyn Speak> = Arc::new(Dog([0; 7]));
    let (at, weak) = (addr(&*arc), Arc::downgrade(&arc));
    let obj = Obj::arc(arc);
    assert_eq!((Arc::strong_count(&obj), Arc::weak_count(&obj), addr(&*obj)), (1, 1, at));
    assert_eq!(obj.0.speak(), "woof 7");
    drop(obj);
    assert!(weak.upgrade().is_none());
    assert_eq!(drops(), 4);

    assert_eq!(Obj::option_box(Some(Box::new(Dog([0; 1])))).map(|o| o.0.speak()), Some("woof 1".to_owned()));
    assert!(Obj::option_box(None).is_none());
    assert_eq!(Obj::option_rc(Some(Rc::new(Dog([0; 2])))).map(|o| o.0.speak()), Some("woof 2".to_owned()));
    assert_eq!(drops(), 6);

    // The lifetime bound stays: the box may hold a speaker that borrows a local.
    let local = String::from("hello");
    let sendable = Sendable::boxed(Box::new(Echo(&local)));
    assert_eq!(sendable.0.speak(), "hello");
    let sendable = Sendable::option_box(Some(Box::new(Echo(&local[1..])))).unwrap();
    // `Send` stays: the result crosses to another thread.
    let spoken = std::thread::scope(|s| s.spawn(move || sendable.0.speak()).join().unwrap());
    assert_eq!(spoken, "ello");

    // `Send + Sync` stay: the result is shared with another thread.
    let synced = Synced::arc(Arc::new(Dog([0; 4])));
    let clone = Arc::clone(&synced);
    let spoken = std::thread::spawn(move || clone.0.speak()).join().unwrap();
    assert_eq!((spoken.as_str(), Arc::strong_count(&synced)), ("woof 4", 1));
    drop(synced);
    let synced = Synced::option_arc(Some(Arc::new(Dog([0; 6])))).unwrap();
    assert_eq!(std::thread::spawn(move || synced.0.speak()).join().unwrap(), "woof 6");
    assert_eq!(drops(), 8);
}

fn struct_pointees() {
    let name = Name::boxed("ferris".into());
    let (at, len) = (name.0.as_ptr() as usize, name.0.len());
    let user = Username::boxed(name);
    assert_eq!((user.0 .0.as_ptr() as usize, user.0 .0.len(), &user.0 .0), (at, len, "ferris"));
    drop(user);

    let interned: Rc<str> = Rc::from("crab");
    let name: Rc<Name> = Rc::from(Name::boxed(Box::from(&*interned)));
    let other = Rc::clone(&name);
    let weak = Rc::downgrade(&name);
    let user = Username::rc(name);
    assert_eq!((Rc::strong_count(&user), Rc::weak_count(&user)), (2, 1));
    assert_eq!((addr(&*user), &user.0 .0), (addr(&*other), "crab"));
    drop((other, user));
    assert!(weak.upgrade().is_none());

    let name: Arc<Name> = Arc::from(Name::boxed("".into()));
    let weak = Arc::downgrade(&name);
    let user = Username::arc(Arc::clone(&name));
    assert_eq!((Arc::strong_count(&name), Arc::weak_count(&user)), (2, 1));
    assert_eq!((addr(&*user), user.0 .0.len()), (addr(&*name), 0));
    drop(user);
    let user = Username::option_arc(Some(name)).unwrap();
    assert_eq!((Arc::strong_count(&user), &user.0 .0), (1, ""));
    assert!(Username::option_arc(None).is_none());
    drop(user);
    assert!(weak.upgrade().is_none());
}

fn generic_pointees() {
    // Sized: the layouts are the same, measured or not.
    let tagged = Tagged::<Dog<2>>::boxed(Box::new(Dog([0; 2])));
    assert_eq!(tagged.value.speak(), "woof 2");
    drop(tagged);
    assert_eq!(drops(), 9);

    let tagged = Tagged::<str>::boxed("tagged".into());
    assert_eq!((size_of_val(&*tagged), &tagged.value), (6, "tagged"));
    let tagged = Tagged::<[u64]>::rc(Rc::from(&[1, 2, 3][..]));
    assert_eq!((size_of_val(&*tagged), tagged.value[2]), (24, 3));

    let dog: Rc<dyn Speak> = Rc::new(Dog([0; 9]));
    let tagged = Tagged::<dyn Speak>::rc(dog);
    assert_eq!(tagged.value.speak(), "woof 9");
    drop(tagged);
    assert_eq!(drops(), 10);

    let shown: Box<dyn Debug> = Box::new([1u8, 2]);
    let tagged = Tagged::<dyn Debug>::boxed(shown);
    assert_eq!(format!("{:?}", &tagged.value), "[1, 2]");
}

fn main() {
    dyn_pointees();
    struct_pointees();
    generic_pointees();
}
