//! An owned cast may not lengthen a lifetime that the pointee carries: the bound of a `dyn Trait`
//! field, or a lifetime parameter of a struct that is the field. Each declaration is refused.
use std::marker::PhantomData;
use std::rc::Rc;
use std::sync::Arc;
use velto::{velto_custom, VeltoCustom};

pub trait Speak {
    fn speak(&self) -> String;
}

#[derive(VeltoCustom)]
#[repr(transparent)]
pub struct Obj<'a>(dyn Speak + 'a);

#[derive(VeltoCustom)]
#[repr(C)]
pub struct Label<'a> {
    #[trivial]
    borrowed: PhantomData<&'a str>,
    text: str,
}

#[derive(VeltoCustom)]
#[repr(transparent)]
pub struct Outer<'a>(Label<'a>);

#[velto_custom]
fn boxed<'a>(b: Box<dyn Speak + 'a>) -> Box<Obj<'static>>;

#[velto_custom]
fn option_arc<'a>(o: Option<Arc<dyn Speak + 'a>>) -> Option<Arc<Obj<'static>>>;

#[velto_custom]
fn rc<'a>(r: Rc<Label<'a>>) -> Rc<Outer<'static>>;

fn main() {}
