//! Pointers of different families, and references of different kinds within one family: each
//! declaration gets one error from velto (and the compiler's E0071 where no struct matches).
use std::rc::Rc;
use velto::{velto_custom, VeltoCustom};

#[derive(VeltoCustom)]
#[repr(transparent)]
pub struct Wrapper(u32);

#[velto_custom]
fn box_to_rc(b: Box<u32>) -> Rc<Wrapper>;

#[velto_custom]
fn ref_to_box(x: &u32) -> Box<Wrapper>;

#[velto_custom]
fn box_to_ref(b: Box<u32>) -> &'static Wrapper;

#[velto_custom]
fn slice_made_mut(s: &[u32]) -> &mut [Wrapper];

#[velto_custom]
fn option_made_mut(o: Option<&u32>) -> Option<&mut Wrapper>;

#[velto_custom]
fn vec_of_boxes(v: Vec<u32>) -> Vec<Box<Wrapper>>;

fn main() {}
