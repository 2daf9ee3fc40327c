// lib, crate name `runtime_other_crate_dep`: the dependency of runtime_other_crate.rs (compiles)
//! Defines a `VeltoCustom` struct for another crate to try to cast to.
#[derive(velto::VeltoCustom)]
#[repr(transparent)]
pub struct Name(pub str);
