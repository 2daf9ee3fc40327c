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
//! ```toml
//! [dependencies]
//! velto = "0.1"
//! ```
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
//!
//! # Which structs, and trivial fields
//!
//! The struct must be `#[repr(transparent)]` or `#[repr(C)]` (with `packed`
//! allowed beside `C`) and have exactly one non-trivial field. A trivial field
//! is marked `#[trivial]` or, when no field is marked, has a marker type
//! (`PhantomData`, `PhantomPinned`, `()`); every trivial field must be
//! zero-sized with alignment 1, which the generated code has the compiler
//! check.
//!
//! ```
//! use core::marker::PhantomData;
//! use velto::Velto;
//!
//! /// A tag type of one's own is trivial once marked; `Default` lets any
//! /// code make one, as a cast does.
//! #[derive(Default)]
//! struct Meters;
//!
//! #[derive(Velto)]
//! #[repr(C)]
//! struct Length<'a> {
//!     #[trivial]
//!     unit: Meters,
//!     #[trivial]
//!     borrowed: PhantomData<&'a ()>,
//!     value: f64,
//! }
//!
//! let mut raw = 1.5;
//! Length::velto_mut(&mut raw).value *= 2.0;
//! assert_eq!(Length::velto(&raw).value, 3.0);
//! ```
//!
//! # What is refused, and when
//!
//! | Mistake | Reported by | Fires on |
//! | --- | --- | --- |
//! | no `#[repr(transparent)]` or `#[repr(C)]`, a refused `repr` item, an enum, a union, no field or two non-trivial fields | the derive itself | `cargo check` and `cargo build` |
//! | a cast function with a body, no result, or other than one `name: Type` argument | `#[velto_custom]` itself | `cargo check` and `cargo build` |
//! | a cast between kinds of references, from a value, to an `Option`, from the wrong field type, to a struct without `#[derive(VeltoCustom)]`, or that lengthens the borrow | the type checker, with velto's message at the declaration | `cargo check` and `cargo build` |
//! | a cast function outside the crate of its struct | the type checker | `cargo check` and `cargo build` |
//! | a trivial field that is not zero-sized with alignment 1 | constant evaluation of the generated checks (`E0080`) | `cargo build` (debug and release) and `cargo test`, once a cast of the struct is compiled; not `cargo check`, which generates no code |
//! | a struct whose size or alignment does not fit its field | a panic of the generated `velto`/`velto_mut` at run time | builds with debug assertions |
//!
//! # `no_std`
//!
//! The runtime crate is `#![no_std]` and needs no allocator; the generated
//! code names only `::velto` and `::core`.
//!
//! # Minimum Rust version
//!
//! Rust 1.79. The trivial-field checks are inline `const {}` blocks inside a
//! never-taken `if false` branch, and they guard the soundness of the casts:
//! they must be evaluated although that code never runs. 1.79 stabilised
//! inline `const` blocks, and the same release made the compiler evaluate the
//! constants of every function that a compiled function mentions, before
//! dead code is removed, in debug and release builds alike; before it, an
//! optimised build could drop such a check. The language reference still
//! leaves the evaluation of never-executed constants open, so velto's
//! end-to-end tests check it, in debug and release builds, on the toolchain
//! they run on. Older compilers have no inline `const` blocks, so the crate
//! does not build there rather than build without its checks. One error per
//! refused cast function needs Rust 1.85, which honours
//! `#[diagnostic::do_not_recommend]`; older compilers refuse the same casts
//! with longer messages.
//!
//! # Troubleshooting
//!
//! - `Velto trait requires #[repr(transparent)]`: add `#[repr(transparent)]`
//!   (or `#[repr(C)]`) to the struct; the message names `Velto` for both
//!   derives.
//! - ``a velto cast function cannot turn `&A` into `&B` ``: the argument must
//!   be a reference to the struct's one non-trivial field type, the result a
//!   reference of the same kind (`&` to `&`, `&mut` to `&mut`) to a struct
//!   with `#[derive(VeltoCustom)]`. When no such struct matches, the compiler
//!   adds its own `E0071` ("expected struct, variant or union type") at the
//!   same `;`; it goes away with the first error. If the struct's derive
//!   reported an error, fix that one first.
//! - `E0080` with `a trivial field must be zero-sized with alignment 1`
//!   during `cargo build`: a field marked `#[trivial]`, or of a type named
//!   `PhantomData`, `PhantomPinned` or `()`, takes space or raises the
//!   alignment; the type refused is named in the `assert_trivial::<T>` note.
//!   Make it the non-trivial field, or drop the mark.
//!
//! To see what the macros write, expand a crate with a nightly toolchain:
//! `cargo +nightly rustc -- -Zunpretty=expanded`.
#![no_std]
#![warn(missing_docs)]

