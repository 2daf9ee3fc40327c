#![no_std]
pub use velto_impl::{velto_custom, Velto, VeltoCustom};
