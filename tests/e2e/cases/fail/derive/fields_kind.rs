// Only structs with fields can be converted from a field.
#![allow(dead_code)]

#[derive(velto::Velto)]
#[repr(C)]
struct Unit;

#[derive(velto::VeltoCustom)]
#[repr(C)]
struct UnitCustom;

#[derive(velto::Velto)]
#[repr(C)]
enum Enum {
    A(u8),
}

#[derive(velto::VeltoCustom)]
#[repr(C)]
enum EnumCustom {
    A(u8),
}

#[derive(velto::Velto)]
#[repr(C)]
union Union {
    a: u8,
}

#[derive(velto::VeltoCustom)]
#[repr(C)]
union UnionCustom {
    a: u8,
}

fn main() {}
