// Malformed `repr` contents: the parse error ends that attribute's items, the check goes on with
// the next attribute.
#![allow(dead_code)]

#[derive(velto::Velto)]
#[repr(C, packed(2))]
struct PackedTwo(u8);

#[derive(velto::VeltoCustom)]
#[repr(packed(2), C)]
struct PackedTwoFirst(u8);

#[derive(velto::Velto)]
#[repr(C = 1)]
struct Assigned(u8);

#[derive(velto::VeltoCustom)]
#[repr(u8(1) x)]
struct MissingComma(u8);

#[derive(velto::Velto)]
#[repr]
struct Bare(u8);

#[derive(velto::VeltoCustom)]
#[repr = "C"]
struct NameValue(u8);

#[derive(velto::Velto)]
#[repr(C, 1)]
struct Literal(u8);

#[derive(velto::VeltoCustom)]
#[repr(C, type)]
struct Keyword(u8);

#[derive(velto::Velto)]
#[repr(C, core::)]
struct TrailingColons(u8);

#[derive(velto::VeltoCustom)]
#[repr(transparent, align =)]
struct NoValue(u8);

fn main() {}
