//@ debug
//@ aux: add_field.rs
//! The `Velto` impl of a struct widened after the derive read it: with debug assertions, both
//! casts panic before they hand out a reference. (Without them the impl has no room for the
//! check; attribute macros that change a struct belong above the derive.)
use add_field::add_field;
use velto::Velto;

#[derive(Velto)]
#[add_field]
#[repr(C)]
pub struct Name {
    pub value: u8,
}

fn refused(cast: impl FnOnce() + std::panic::UnwindSafe) {
    let message = *std::panic::catch_unwind(cast)
        .expect_err("the cast of a widened struct returned")
        .downcast::<String>()
        .unwrap();
    assert!(message.contains("`Name` has size 24 and alignment 8"), "{message}");
}

fn main() {
    std::panic::set_hook(Box::new(|_| {}));
    refused(|| {
        let _ = Name::velto(&1).value;
    });
    refused(|| {
        let _ = Name::velto_mut(&mut 1).value;
    });
}
