// Exactly one field must be non-trivial, judged by the written type, or by `#[trivial]` once any
// field carries it.
#![allow(dead_code)]
use core::marker::PhantomData;

#[derive(velto::Velto)]
#[repr(C)]
struct Two(u8, u16);

#[derive(velto::VeltoCustom)]
#[repr(C)]
struct Empty {}

#[derive(velto::Velto)]
#[repr(transparent)]
struct OnlyMarker(PhantomData<u8>);

#[derive(velto::VeltoCustom)]
#[repr(C)]
struct MarkerBehindReference<'a>(&'a PhantomData<u8>, u8);

type Alias = PhantomData<u8>;

#[derive(velto::Velto)]
#[repr(transparent)]
struct MarkerAlias(Alias, u8);

// Once a field is marked, an unmarked marker type counts as a real field.
#[derive(velto::VeltoCustom)]
#[repr(C)]
struct MixedTests {
    #[trivial]
    tag: (),
    marker: PhantomData<u8>,
    inner: u8,
}

#[derive(velto::Velto)]
#[repr(transparent)]
struct MarkWithArguments(#[trivial(x)] (), u8);

#[derive(velto::VeltoCustom)]
#[repr(transparent)]
struct MarkWithValue(u8, #[trivial = true] ());

fn main() {}
