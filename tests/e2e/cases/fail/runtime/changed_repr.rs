//@ aux: rewrite.rs
//! An attribute macro below the derive changes the `repr` of a sized struct: its size or
//! alignment no longer match the field's, which the compiler refuses at compile time, in every
//! profile, for both derives (`cargo check` already).
#![allow(dead_code)]
use rewrite::rewrite;
use velto::{velto_custom, Velto, VeltoCustom};

#[derive(VeltoCustom)]
#[rewrite(repr = "C, align(8)")]
#[repr(transparent)]
pub struct Aligned(u8);

#[velto_custom]
fn aligned(v: &u8) -> &Aligned;

#[derive(Velto)]
#[rewrite(repr = "C, align(4)")]
#[repr(transparent)]
pub struct AlignedVelto(u16);

fn main() {
    let _ = aligned(&1);
    let _ = AlignedVelto::velto(&1);
}
