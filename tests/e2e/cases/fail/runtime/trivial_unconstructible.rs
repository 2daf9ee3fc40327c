//@ aux: gate.rs
//! A trivial field's type must be one that any code may construct, and that has a value: a cast
//! makes a value of it out of nothing. Refused where the call is type-checked (`cargo check`),
//! at the field's type.
use velto::{Velto, VeltoCustom};

// Another crate's token that only its own crate creates.
#[derive(Velto)]
#[repr(C)]
struct Forged {
    #[trivial]
    token: gate::Token,
    value: u32,
}

// No value exists.
#[derive(VeltoCustom)]
#[repr(C)]
pub struct Never {
    #[trivial]
    void: core::convert::Infallible,
    value: u32,
}

fn main() {
    let _ = Forged::velto(&1);
}