/// Derives [`Velto`](trait@Velto) for a struct with one non-trivial field.
///
/// ```
/// use velto::Velto;
///
/// #[derive(Velto)]
/// #[repr(transparent)]
/// struct Bytes([u8]);
///
/// let bytes: &Bytes = Bytes::velto(b"abc");
/// assert_eq!(bytes.0.len(), 3);
/// ```
///
/// Refused: a struct without `#[repr(transparent)]` or `#[repr(C)]`,
///
/// ```compile_fail
/// #[derive(velto::Velto)]
/// struct Name(str);
/// ```
///
/// a struct with two non-trivial fields, or an enum,
///
/// ```compile_fail
/// #[derive(velto::Velto)]
/// #[repr(C)]
/// struct Pair(u8, u8);
/// ```
///
/// ```compile_fail
/// #[derive(velto::Velto)]
/// #[repr(transparent)]
/// enum Choice { One(u8) }
/// ```
///
/// and, when a cast is compiled, a trivial field that is not zero-sized with
/// alignment 1:
///
/// ```compile_fail,E0080
/// use velto::Velto;
///
/// #[derive(Velto)]
/// #[repr(C)]
/// struct Tagged {
///     #[trivial]
///     tag: u8,
///     value: u32,
/// }
///
/// let _ = Tagged::velto(&1);
/// ```
#[doc(inline)]
pub use velto_impl::Velto;

/// Derives what [`#[velto_custom]`](macro@velto_custom) needs to write cast
/// functions for the struct; no public trait or method of its own.
///
/// The struct is checked as for [`#[derive(Velto)]`](derive@Velto):
///
/// ```
/// #[derive(velto::VeltoCustom)]
/// #[repr(C)]
/// pub struct Tagged<T> {
///     #[trivial]
///     unit: (),
///     value: T,
/// }
///
/// impl<T> Tagged<T> {
///     #[velto::velto_custom]
///     pub fn new_mut(value: &mut T) -> &mut Tagged<T>;
/// }
///
/// let mut n = 1;
/// Tagged::new_mut(&mut n).value += 1;
/// assert_eq!(n, 2);
/// ```
///
/// ```compile_fail
/// #[derive(velto::VeltoCustom)]
/// pub struct Name(str);
/// ```
#[doc(inline)]
pub use velto_impl::VeltoCustom;

/// Completes a body-less function declaration into a cast from a reference
/// to a struct's field into a reference to the struct, which must derive
/// [`VeltoCustom`](derive@VeltoCustom) in the same crate.
///
/// Attributes, visibility, `const`, `unsafe`, generics, lifetimes and the
/// where clause are kept as written:
///
/// ```
/// use velto::{velto_custom, VeltoCustom};
///
/// #[derive(VeltoCustom)]
/// #[repr(transparent)]
/// pub struct Path(str);
///
/// impl Path {
///     /// Borrows `s` as a path.
///     #[velto_custom]
///     pub const fn new<'a>(s: &'a str) -> &'a Path;
///
///     #[velto_custom]
///     pub fn new_mut(s: &mut str) -> &mut Path;
/// }
///
/// assert_eq!(&Path::new("/tmp").0, "/tmp");
/// ```
///
/// Refused: a shared reference made mutable,
///
/// ```compile_fail,E0277
/// #[derive(velto::VeltoCustom)]
/// #[repr(transparent)]
/// pub struct Path(str);
///
/// #[velto::velto_custom]
/// fn cast(s: &str) -> &mut Path;
/// ```
///
/// an argument that is not the struct's field type,
///
/// ```compile_fail,E0277
/// #[derive(velto::VeltoCustom)]
/// #[repr(transparent)]
/// pub struct Id(u32);
///
/// #[velto::velto_custom]
/// fn cast(x: &i32) -> &Id;
/// ```
///
/// a longer borrow than the argument's,
///
/// ```compile_fail,E0521
/// #[derive(velto::VeltoCustom)]
/// #[repr(transparent)]
/// pub struct Path(str);
///
/// #[velto::velto_custom]
/// fn cast(s: &str) -> &'static Path;
/// ```
///
/// and a declaration with a body:
///
/// ```compile_fail
/// #[derive(velto::VeltoCustom)]
/// #[repr(transparent)]
/// pub struct Path(str);
///
/// #[velto::velto_custom]
/// fn cast(s: &str) -> &Path {
///     unimplemented!()
/// }
/// ```
#[doc(inline)]
pub use velto_impl::velto_custom;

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
