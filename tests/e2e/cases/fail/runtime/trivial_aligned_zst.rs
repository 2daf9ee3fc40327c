//@ release
//! A zero-sized trivial field with alignment 4 raises the struct's alignment and size above
//! those of its `u8` field.
use velto::Velto;

#[derive(Velto)]
#[repr(C)]
struct S {
    #[trivial]
    tag: [u32; 0],
    inner: u8,
}

fn main() {
    let b = 1u8;
    assert_eq!(S::velto(&b).inner, 1);
}
