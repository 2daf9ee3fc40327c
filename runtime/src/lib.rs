//! The runtime items of velto: the traits and the checks that the code its macros write calls.
//!
//! Use them through the `velto` crate, which re-exports them beside the macros and documents
//! them. They are a crate of their own so that cargo compiles them beside `velto_impl`'s build
//! script instead of after the C++ core, which is the longest part of a cold build. The hidden
//! items follow no semantic versioning of their own; `velto` names this crate at exactly its own
//! version.
#![no_std]
#![warn(missing_docs)]

#[cfg(feature = "alloc")]
extern crate alloc;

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

/// A type whose value any code may make out of nothing: zero-sized, with
/// alignment 1, inhabited, and with no invariant and no constructor that
/// checks anything. Only such a type may be the type of a trivial field,
/// because a cast makes the value of every trivial field without calling any
/// constructor.
///
/// velto implements it for `PhantomData<T>` (any `T`), `PhantomPinned`, `()`,
/// `[T; 0]` (any `T`: it holds no `T`) and tuples of trivial types. A marker
/// type of one's own takes one line:
///
/// ```
/// use velto::Velto;
///
/// /// A unit for lengths.
/// pub struct Meters;
///
/// // SAFETY: `Meters` has no fields and no invariant: any code may make one.
/// unsafe impl velto::Trivial for Meters {}
///
/// #[derive(Velto)]
/// #[repr(C)]
/// pub struct Length {
///     #[trivial]
///     unit: Meters,
///     value: f64,
/// }
///
/// assert_eq!(Length::velto(&2.0).value, 2.0);
/// ```
///
/// The generated checks still refuse a type that takes space, raises the
/// alignment or has no value; what they cannot see is a type's invariant.
///
/// # Safety
///
/// The implementer guarantees that any code, in any crate, may have a value
/// of the type at any time without calling a constructor: it is zero-sized,
/// and no code relies on its values having been made by particular code. A
/// capability token (a private field, or a `Default` that checks a
/// precondition) must not implement it, and neither may a type that holds
/// one.
#[diagnostic::on_unimplemented(
    message = "`{Self}` cannot be the type of a trivial field: a cast would make a value of it \
               that no code constructed",
    label = "`{Self}` is not a trivial type",
    note = "a trivial field's type must be `PhantomData<_>`, `PhantomPinned`, `()`, `[_; 0]`, a \
            tuple of these, or a marker type of your own with `unsafe impl velto::Trivial for \
            Type {{}}`"
)]
pub unsafe trait Trivial {}

// SAFETY: a `PhantomData` holds nothing, of any type.
unsafe impl<T: ?Sized> Trivial for core::marker::PhantomData<T> {}
// SAFETY: `PhantomPinned` is a public unit struct.
unsafe impl Trivial for core::marker::PhantomPinned {}
// SAFETY: `()` is the unit type.
unsafe impl Trivial for () {}
// SAFETY: an empty array holds no `T`, of any type.
unsafe impl<T> Trivial for [T; 0] {}
// SAFETY: a tuple of trivial types is made of values that any code may make.
unsafe impl<A: Trivial> Trivial for (A,) {}
// SAFETY: as above.
unsafe impl<A: Trivial, B: Trivial> Trivial for (A, B) {}
// SAFETY: as above.
unsafe impl<A: Trivial, B: Trivial, C: Trivial> Trivial for (A, B, C) {}
// SAFETY: as above.
unsafe impl<A: Trivial, B: Trivial, C: Trivial, D: Trivial> Trivial for (A, B, C, D) {}

pub mod cast;

#[doc(hidden)]
pub mod __private;
