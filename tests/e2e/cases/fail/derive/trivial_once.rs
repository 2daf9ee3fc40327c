//@ compile-flags: -C incremental=target/e2e/incremental/trivial_once
//! A trivial field whose type is not `velto::Trivial` is reported once per derive, also in an
//! incremental build as cargo makes of a user's own crate (which reports each function's errors
//! again where they repeat), and in the public trait's words.
#![allow(dead_code)]

pub struct Tag;

#[derive(velto::Velto)]
#[repr(C)]
pub struct Tagged(u8, #[trivial] Tag);

fn main() {}
