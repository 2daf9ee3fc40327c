//@ aux: replace.rs
//! A field type written as a type macro that expands to another type each time, and two
//! `VeltoCustom` impls of one struct: each derive's pins name the field type through
//! `Self: VeltoCustom<field type>`, which the other impl could answer, so an impl whose header got
//! `usize` while the field is a `&'static u8` passed them all (same size and alignment, so no
//! layout check could see it) and a cast forged a reference from an integer. A struct takes one
//! `VeltoCustom` impl: the compiler refuses the second (`E0119`), whether it comes from a second
//! derive or from a derive whose struct an attribute macro replaced by an alias of one that
//! derives it too.
#![allow(dead_code)]
use replace::{each, replace};
use velto::{velto_custom, VeltoCustom};

#[derive(VeltoCustom)]
#[derive(VeltoCustom)]
#[repr(transparent)]
pub struct Twice(
    each!(
        usize,
        &'static u8, &'static u8, &'static u8, &'static u8, &'static u8, &'static u8,
        &'static u8, &'static u8, &'static u8, &'static u8, &'static u8, &'static u8,
        &'static u8
    ),
);

#[velto_custom]
fn forge(address: &usize) -> &Twice;

#[derive(VeltoCustom)]
#[repr(transparent)]
pub struct Real(each!(&'static u16, usize, &'static u16));

#[derive(VeltoCustom)]
#[replace(pub type Alias = Real;)]
#[repr(transparent)]
pub struct Alias(each!(usize, &'static u16));

#[velto_custom]
fn forge_alias(address: &usize) -> &Alias;

fn main() {
    println!("{}", *forge(&0x10).0);
    println!("{}", *forge_alias(&0x10).0);
}
