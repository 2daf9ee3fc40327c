// fail; depends on runtime_other_crate_dep.rs built as the crate `runtime_other_crate_dep`
// error[E0639]: cannot create non-exhaustive struct using struct expression
//! A cast function may only be written in the crate that defines its struct.
#[velto::velto_custom]
fn cast(x: &str) -> &runtime_other_crate_dep::Name;

fn main() {
    let _ = cast("a");
}
