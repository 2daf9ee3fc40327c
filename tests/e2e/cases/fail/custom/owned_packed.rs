//! An owned cast frees the allocation with the struct's layout: a sized `packed` struct, whose
//! alignment is lower than its field's, is refused when the cast is compiled, element-wise or not
//! (where that is only known on the value, the cast measures it when it runs instead, see
//! `pass/custom/owned_refused.rs`).
use velto::{velto_custom, VeltoCustom};

#[derive(VeltoCustom)]
#[repr(C, packed)]
pub struct Packed(u32);

#[velto_custom]
fn boxed(b: Box<u32>) -> Box<Packed>;

#[velto_custom]
fn rc(r: std::rc::Rc<u32>) -> std::rc::Rc<Packed>;

#[velto_custom]
fn option_arc(a: Option<std::sync::Arc<u32>>) -> Option<std::sync::Arc<Packed>>;

#[velto_custom]
fn boxed_slice(b: Box<[u32]>) -> Box<[Packed]>;

#[velto_custom]
fn vec(v: Vec<u32>) -> Vec<Packed>;

// A reference cast of the same struct is fine: it only needs no greater alignment.
#[velto_custom]
fn shared(x: &u32) -> &Packed;

fn main() {
    let _ = (boxed(Box::new(1)), rc(1.into()), option_arc(None));
    let _ = boxed_slice(Box::new([1]));
    let _ = vec(vec![1]);
    let _ = shared(&1);
}
