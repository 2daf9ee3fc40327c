// An inner attribute or inner doc comment inside an expression of the item ends the expansion
// with an error: the compiler's own, and the derive's where it reads that expression.
#![allow(dead_code)]

#[derive(velto::Velto)]
#[repr(transparent)]
struct Length([u8; #![a] 0]);

#[derive(velto::Velto)]
#[repr(transparent)]
struct DocLength([u8; //! inner
    0]);

#[derive(velto::Velto)]
#[repr(transparent)]
#[doc = #![x] 1]
struct InDoc(u8);

#[derive(velto::VeltoCustom)]
#[repr(transparent)]
struct Name([u8; 1]);

impl Name {
    #[velto_custom]
    fn from_bytes(s: &[u8; #![a] 1]) -> &Name;
}

use velto::velto_custom;

fn main() {}
