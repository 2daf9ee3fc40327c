//! A framework crate that re-exports velto, without the standard library: its users depend on it
//! alone.
#![no_std]

pub use velto;
