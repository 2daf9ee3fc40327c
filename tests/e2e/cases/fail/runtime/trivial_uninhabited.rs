//@ release
//! A zero-sized type declared trivial still has no value: refused once a cast is compiled, in a
//! release build too, also where only `velto_mut` is called (it mentions `velto`, whose checks
//! the compiler then evaluates as well).
use velto::{velto_custom, Velto, VeltoCustom};

pub enum Void {}

// SAFETY: wrongly claimed, which the checks still catch: `Void` has no value.
unsafe impl velto::Trivial for Void {}

#[derive(Velto)]
#[repr(C)]
struct Never {
    #[trivial]
    void: Void,
    value: u32,
}

#[derive(VeltoCustom)]
#[repr(C)]
pub struct CustomNever {
    value: u32,
    #[trivial]
    void: Void,
}

#[velto_custom]
fn custom(v: &u32) -> &CustomNever;

fn main() {
    let _ = Never::velto_mut(&mut 7);
    let _ = custom(&7);
}
