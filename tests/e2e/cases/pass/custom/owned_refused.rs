//@ aux: rewrite.rs
//! An owned pointer to a field whose struct has another size or alignment, where that is only known
//! on the value (an unsized field, a struct generic over a `?Sized` field type), is refused by a
//! panic before the pointer is converted: the argument is dropped once, as it unwinds (memcheck
//! sees no leak and no double free), and its other owners keep it. (A sized struct is refused when
//! the cast is compiled, see `fail/custom/owned_packed.rs`.)
use std::panic::{catch_unwind, AssertUnwindSafe};
use std::rc::Rc;
use std::sync::atomic::{AtomicUsize, Ordering};
use std::sync::Arc;
use rewrite::rewrite;
use velto::{velto_custom, VeltoCustom};

static DROPS: AtomicUsize = AtomicUsize::new(0);

/// A field type whose drops are counted.
pub struct Counted(pub u32);

impl Drop for Counted {
    fn drop(&mut self) {
        DROPS.fetch_add(1, Ordering::SeqCst);
    }
}

// Generic over a `?Sized` field type, with its alignment raised below the derive.
#[derive(VeltoCustom)]
#[rewrite(repr = "C, align(8)")]
#[repr(C)]
pub struct Packed<T: ?Sized>(T);

#[derive(VeltoCustom)]
#[repr(C, packed)]
pub struct PackedSlice([u32]);

#[derive(VeltoCustom)]
#[repr(C, packed)]
pub struct PackedStr(str);

#[velto_custom]
fn boxed(b: Box<Counted>) -> Box<Packed<Counted>>;
#[velto_custom]
fn rc(r: Rc<Counted>) -> Rc<Packed<Counted>>;
#[velto_custom]
fn arc(a: Arc<Counted>) -> Arc<Packed<Counted>>;
#[velto_custom]
fn option_box(o: Option<Box<Counted>>) -> Option<Box<Packed<Counted>>>;
#[velto_custom]
fn boxed_slice(b: Box<[u32]>) -> Box<PackedSlice>;
#[velto_custom]
fn rc_slice(r: Rc<[u32]>) -> Rc<PackedSlice>;
// Sound, and accepted: `str` has alignment 1 already.
#[velto_custom]
fn rc_str(r: Rc<str>) -> Rc<PackedStr>;

/// Runs `cast`, which must panic with the owned cast's message.
fn refused(what: &str, cast: impl FnOnce()) {
    let payload = catch_unwind(AssertUnwindSafe(cast)).expect_err(what);
    let message = payload.downcast_ref::<&str>().copied().unwrap_or_default();
    assert!(message.starts_with("velto: an owned cast needs the struct"), "{what}: {message}");
}

fn main() {
    std::panic::set_hook(Box::new(|_| {}));
    refused("Box", || drop(boxed(Box::new(Counted(1)))));
    let kept = Rc::new(Counted(2));
    refused("Rc", || drop(rc(Rc::clone(&kept))));
    // The refused clone is gone, the other one still counts alone.
    assert_eq!((Rc::strong_count(&kept), DROPS.load(Ordering::SeqCst)), (1, 1));
    refused("Arc", || drop(arc(Arc::new(Counted(3)))));
    refused("Option<Box>", || drop(option_box(Some(Box::new(Counted(4))))));
    assert!(option_box(None).is_none());
    refused("Box<[_]>", || drop(boxed_slice(vec![5, 6].into())));
    let slice: Rc<[u32]> = Rc::from(&[7, 8][..]);
    refused("Rc<[_]>", || drop(rc_slice(Rc::clone(&slice))));
    assert_eq!(Rc::strong_count(&slice), 1);
    assert_eq!(DROPS.load(Ordering::SeqCst), 3);
    drop(kept);
    assert_eq!(DROPS.load(Ordering::SeqCst), 4);
    assert_eq!(&rc_str(Rc::from("abc")).0, "abc");
}
