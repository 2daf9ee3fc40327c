// Without an accepted representation both derives refuse the struct at the derive's call site.
#![allow(dead_code)]

#[derive(velto::Velto)]
struct NoRepr(u8);

#[derive(velto::VeltoCustom)]
struct NoReprCustom(u8);

#[derive(velto::Velto)]
#[repr(packed)]
struct OnlyPacked(u8);

#[derive(velto::VeltoCustom)]
#[repr()]
struct EmptyRepr(u8);

// The representation is checked first: the two fields are never looked at.
#[derive(velto::Velto)]
#[derive(velto::VeltoCustom)]
struct TwoFaults(u8, u16);

fn main() {}
