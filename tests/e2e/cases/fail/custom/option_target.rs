//! The result is a reference to the struct itself, not an `Option` of one.
use velto::{velto_custom, VeltoCustom};

#[derive(VeltoCustom)]
#[repr(transparent)]
pub struct Name(str);

impl Name {
    #[velto_custom]
    pub fn new(s: &str) -> Option<&Self>;
}

fn main() {
    let _ = Name::new("a");
}
