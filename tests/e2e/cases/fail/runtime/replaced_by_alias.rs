//@ aux: replace.rs
//@ aux: digits.rs
//! An attribute macro below the derive replaces the struct by an alias of a struct that derives
//! `VeltoCustom` itself, with a public field: another crate's (`digits::Digits(pub str)`, where
//! the orphan rule allows `VeltoCustom<Local>` since `Local` is local) or this crate's. The derive
//! then implements `VeltoCustom<Local>` for that struct, and its pin must not be answered by the
//! struct's own impl: a `&[u8]` cast to `&Digits` would be a `str` that is not UTF-8, and a
//! `&Local` cast to `&Real` a reference read from an integer. The compiler refuses both.
#![allow(dead_code)]
use replace::replace;
use velto::{velto_custom, VeltoCustom};

#[repr(transparent)]
pub struct Local(pub [u8]);

#[derive(VeltoCustom)]
#[replace(pub type Fake = digits::Digits;)]
#[repr(transparent)]
pub struct Fake(Local);

#[velto_custom]
fn forge(l: &Local) -> &digits::Digits;

pub struct Address(pub usize);

#[derive(VeltoCustom)]
#[repr(transparent)]
pub struct Real(pub &'static u8);

#[derive(VeltoCustom)]
#[replace(pub type Alias = Real;)]
#[repr(transparent)]
pub struct Alias(Address);

#[velto_custom]
fn forge_real(a: &Address) -> &Real;

fn main() {}
