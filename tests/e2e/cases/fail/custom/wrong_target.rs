//! The result must be the struct whose field the argument points at: `Name` wraps `str`, `Id`
//! does not.
use velto::{velto_custom, VeltoCustom};

#[derive(VeltoCustom)]
#[repr(transparent)]
pub struct Id(u32);

#[derive(VeltoCustom)]
#[repr(transparent)]
pub struct Name(str);

impl Name {
    #[velto_custom]
    pub fn id(s: &str) -> &Id;
}

fn main() {
    let _ = Name::id("1");
}
