//! An owned cast frees the allocation with the struct's layout: a `packed` struct, whose
//! alignment is lower than its field's, is refused when an element-wise cast is compiled (a
//! pointer to one field is measured when it runs instead, see `pass/custom/owned_refused.rs`).
use velto::{velto_custom, VeltoCustom};

#[derive(VeltoCustom)]
#[repr(C, packed)]
pub struct Packed(u32);

#[velto_custom]
fn boxed_slice(b: Box<[u32]>) -> Box<[Packed]>;

#[velto_custom]
fn vec(v: Vec<u32>) -> Vec<Packed>;

// A reference cast of the same struct is fine: it only needs no greater alignment.
#[velto_custom]
fn shared(x: &u32) -> &Packed;

fn main() {
    let _ = boxed_slice(Box::new([1]));
    let _ = vec(vec![1]);
    let _ = shared(&1);
}
