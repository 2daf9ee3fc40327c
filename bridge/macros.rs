//! The procedural macros of velto: use them through the `velto` crate, which re-exports them with
//! their documentation.
//!
//! This crate declares the macros and links the C++ core that its build script compiles; the
//! token bridge (crate `velto_bridge`) converts the compiler's streams for the core and back.

extern crate proc_macro;

use proc_macro::TokenStream;
use velto_bridge::{expand, Core, Entry, RawOutput, RawStream};

extern "C" {
    fn velto_derive_velto(item: *const RawStream) -> *mut RawOutput;
    fn velto_derive_velto_custom(item: *const RawStream) -> *mut RawOutput;
    fn velto_velto_custom(args: *const RawStream, item: *const RawStream) -> *mut RawOutput;
    fn velto_output_view(output: *const RawOutput) -> RawStream;
    fn velto_output_free(output: *mut RawOutput);
}

// SAFETY: these are the core's functions of those names, linked from its archive.
static CORE: Core = unsafe {
    Core::new(
        velto_derive_velto,
        velto_derive_velto_custom,
        velto_velto_custom,
        velto_output_view,
        velto_output_free,
    )
};

// `#[derive(Velto)]`: `::velto::Velto` for a struct with one non-trivial field. No doc comment
// here or on the two macros below: `velto` re-exports them with their documentation,
// which rustdoc would end with this crate's own.
#[proc_macro_derive(Velto, attributes(trivial, velto))]
pub fn derive_velto(item: TokenStream) -> TokenStream {
    expand(&CORE, Entry::DeriveVelto, None, item)
}

// `#[derive(VeltoCustom)]`: the hidden implementation behind `#[velto_custom]`.
#[proc_macro_derive(VeltoCustom, attributes(trivial, velto))]
pub fn derive_velto_custom(item: TokenStream) -> TokenStream {
    expand(&CORE, Entry::DeriveVeltoCustom, None, item)
}

// `#[velto_custom]`: a body-less declaration completed into a checked cast function.
#[proc_macro_attribute]
pub fn velto_custom(args: TokenStream, item: TokenStream) -> TokenStream {
    expand(&CORE, Entry::VeltoCustom, Some(args), item)
}
