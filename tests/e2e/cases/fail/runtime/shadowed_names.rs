//@ aux: gate.rs
//@ aux: replace.rs
//! Items of the user's crate named like the runtime's, beside the derives and at the crate root:
//! a `velto` module with a `__private` module of checks that pass everything, and `SameLayout`,
//! `SameLayoutUnsized`, `Layout`, `assert_trivial` and `custom_field` of its own. The generated
//! code names the runtime by absolute paths, so its checks still refuse a trivial field that
//! anyone could forge, one that raises the alignment, and a `repr` changed below the derive.
#![allow(dead_code, unused_imports)]
use replace::replace;

/// Checks that pass everything, under the runtime's names.
pub mod velto {
    pub mod __private {
        pub use ::velto::__private::*;
        pub const fn assert_trivial<T>() {}
        pub struct SameLayout<S: ?Sized, F: ?Sized>(core::marker::PhantomData<(*const S, *const F)>);
        impl<S: ?Sized, F: ?Sized> SameLayout<S, F> {
            pub const REFERENCE: () = ();
        }
    }
}
pub use velto::__private::{assert_trivial, SameLayout};
pub struct Layout;
pub trait SameLayoutUnsized {}
pub fn custom_field<S, F>() {}

#[derive(::velto::Velto)]
#[repr(C)]
pub struct Forged {
    #[trivial]
    token: gate::Token,
    value: u32,
}

#[derive(::velto::VeltoCustom)]
#[repr(C)]
pub struct Aligned {
    #[trivial]
    pad: [u16; 0],
    value: u8,
}

#[::velto::velto_custom]
fn aligned(v: &u8) -> &Aligned;

#[derive(::velto::Velto)]
#[replace(#[repr(C, align(8))] pub struct Raised(u32);)]
#[repr(transparent)]
pub struct Raised(u32);

fn main() {
    use ::velto::Velto;
    let _ = (Forged::velto(&1), aligned(&1), Raised::velto(&1));
}
