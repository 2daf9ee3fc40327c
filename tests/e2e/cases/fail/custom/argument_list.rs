//! A cast function takes exactly one argument written `name: Type`.
use velto::{velto_custom, VeltoCustom};

#[derive(VeltoCustom)]
#[repr(transparent)]
pub struct Id(u32);

impl Id {
    #[velto_custom]
    fn none() -> &'static Id;

    #[velto_custom]
    fn by_self(self) -> &'static Self;

    #[velto_custom]
    fn by_ref(&self) -> &Self;

    #[velto_custom]
    fn by_mut(mut x: &u32) -> &Id;

    #[velto_custom]
    fn wildcard(_: &u32) -> &Id;

    #[velto_custom]
    fn pattern((a, b): (&u32, &u32)) -> &'static Id;

    #[velto_custom]
    fn two(x: &u32, y: &u32) -> &'static Id;

    #[velto_custom]
    fn three(x: &u32, y: &u32, z: [u8; 2],) -> &'static Id;
}

fn main() {}
