//@ aux: rewrite.rs
//! `const fn` casts that only ever run in the initializer of a `static`: the build stops for each
//! check, as it does for a cast that is compiled.
use rewrite::rewrite;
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

// An unsized struct whose alignment an attribute macro raised after the derive read it.
#[derive(VeltoCustom)]
#[rewrite(repr = "C, align(8)")]
#[repr(C)]
pub struct Changed {
    value: str,
}

#[velto_custom]
const fn wide(v: &u8) -> &Wide;

#[velto_custom]
const fn never(v: &u8) -> &Never;

#[velto_custom]
const fn changed(v: &str) -> &Changed;

static BYTES: [u8; 32] = [0; 32];
static WIDE: &Wide = wide(&BYTES[0]);
static NEVER: &Never = never(&BYTES[0]);
static CHANGED: &Changed = changed("abc");

fn main() {
    let _ = (WIDE.value, NEVER.value, CHANGED.value.len());
}
