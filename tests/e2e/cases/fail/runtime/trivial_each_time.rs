//@ aux: replace.rs
//! A trivial field's type written as a macro that expands to another type each time it is
//! written: the struct gets one type, the checks the derive writes from the type it read may get
//! another. The checks that stop a wrong `unsafe impl velto::Trivial` are made on the field's own
//! type, so a struct whose trivial field is in truth uninhabited is refused for both derives,
//! whichever expansion each place gets.
#![allow(dead_code)]
use replace::each;
use velto::{velto_custom, Velto, VeltoCustom};

pub enum Never {}

// SAFETY: wrongly claimed, which the checks still catch: `Never` has no value.
unsafe impl velto::Trivial for Never {}

#[derive(Velto)]
#[repr(C)]
pub struct Void {
    #[trivial]
    never: each!((), Never),
    value: u32,
}

#[derive(VeltoCustom)]
#[repr(C)]
pub struct CustomVoid {
    #[trivial]
    never: each!((), Never, Never),
    value: u32,
}

#[velto_custom]
fn custom(v: &u32) -> &CustomVoid;

fn main() {
    let _ = Void::velto(&1);
    let _ = custom(&1);
}
