//! An empty build script: what compiling any build script costs (bench/run, cold builds).
fn main() {}
