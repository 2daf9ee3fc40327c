//! The declaration has no body, returns a type, and writes its qualifiers in order.
use velto::{velto_custom, VeltoCustom};

#[derive(VeltoCustom)]
#[repr(transparent)]
pub struct Name(str);

#[velto_custom]
fn with_body(x: &str) -> &Name {
    unimplemented!()
}

#[velto_custom]
fn no_return(x: &str);

#[velto_custom]
unsafe const fn out_of_order(x: &str) -> &Name;

fn main() {}
