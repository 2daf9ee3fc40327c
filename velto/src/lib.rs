//! Zero-cost conversion of a reference to a value into a reference to a
//! wrapper struct around that value.
//!
//! A newtype such as `struct Name(str)` cannot be built from a `&str` in safe
//! Rust, although the two share one layout. `velto` closes that gap with three
//! macros:
//!
//! - [`#[derive(Velto)]`](derive@Velto) implements the [`Velto`](trait@Velto)
//!   trait, which turns `&Field` into `&Struct` and `&mut Field` into
//!   `&mut Struct`;
//! - [`#[derive(VeltoCustom)]`](derive@VeltoCustom) allows conversion
//!   functions for the struct, written with
//! - [`#[velto_custom]`](macro@velto_custom) on a body-less function
//!   declaration, which receives the body that performs the cast.
//!
//! The struct must be `#[repr(transparent)]` or `#[repr(C)]` and have exactly
//! one non-trivial field. A trivial field is marked `#[trivial]` or, when no
//! field is marked, has a marker type (`PhantomData`, `PhantomPinned`, `()`);
//! every trivial field must be zero-sized with alignment 1, which the generated
//! code has the compiler check.
//!
//! ```
//! use velto::Velto;
//!
//! #[derive(Velto)]
//! #[repr(transparent)]
//! struct Name(str);
//!
//! let name = Name::velto("ferris");
//! assert_eq!(&name.0, "ferris");
//! ```
//!
//! A cast function keeps the signature the user chooses:
//!
//! ```
//! #[derive(velto::VeltoCustom)]
//! #[repr(transparent)]
//! pub struct Name(str);
//!
//! impl Name {
//!     #[velto::velto_custom]
//!     pub const fn new(s: &str) -> &Name;
//! }
//!
//! const FERRIS: &Name = Name::new("ferris");
//! assert_eq!(&FERRIS.0, "ferris");
//! ```
#![no_std]
#![warn(missing_docs)]

pub use velto_impl::{velto_custom, Velto, VeltoCustom};

/// Reinterprets a reference to a struct's only non-trivial field as a
/// reference to the struct.
///
/// Implemented by `#[derive(Velto)]`, whose generated functions are plain
/// pointer casts guarded by compile-time checks of the struct's layout. A
/// hand-written implementation is equally possible: the trait is safe to
/// implement, so any unsafe code in it is the implementer's to justify.
///
/// ```
/// use velto::Velto;
///
/// #[repr(transparent)]
/// struct Meters(f64);
///
/// impl Velto for Meters {
///     type From = f64;
///
///     fn velto(from: &f64) -> &Meters {
///         // SAFETY: `Meters` is a transparent wrapper of `f64`.
///         unsafe { &*(from as *const f64 as *const Meters) }
///     }
///
///     fn velto_mut(from: &mut f64) -> &mut Meters {
///         // SAFETY: as above.
///         unsafe { &mut *(from as *mut f64 as *mut Meters) }
///     }
/// }
///
/// let mut raw = 2.5;
/// Meters::velto_mut(&mut raw).0 *= 2.0;
/// assert_eq!(Meters::velto(&raw).0, 5.0);
/// ```
#[diagnostic::on_unimplemented(
    message = "`{Self}` cannot be made from a reference to its field",
    label = "`{Self}` does not implement `Velto`",
    note = "add `#[derive(velto::Velto)]` with `#[repr(transparent)]` or `#[repr(C)]` to the struct"
)]
pub trait Velto {
    /// The type of the struct's only non-trivial field; may be unsized, as in
    /// `struct Name(str)`.
    type From: ?Sized;

    /// Turns a shared reference to the field's value into a shared reference
    /// to the struct, at the same address and with the same lifetime.
    fn velto(_from: &Self::From) -> &Self;

    /// Turns a mutable reference to the field's value into a mutable
    /// reference to the struct, at the same address and with the same
    /// lifetime.
    fn velto_mut(_from: &mut Self::From) -> &mut Self;
}

#[doc(hidden)]
pub mod __private;
