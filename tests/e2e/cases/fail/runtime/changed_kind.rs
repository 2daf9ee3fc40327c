//@ aux: replace.rs
//@ aux: digits.rs
//! An attribute macro below the derive replaces the struct the derive read by another kind of
//! item of the same name: an enum, a union, or a type alias of another crate's struct whose field
//! is private (an impl `VeltoCustom<Local> for digits::Sealed` passes the orphan rule, since
//! `Local` is local). The compiler refuses each at the derive.
#![allow(dead_code)]
use replace::replace;
use velto::{velto_custom, Velto, VeltoCustom};

#[derive(Velto)]
#[replace(#[repr(C)] pub enum Choice { Only(u32) })]
#[repr(transparent)]
pub struct Choice(u32);

#[derive(VeltoCustom)]
#[replace(#[repr(C)] pub union Overlap { tag: (), value: u32 })]
#[repr(C)]
pub struct Overlap {
    #[trivial]
    tag: (),
    value: u32,
}

#[repr(transparent)]
pub struct Local(u32);

#[derive(VeltoCustom)]
#[replace(pub type Fake = digits::Sealed;)]
#[repr(transparent)]
pub struct Fake(Local);

#[velto_custom]
fn overlap(v: &u32) -> &Overlap;

#[velto_custom]
fn forge(v: &Local) -> &digits::Sealed;

fn main() {
    let _ = (Choice::velto(&1), overlap(&1), forge(&Local(1)));
}
