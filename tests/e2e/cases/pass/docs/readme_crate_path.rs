//@ aux: framework.rs
//! The example of `velto/README.md` under "Through another crate: the crate path", as written
//! there.
use framework::velto::{velto_custom, Velto, VeltoCustom};

#[derive(Velto)]
#[velto(crate = "framework::velto")]
#[repr(transparent)]
pub struct Text(str);

#[derive(VeltoCustom)]
#[velto(crate = "framework::velto")]
#[repr(transparent)]
pub struct Name(str);

impl Name {
    #[velto_custom(crate = "framework::velto")]
    fn new_unchecked(s: &str) -> &Name;
}

fn main() {
    assert_eq!(&Text::velto("text").0, "text");
    assert_eq!(&Name::new_unchecked("name").0, "name");
}
