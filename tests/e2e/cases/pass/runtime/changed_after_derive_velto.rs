//@ debug
//@ aux: add_field.rs
//! The `Velto` impl of a struct widened after the derive read it: with debug assertions, both
//! casts panic before they hand out a reference, also for a struct generic over a `?Sized` field
//! type at a sized and at an unsized parameter. (Without debug assertions the impl has no room for
//! the check; attribute macros that change a struct belong above the derive.)
use add_field::add_field;
use velto::Velto;

#[derive(Velto)]
#[add_field]
#[repr(C)]
pub struct Name {
    pub value: u8,
}

#[derive(Velto)]
#[add_field]
#[repr(C)]
pub struct Wrap<T: ?Sized> {
    pub value: T,
}

fn refused(expected: &str, cast: impl FnOnce() + std::panic::UnwindSafe) {
    let message = *std::panic::catch_unwind(cast)
        .expect_err("the cast of a widened struct returned")
        .downcast::<String>()
        .unwrap();
    assert!(message.contains(expected), "{message}");
}

fn main() {
    std::panic::set_hook(Box::new(|_| {}));
    let name = "`Name` has size 24 and alignment 8";
    refused(name, || {
        let _ = Name::velto(&1).value;
    });
    refused(name, || {
        let _ = Name::velto_mut(&mut 1).value;
    });
    let wrap = "`Wrap` has size 24 and alignment 8";
    refused(wrap, || {
        let _ = Wrap::<u8>::velto(&1).value;
    });
    refused(wrap, || {
        let _ = Wrap::<u32>::velto_mut(&mut 1).value;
    });
    refused(wrap, || {
        let _ = Wrap::<[u8]>::velto(&[1, 2, 3][..]).value.len();
    });
}
