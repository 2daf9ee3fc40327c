//! A struct that allows cast functions, for another crate to try one.
#[derive(velto::VeltoCustom)]
#[repr(transparent)]
pub struct Name(pub str);
