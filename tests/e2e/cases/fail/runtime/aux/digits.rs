//! Another crate's structs that allow cast functions, each behind a check: `Digits` has a public
//! field but is unsized, so only this crate's cast makes one; `Sealed` has a private field.
use velto::{velto_custom, VeltoCustom};

/// ASCII digits only.
#[derive(VeltoCustom)]
#[repr(transparent)]
pub struct Digits(pub str);

impl Digits {
    #[velto_custom]
    fn new_unchecked(s: &str) -> &Digits;

    pub fn new(s: &str) -> Option<&Digits> {
        s.bytes().all(|b| b.is_ascii_digit()).then(|| Digits::new_unchecked(s))
    }
}

/// An even number.
#[derive(VeltoCustom)]
#[repr(transparent)]
pub struct Sealed(u32);

impl Sealed {
    #[velto_custom]
    fn new_unchecked(n: &u32) -> &Sealed;

    pub fn new(n: &u32) -> Option<&Sealed> {
        (*n % 2 == 0).then(|| Sealed::new_unchecked(n))
    }
}
