//@ release
//! As runtime_custom_trivial_u8.rs, with a `const fn` cast function called at run time.
use velto::{velto_custom, VeltoCustom};

#[derive(VeltoCustom)]
#[repr(C)]
struct S {
    #[trivial]
    tag: u8,
    inner: str,
}

#[velto_custom]
const fn cast(x: &str) -> &S;

fn main() {
    let s = String::from("ab");
    let _ = cast(&s).tag;
}
