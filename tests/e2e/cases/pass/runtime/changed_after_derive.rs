//@ release
//@ aux: rewrite.rs
//! An attribute macro after the derive raises the alignment of a struct whose size is not known
//! where the derive wrote its impl: every cast to it panics before it hands out a reference, for a
//! generic struct at a sized and at an unsized parameter, and an unsized struct. Release, where no
//! debug check would help. (A sized struct is refused at compile time.)
use rewrite::rewrite;
use velto::{velto_custom, VeltoCustom};

#[derive(VeltoCustom)]
#[rewrite(repr = "C, align(8)")]
#[repr(C)]
pub struct Wrap<T: ?Sized> {
    pub value: T,
}

#[derive(VeltoCustom)]
#[rewrite(repr = "C, align(8)")]
#[repr(transparent)]
pub struct Text {
    pub value: str,
}

#[velto_custom]
fn wrap<T: ?Sized>(v: &T) -> &Wrap<T>;

#[velto_custom]
fn wrap_mut<T: ?Sized>(v: &mut T) -> &mut Wrap<T>;

#[velto_custom]
fn text(v: &str) -> &Text;

#[velto_custom]
fn boxed(v: Box<str>) -> Box<Text>;

fn refused(cast: impl FnOnce() + std::panic::UnwindSafe) {
    let message = *std::panic::catch_unwind(cast)
        .expect_err("the cast of a changed struct returned")
        .downcast::<&str>()
        .unwrap();
    assert!(message.contains("attribute macro changed the struct"), "{message}");
}

fn main() {
    std::panic::set_hook(Box::new(|_| {}));
    refused(|| {
        let _ = wrap(&1u8).value;
    });
    refused(|| {
        let _ = wrap_mut(&mut 1u32).value;
    });
    refused(|| {
        let _ = wrap::<[u8]>(&[1, 2, 3][..]).value.len();
    });
    refused(|| {
        let _ = text("abc").value.len();
    });
    // An owned cast frees with the struct's layout: refused as well, and the box is freed once.
    let message = *std::panic::catch_unwind(|| boxed("abc".into()).value.len())
        .expect_err("the owned cast of a changed struct returned")
        .downcast::<&str>()
        .unwrap();
    assert!(message.contains("a `packed` struct, or one that an attribute macro changed"), "{message}");
    // The same generic struct, unchanged, still casts.
    #[derive(VeltoCustom)]
    #[rewrite(repr = "C")]
    #[repr(C)]
    pub struct Plain<T: ?Sized>(T);
    #[velto_custom]
    fn plain<T: ?Sized>(v: &T) -> &Plain<T>;
    assert_eq!(&plain("abc").0, "abc");
}
