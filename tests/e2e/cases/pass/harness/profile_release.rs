//@ release
// `//@ release` turns debug assertions off, as cargo's release profile does.
const _: () = assert!(!cfg!(debug_assertions));

fn main() {}
