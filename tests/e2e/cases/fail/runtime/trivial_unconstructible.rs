//@ aux: gate.rs
//! A trivial field's type must be one that any code may have without calling a constructor: a
//! cast makes a value of it out of nothing. Refused where the call is type-checked (`cargo check`),
//! at the field's type: a token only its crate makes, a type without values, and a `Default` that
//! checks a precondition, which a cast would skip.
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

// `Default` is no proof: the cast would not call it.
#[derive(Velto)]
#[repr(C)]
struct Unchecked {
    #[trivial]
    proof: gate::Init,
    value: u8,
}

fn main() {
    let _ = Forged::velto(&1);
    let _ = Unchecked::velto(&1);
}
