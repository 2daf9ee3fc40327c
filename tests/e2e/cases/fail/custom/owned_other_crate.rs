//@ aux: speakers.rs
//! An owned cast to a struct over a `dyn Trait` or over another struct belongs to the crate of
//! that struct, as every cast function does: each declaration here is refused.
use std::rc::Rc;
use std::sync::Arc;
use speakers::{Name, Obj, Speak, Username};

#[velto::velto_custom]
fn boxed(b: Box<dyn Speak>) -> Box<Obj>;

#[velto::velto_custom]
fn option_rc(o: Option<Rc<dyn Speak>>) -> Option<Rc<Obj>>;

#[velto::velto_custom]
fn arc(a: Arc<Name>) -> Arc<Username>;

fn main() {}
