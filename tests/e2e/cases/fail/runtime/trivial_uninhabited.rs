//! A zero-sized type with a `Default` impl that never returns still has no value: refused once a
//! cast is compiled.
use velto::{velto_custom, Velto, VeltoCustom};

pub enum Void {}

impl Default for Void {
    fn default() -> Void {
        loop {}
    }
}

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
    let _ = Never::velto(&7);
    let _ = custom(&7);
}
