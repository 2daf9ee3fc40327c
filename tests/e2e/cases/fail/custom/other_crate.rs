//@ aux: names.rs
//! A cast function belongs to the crate that defines its struct.
#[velto::velto_custom]
fn cast(x: &str) -> &names::Name;

fn main() {
    let _ = cast("a");
}
