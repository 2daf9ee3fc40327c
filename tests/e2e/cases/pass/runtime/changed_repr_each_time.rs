//@ run-fail
//@ release
//@ aux: replace.rs
//@ aux: rewrite.rs
// Two hostile macros together: an attribute macro below the derive raises a sized struct's
// alignment, and the field's type is a type macro that expands to another type each time it is
// written. The impl header, the struct and the field pin all get `u32`, but the compile-time
// layout check of `__static_assert` writes the field type once more and gets `u64`, which fits
// the raised layout, so the build passes. The cast function's own measurement must still refuse
// the cast before it hands out the reference, in a release build too.
use replace::each;
use rewrite::rewrite;
use velto::{velto_custom, VeltoCustom};

#[derive(VeltoCustom)]
#[rewrite(repr = "C, align(8)")]
#[repr(transparent)]
pub struct Name(each!(u32, u64, u32));

#[velto_custom]
fn name(v: &u32) -> &Name;

fn main() {
    let values = [1u32, 2];
    let name = name(&values[1]);
    // Not reached: reading the struct would read four bytes past the array.
    println!("{}", name.0);
}
