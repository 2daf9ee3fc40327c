//! A struct without `repr` is refused by its derive; its cast function adds no error of its own
//! that claims the derive is missing.
use velto::{velto_custom, VeltoCustom};

#[derive(VeltoCustom)]
pub struct Name(str);

impl Name {
    #[velto_custom]
    pub fn new(s: &str) -> &Name;
}

fn main() {
    let _ = Name::new("a");
}
