//! A `dyn Trait` field is matched with its auto traits: a cast may not add `Send` (the struct would
//! cross threads with a value that may not), and a pointer with more auto traits than the field is
//! another field type. Each declaration gets velto's one message.
use std::rc::Rc;
use velto::{velto_custom, VeltoCustom};

pub trait Speak {
    fn speak(&self) -> String;
}

#[derive(VeltoCustom)]
#[repr(transparent)]
pub struct Obj(dyn Speak);

#[derive(VeltoCustom)]
#[repr(transparent)]
pub struct SendObj(dyn Speak + Send);

#[velto_custom]
fn add_send(b: Box<dyn Speak>) -> Box<SendObj>;

#[velto_custom]
fn more_than_field(r: Rc<dyn Speak + Send>) -> Rc<Obj>;

#[velto_custom]
fn other_trait(b: Box<dyn std::fmt::Debug>) -> Box<Obj>;

fn main() {}
