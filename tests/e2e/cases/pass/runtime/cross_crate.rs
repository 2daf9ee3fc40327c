//@ aux: meters.rs
// An implementation from another crate is usable through the trait.
use velto::Velto;

fn main() {
    let raw = 1.5;
    assert_eq!(meters::Meters::velto(&raw).0, 1.5);
}
