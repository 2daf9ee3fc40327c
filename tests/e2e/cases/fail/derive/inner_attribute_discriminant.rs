// `#!` before an enum discriminant: the derive reads the whole enum before refusing it.
#![allow(dead_code)]

#[derive(velto::Velto)]
enum E {
    A = #![x] 1,
}

fn main() {}
