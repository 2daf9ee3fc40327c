// Each malformed `#[velto(...)]` gets its own error, for either derive, after those of `repr`.
use velto::{Velto, VeltoCustom};

#[derive(Velto)]
#[velto(krate = "velto")]
#[repr(transparent)]
struct UnknownKey(u8);

#[derive(VeltoCustom)]
#[velto(crate = "::velto")]
#[velto(crate = "::velto")]
#[repr(transparent)]
struct Duplicate(u8);

#[derive(Velto)]
#[velto(crate = 5)]
#[repr(transparent)]
struct NotAPath(u8);

#[derive(Velto)]
#[velto(crate = velto::Velto<u8>)]
#[repr(transparent)]
struct GenericArguments(u8);

#[derive(VeltoCustom)]
#[velto(crate = "not a path")]
#[repr(transparent)]
struct StringNotAPath(u8);

#[derive(Velto)]
#[velto(crate = "velto::")]
#[repr(transparent)]
struct StringUnfinished(u8);

#[derive(Velto)]
#[velto(crate = b"velto")]
#[repr(transparent)]
struct ByteString(u8);

#[derive(Velto)]
#[velto(crate)]
#[repr(transparent)]
struct NoValue(u8);

#[derive(Velto)]
#[velto]
#[repr(transparent)]
struct NoList(u8);

// After the representation's errors.
#[derive(Velto)]
#[velto(path = "velto", crate = "")]
#[repr(align(4))]
struct WithRepr(u8);

// Both derives report the same error; the compiler shows it once.
#[derive(Velto, VeltoCustom)]
#[velto(crate = "r#crate")]
#[repr(transparent)]
struct BothDerives(u8);

fn main() {}
