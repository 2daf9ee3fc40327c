// A field with the unsafe-field marker promises an invariant that a safe cast would bypass: the
// derive refuses it at the marker (the compiler adds its own word on the unstable syntax).
#![allow(dead_code)]

#[derive(velto::Velto)]
#[repr(transparent)]
struct Checked {
    unsafe len: usize,
}

#[derive(velto::VeltoCustom)]
#[repr(C)]
struct Tagged {
    inner: u8,
    #[trivial]
    unsafe tag: (),
}

fn main() {}
