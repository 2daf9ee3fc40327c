//! An unsized field must come last: the compiler says so, and velto adds nothing to it.
use velto::{velto_custom, Velto, VeltoCustom};

#[derive(Velto)]
#[repr(C)]
pub struct Plain {
    inner: [u8],
    #[trivial]
    z: (),
}

#[derive(VeltoCustom)]
#[repr(C)]
pub struct Custom {
    inner: [u8],
    #[trivial]
    z: (),
}

impl Custom {
    #[velto_custom]
    pub fn new(s: &[u8]) -> &Custom;
}

fn main() {
    let _ = Plain::velto(b"a");
    let _ = Custom::new(b"a");
}
