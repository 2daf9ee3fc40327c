//@ aux: digits.rs
//! A generic cast function whose where clause says that its pair's marker is a struct of this
//! crate, and that its kinds match, so that its body compiles: no pair of another crate's struct
//! meets the bound, and the call is refused where it names one (`E0271`).
#![allow(dead_code)]
use velto::__private::{Cast, SameKind};

pub struct Local {}

#[velto::velto_custom]
fn forge<'a, T: ?Sized>(s: &'a str) -> &'a T
where
    &'a str: Cast<&'a T, CurrentCrate = Local>,
    <&'a str as Cast<&'a T>>::Kind: SameKind<&'a str, &'a T>;

fn main() {
    let _ = forge::<digits::Digits>("not digits");
}
