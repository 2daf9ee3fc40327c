// A `#[trivial]` field that is not zero-sized with alignment 1 would move or grow the struct
// relative to its real field; the compiler refuses it as soon as a cast is used.
#![allow(dead_code)]

#[derive(velto::Velto)]
#[repr(C)]
struct Sized8 {
    #[trivial]
    tag: u8,
    value: u32,
}

#[derive(velto::Velto)]
#[repr(C)]
struct Aligned2(#[trivial] [u16; 0], u8);

#[derive(velto::VeltoCustom)]
#[repr(C)]
struct Custom {
    value: u32,
    #[trivial]
    tag: u16,
}

impl Custom {
    #[velto::velto_custom]
    fn new(value: &u32) -> &Custom;
}

fn main() {
    use velto::Velto;
    let _ = Sized8::velto(&1);
    let _ = Aligned2::velto_mut(&mut 2);
    let _ = Custom::new(&3);
}
