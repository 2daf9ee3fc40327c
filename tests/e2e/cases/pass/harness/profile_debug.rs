//@ debug
const _: () = assert!(cfg!(debug_assertions));

fn main() {}
