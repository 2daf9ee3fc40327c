//@ aux: rewrite.rs
//! An attribute macro below the derive adds, removes, renames, reorders or retypes fields of the
//! struct the derive has read: the compiler refuses each struct, for both derives, before any cast
//! is compiled (`cargo check` already). Without the check, `Ptr` would hand out a reference read
//! from the address 0x10, and `Forged` a capability token that no code constructed.
#![allow(dead_code)]
use rewrite::rewrite;
use velto::{velto_custom, Velto, VeltoCustom};

mod other {
    /// Another crate's capability: only `grant` makes one.
    pub struct Capability(());
    pub fn grant() -> Capability {
        Capability(())
    }
}

// Retyped: same size and alignment, another type.
#[derive(VeltoCustom)]
#[rewrite(retype = "0: &'static u8")]
#[repr(transparent)]
pub struct Ptr {
    addr: usize,
}

#[derive(Velto)]
#[rewrite(retype = "0: &'static u8")]
#[repr(transparent)]
pub struct PtrVelto {
    addr: usize,
}

// Appended: a zero-sized field that the derive never saw.
#[derive(VeltoCustom)]
#[rewrite(append = "token: other::Capability")]
#[repr(C)]
pub struct Forged {
    value: u32,
}

#[derive(Velto)]
#[rewrite(append = "core::convert::Infallible")]
#[repr(C)]
pub struct Never(u32);

// Removed, renamed, removed by `cfg`.
#[derive(VeltoCustom)]
#[rewrite(remove = "0")]
#[repr(C)]
pub struct Removed(#[trivial] (), u32);

#[derive(Velto)]
#[rewrite(rename = "1: other")]
#[repr(C)]
pub struct Renamed {
    #[trivial]
    tag: (),
    value: u32,
}

#[derive(VeltoCustom)]
#[rewrite(cfg = "1")]
#[repr(C)]
pub struct Configured {
    value: u32,
    #[trivial]
    tag: (),
}

// Reordered: the field cast from becomes the trivial one.
#[derive(Velto)]
#[rewrite(reorder = "")]
#[repr(C)]
pub struct Reordered(u32, #[trivial] ());

// A slice field made an array: the struct becomes sized, and a thin pointer would forget the
// length of the slice cast from.
#[derive(VeltoCustom)]
#[rewrite(retype = "0: [u8; 4]")]
#[repr(transparent)]
pub struct Bytes([u8]);

// A trivial field retyped to another zero-sized type.
#[derive(Velto)]
#[rewrite(retype = "0: [u64; 0]")]
#[repr(C)]
pub struct Tagged(#[trivial] (), u8);

// The casts of the changed structs, by reference, by `Box` and by value: the structs' own errors
// are the only ones.
#[velto_custom]
fn ptr(addr: &usize) -> &Ptr;

#[velto_custom]
fn forged(value: Box<u32>) -> Box<Forged>;

#[velto_custom]
fn bytes(value: Option<&[u8]>) -> Option<&Bytes>;

fn main() {
    let _ = other::grant();
    let _ = (ptr(&0x10), forged(Box::new(1)), bytes(None), PtrVelto::velto(&0x10));
}
