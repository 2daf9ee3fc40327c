//@ debug
//@ aux: velto_mut_lib.rs
//! `trivial_velto_mut_paths.rs` in a debug build, where generic instantiations may be shared
//! between crates.
include!("trivial_velto_mut_paths.rs");
