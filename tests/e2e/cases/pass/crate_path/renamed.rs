//@ velto-extern: vt
// The runtime crate under another name, as `vt = { package = "velto", ... }` gives it.
use vt::{velto_custom, Velto, VeltoCustom};

#[derive(Velto)]
#[velto(crate = "vt")]
#[repr(transparent)]
struct Bytes([u8]);

#[derive(VeltoCustom)]
#[velto(crate = ::vt)]
#[repr(transparent)]
struct Word(str);

#[velto_custom(crate = "::vt")]
fn word(s: &str) -> &Word;

fn main() {
    assert_eq!(Bytes::velto(b"xy").0, *b"xy");
    assert_eq!(&word("hi").0, "hi");
}
