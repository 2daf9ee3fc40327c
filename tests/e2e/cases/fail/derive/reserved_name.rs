//! The VeltoCustom derive declares a marker struct `VeltoCurrentCrate` beside its impl: an input
//! that uses the name is refused at it, rather than meet the marker there.
use core::marker::PhantomData;
use velto::VeltoCustom;

pub struct VeltoCurrentCrate([u64; 2]);

// A trivial field of the user's own type of that name.
#[derive(VeltoCustom)]
#[repr(C)]
pub struct Field {
    #[trivial]
    marker: VeltoCurrentCrate,
    value: u32,
}

// A generic parameter of that name.
#[derive(VeltoCustom)]
#[repr(C)]
pub struct Even<VeltoCurrentCrate>(u32, PhantomData<VeltoCurrentCrate>);

mod inner {
    // The struct itself.
    #[derive(velto::VeltoCustom)]
    #[repr(transparent)]
    pub struct VeltoCurrentCrate(u8);
}

fn main() {}
