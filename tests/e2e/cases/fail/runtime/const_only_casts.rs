//@ aux: add_field.rs
//! `const fn` casts that only ever run in the initializer of a `static`: the build stops for each
//! check, as it does for a cast that is compiled.
use add_field::add_field;
use velto::{velto_custom, VeltoCustom};

pub enum Void {}

// SAFETY: wrongly claimed, which the checks still catch: `Void` has no value.
unsafe impl velto::Trivial for Void {}

/// Declared trivial, but it takes space.
pub struct Rest([u8; 7]);

// SAFETY: wrongly claimed, which the checks still catch: `Rest` takes seven bytes.
unsafe impl velto::Trivial for Rest {}

// A trivial field that takes space.
#[derive(VeltoCustom)]
#[repr(C)]
pub struct Wide {
    value: u8,
    #[trivial]
    rest: Rest,
}

// A trivial field without a value.
#[derive(VeltoCustom)]
#[repr(C)]
pub struct Never {
    value: u8,
    #[trivial]
    void: Void,
}

// A struct widened after the derive read it.
#[derive(VeltoCustom)]
#[add_field]
#[repr(C)]
pub struct Changed {
    value: u8,
}

#[velto_custom]
const fn wide(v: &u8) -> &Wide;

#[velto_custom]
const fn never(v: &u8) -> &Never;

#[velto_custom]
const fn changed(v: &u8) -> &Changed;

static BYTES: [u8; 32] = [0; 32];
static WIDE: &Wide = wide(&BYTES[0]);
static NEVER: &Never = never(&BYTES[0]);
static CHANGED: &Changed = changed(&BYTES[0]);

fn main() {
    let _ = (WIDE.value, NEVER.value, CHANGED.value);
}
