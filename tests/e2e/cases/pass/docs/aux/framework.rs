//! A framework that re-exports velto, as the README's crate-path example has it.
pub use velto;
