// Refused `repr` items are underlined from their first to their last token; every problem of a
// struct is reported, the missing representation first.
#![allow(dead_code)]

#[derive(velto::Velto)]
#[repr(C, align(8))]
struct Aligned(u8);

#[derive(velto::VeltoCustom)]
#[repr(align = 8)]
struct AlignedValue(u8);

#[derive(velto::Velto)]
#[repr(Rust)]
struct RustRepr(u8);

#[derive(velto::VeltoCustom)]
#[repr(core::C)]
struct LongPath(u8);

#[derive(velto::Velto)]
#[repr(r#C)]
struct RawC(u8);

#[derive(velto::VeltoCustom)]
#[repr(u8, u16)]
struct Integers(u8);

#[derive(velto::Velto)]
#[repr(C)]
#[repr(u8)]
struct AcceptedEarlier(u8);

#[derive(velto::Velto)]
#[repr(Rust, align(2))]
#[repr(u32)]
struct SeveralAttributes(u32);

fn main() {}
