//@ release
//@ aux: add_field.rs
//! An attribute macro after the derive widens the struct the derive read: every cast to it panics
//! before it hands out a reference, for a sized struct, a generic struct at a sized and at an
//! unsized parameter, and an unsized struct. Release, where no debug check would help.
use add_field::add_field;
use velto::{velto_custom, VeltoCustom};

#[derive(VeltoCustom)]
#[add_field]
#[repr(C)]
pub struct Name {
    pub value: u8,
}

#[derive(VeltoCustom)]
#[add_field]
#[repr(C)]
pub struct Wrap<T: ?Sized> {
    pub value: T,
}

#[derive(VeltoCustom)]
#[add_field]
#[repr(C)]
pub struct Text {
    pub value: str,
}

#[velto_custom]
fn name(v: &u8) -> &Name;

#[velto_custom]
fn wrap<T: ?Sized>(v: &T) -> &Wrap<T>;

#[velto_custom]
fn wrap_mut<T: ?Sized>(v: &mut T) -> &mut Wrap<T>;

#[velto_custom]
fn text(v: &str) -> &Text;

fn refused(cast: impl FnOnce() + std::panic::UnwindSafe) {
    let message = *std::panic::catch_unwind(cast)
        .expect_err("the cast of a widened struct returned")
        .downcast::<&str>()
        .unwrap();
    assert!(message.contains("attribute macro changed the struct"), "{message}");
}

fn main() {
    std::panic::set_hook(Box::new(|_| {}));
    refused(|| {
        let _ = name(&1).value;
    });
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
}
