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
//! # `#![forbid(unsafe_code)]`
//!
//! A crate under `#![forbid(unsafe_code)]` or `#![deny(unsafe_code)]` (or
//! `unsafe_code = "forbid"` in the `[lints.rust]` table of its `Cargo.toml`)
//! uses both derives and every cast function. The macros write `unsafe` blocks
//! and `unsafe impl`s, but with the span of the macro's call site, and the
//! compiler does not report `unsafe_code` in code that a procedural macro
//! wrote. The lint still sees every `unsafe` that the crate writes itself,
//! inside the macros' input too:
//!
//! - `unsafe impl velto::Trivial for Meters {}` is refused ("implementation
//!   of an `unsafe` trait"); under the lint, write the trivial field as
//!   `PhantomData<Meters>` instead;
//! - a cast function declared `unsafe fn` is refused ("declaration of an
//!   `unsafe` function", or "implementation of an `unsafe` method" in an
//!   `impl`); a cast function needs no `unsafe` of its own.
//!
//! ```
//! #![forbid(unsafe_code)]
//! use core::marker::PhantomData;
//! use velto::{velto_custom, Velto, VeltoCustom};
//!
//! pub struct Meters;
//!
//! #[derive(Velto)]
//! #[repr(C)]
//! pub struct Length {
//!     unit: PhantomData<Meters>,
//!     value: f64,
//! }
//!
//! #[derive(VeltoCustom)]
//! #[repr(transparent)]
//! pub struct Name(str);
//!
//! impl Name {
//!     #[velto_custom]
//!     fn boxed_unchecked(s: Box<str>) -> Box<Name>;
//! }
//!
//! assert_eq!(Length::velto(&2.5).value, 2.5);
//! assert_eq!(&Name::boxed_unchecked("ferris".into()).0, "ferris");
//! ```
//!
//! The lint is not what keeps the casts sound: velto's checks are the same
//! with it or without it.
//!
//! # Which derive to pick
//!
//! The choice is about invariants: may every value of the field also be a
//! value of the newtype?
//!
//! - `#[derive(Velto)]` is for a type **without an invariant**. It implements
//!   the public trait [`Velto`](trait@Velto), so every crate can cast: any
//!   `&str` becomes a `&Text` with `Text::velto`.
//! - `#[derive(VeltoCustom)]` is for a **validated type**. It adds no public
//!   trait or method; the casts are the `#[velto_custom]` functions of the
//!   crate that defines the struct, and only that crate can write them. Keep
//!   the cast private behind a public constructor that checks its argument,
//!   and no other crate can make a value that the check did not see:
//!
//! ```
//! use velto::{velto_custom, VeltoCustom};
//!
//! /// A non-empty identifier of ASCII letters, digits and `_`.
//! #[derive(VeltoCustom, Debug)]
//! #[repr(transparent)]
//! pub struct Name(str);
//!
//! /// Why a string is not a [`Name`].
//! #[derive(Debug, PartialEq)]
//! pub enum Error {
//!     Empty,
//!     Refused(char),
//! }
//!
//! impl Name {
//!     // Private: `new` is the one way to a `&Name`.
//!     #[velto_custom]
//!     const fn new_unchecked(s: &str) -> &Name;
//!
//!     /// The name `s`, if it is one.
//!     pub fn new(s: &str) -> Result<&Name, Error> {
//!         if let Some(c) = s.chars().find(|c| !c.is_ascii_alphanumeric() && *c != '_') {
//!             return Err(Error::Refused(c));
//!         }
//!         if s.is_empty() {
//!             return Err(Error::Empty);
//!         }
//!         Ok(Name::new_unchecked(s))
//!     }
//!
//!     pub fn as_str(&self) -> &str {
//!         &self.0
//!     }
//! }
//!
//! // A `const fn` cast serves constants, where the value is known good.
//! const ROOT: &Name = Name::new_unchecked("root");
//!
//! assert_eq!(Name::new("ferris").unwrap().as_str(), "ferris");
//! assert_eq!(Name::new("").unwrap_err(), Error::Empty);
//! assert_eq!(Name::new("a b").unwrap_err(), Error::Refused(' '));
//! assert_eq!(ROOT.as_str(), "root");
//! ```
//!
//! A cast from another crate does not compile (`E0639`, see
//! [Troubleshooting](#troubleshooting)).
//!
//! # The boundary is the crate, not the module
//!
//! Only the crate that defines a `VeltoCustom` struct can write a cast
//! function to it, but it can do so anywhere: a cast function does not need
//! the struct's fields to be visible where it is written. In a sibling module,
//! where plain Rust refuses `Even(3)` because the field is private to `even`,
//! a cast to `Even` compiles:
//!
//! ```
//! mod even {
//!     use velto::{velto_custom, VeltoCustom};
//!
//!     /// An even number.
//!     #[derive(VeltoCustom, Debug)]
//!     #[repr(transparent)]
//!     pub struct Even(u32);
//!
//!     impl Even {
//!         // Private to `even`: only `new` calls it.
//!         #[velto_custom]
//!         fn new_unchecked(n: &u32) -> &Even;
//!
//!         pub fn new(n: &u32) -> Option<&Even> {
//!             (*n & 1 == 0).then(|| Even::new_unchecked(n))
//!         }
//!
//!         pub fn get(&self) -> u32 {
//!             self.0
//!         }
//!     }
//! }
//!
//! mod elsewhere {
//!     use crate::even::Even;
//!
//!     // `Even(3)` is refused here (E0423), but this compiles.
//!     #[velto::velto_custom]
//!     pub fn odd(n: &u32) -> &Even;
//! }
//!
//! fn main() {
//!     assert!(even::Even::new(&3).is_none());
//!     assert_eq!(elsewhere::odd(&3).get(), 3); // an odd `Even`
//! }
//! ```
//!
//! So the invariant holds if every cast function of the crate keeps it. To
//! keep that to one place, declare the cast functions in the struct's own
//! module, private (no `pub`, `pub(crate)` or `pub(super)`), and call them
//! only from the checked constructor: the rest of the crate then reaches a
//! value only through the check. A private item is visible to its module's
//! child modules too, so those are as trusted as the module itself. Any other
//! cast function of the crate is one more `#[velto_custom]` declaration, easy
//! to find.
//!
//! Outside `even`, plain Rust refuses both the value and the private cast:
//!
//! ```compile_fail,E0423
//! # mod even {
//! #     #[derive(velto::VeltoCustom)]
//! #     #[repr(transparent)]
//! #     pub struct Even(u32);
//! # }
//! mod elsewhere {
//!     pub fn odd() -> crate::even::Even {
//!         crate::even::Even(3)
//!     }
//! }
//! # fn main() {}
//! ```
//!
//! ```compile_fail,E0624
//! # mod even {
//! #     #[derive(velto::VeltoCustom)]
//! #     #[repr(transparent)]
//! #     pub struct Even(u32);
//! #
//! #     impl Even {
//! #         #[velto::velto_custom]
//! #         fn new_unchecked(n: &u32) -> &Even;
//! #     }
//! # }
//! mod elsewhere {
//!     pub fn odd(n: &u32) -> &crate::even::Even {
//!         crate::even::Even::new_unchecked(n)
//!     }
//! }
//! # fn main() {}
//! ```
//!
//! # Through another crate: the crate path
//!
//! Generated code names the runtime crate as `::velto`. A crate that reaches
//! it otherwise, through a framework that re-exports it (`pub use velto;`) or
//! as a renamed dependency (`vt = { package = "velto", ... }`), gives the path
//! with `#[velto(crate = "...")]` beside either derive and
//! `#[velto_custom(crate = "...")]`:
//!
//! ```
//! # mod framework { pub mod velto { pub use ::velto::*; } }
//! use framework::velto::{velto_custom, Velto, VeltoCustom};
//!
//! #[derive(Velto)]
//! #[velto(crate = "framework::velto")]
//! #[repr(transparent)]
//! pub struct Text(str);
//!
//! #[derive(VeltoCustom)]
//! #[velto(crate = "framework::velto")]
//! #[repr(transparent)]
//! pub struct Name(str);
//!
//! impl Name {
//!     #[velto_custom(crate = "framework::velto")]
//!     fn new_unchecked(s: &str) -> &Name;
//! }
//! # assert_eq!(&Text::velto("t").0, "t");
//! # assert_eq!(&Name::new_unchecked("n").0, "n");
//! ```
//!
//! The value may also be written as a path, which lets a `macro_rules!`
//! macro of the framework pass `crate = $crate::velto`, so that its users
//! need not name the path at all. Without the attribute the generated code is
//! the same as ever.
//!
//! # The owned counterpart: `Box<Username>`
//!
//! The owned form of a borrowed newtype is a `Box` of it, as `Box<str>` is
//! the owned `str`. A cast function from `Box<str>` (an owned cast, in the
//! default feature `alloc`) puts it behind the same check as the borrowed one.
//! The standard library already implements `Deref` and `Borrow` of
//! `Box<Username>` to `Username`, and its `Debug`, `Eq`, `Hash` and `Ord` as
//! those of `Username`, so a `HashMap<Box<Username>, V>` is looked up with a
//! `&Username`. The rest is yours to write, a few lines each (`Box<Username>`
//! counts as a type of your crate for these impls):
//!
//! - `ToOwned`, with `type Owned = Box<Username>`: it copies a name that was
//!   checked when it was made, and casts the copy unchecked. `Cow<Username>`
//!   needs it.
//! - `Clone` of `Box<Username>`, which does not come from `ToOwned`: the
//!   standard library clones a `Box<T>` only for a sized `T`, `str` and
//!   slices.
//! - `TryFrom<String>` and `FromStr`, through the checked constructor.
//! - `Deref<Target = str>`, `AsRef<str>` and `Display` of `Username`, for the
//!   string's methods and for formatting.
//!
//! ```
//! use std::collections::HashMap;
//! use std::fmt;
//! use std::ops::Deref;
//! use std::str::FromStr;
//! use velto::{velto_custom, VeltoCustom};
//!
//! /// A user name: 1 to 32 ASCII lowercase letters and digits.
//! #[derive(VeltoCustom, Debug, PartialEq, Eq, Hash, PartialOrd, Ord)]
//! #[repr(transparent)]
//! pub struct Username(str);
//!
//! /// Why a string is not a [`Username`].
//! #[derive(Debug, PartialEq)]
//! pub struct InvalidUsername;
//!
//! impl Username {
//!     #[velto_custom]
//!     fn new_unchecked(s: &str) -> &Username;
//!     #[velto_custom]
//!     fn boxed_unchecked(b: Box<str>) -> Box<Username>;
//!
//!     fn check(s: &str) -> Result<(), InvalidUsername> {
//!         let valid = (1..=32).contains(&s.len())
//!             && s.bytes().all(|b| b.is_ascii_lowercase() || b.is_ascii_digit());
//!         if valid { Ok(()) } else { Err(InvalidUsername) }
//!     }
//!
//!     pub fn new(s: &str) -> Result<&Username, InvalidUsername> {
//!         Username::check(s)?;
//!         Ok(Username::new_unchecked(s))
//!     }
//!
//!     /// The owned name, in the allocation of `b`.
//!     pub fn from_boxed(b: Box<str>) -> Result<Box<Username>, InvalidUsername> {
//!         Username::check(&b)?;
//!         Ok(Username::boxed_unchecked(b))
//!     }
//! }
//!
//! impl ToOwned for Username {
//!     type Owned = Box<Username>;
//!     fn to_owned(&self) -> Box<Username> {
//!         Username::boxed_unchecked(Box::from(&self.0))
//!     }
//! }
//!
//! impl Clone for Box<Username> {
//!     fn clone(&self) -> Self {
//!         (**self).to_owned()
//!     }
//! }
//!
//! impl TryFrom<String> for Box<Username> {
//!     type Error = InvalidUsername;
//!     fn try_from(s: String) -> Result<Self, InvalidUsername> {
//!         Username::from_boxed(s.into_boxed_str())
//!     }
//! }
//!
//! impl FromStr for Box<Username> {
//!     type Err = InvalidUsername;
//!     fn from_str(s: &str) -> Result<Self, InvalidUsername> {
//!         Username::new(s).map(Username::to_owned)
//!     }
//! }
//!
//! impl Deref for Username {
//!     type Target = str;
//!     fn deref(&self) -> &str {
//!         &self.0
//!     }
//! }
//!
//! impl AsRef<str> for Username {
//!     fn as_ref(&self) -> &str {
//!         self
//!     }
//! }
//!
//! impl fmt::Display for Username {
//!     fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
//!         f.write_str(self)
//!     }
//! }
//!
//! fn main() {
//!     let ferris: Box<Username> = "ferris".parse().unwrap();
//!     let mut logins = HashMap::new();
//!     logins.insert(ferris.clone(), 1);
//!
//!     // Looked up with a borrowed name, without allocating.
//!     let key: &Username = Username::new("ferris").unwrap();
//!     *logins.get_mut(key).unwrap() += 1;
//!     assert_eq!(logins[key], 2);
//!
//!     assert_eq!(format!("{ferris}: {} bytes", ferris.len()), "ferris: 6 bytes");
//!     assert_eq!(Box::<Username>::try_from(String::from("Ferris")), Err(InvalidUsername));
//! }
//! ```
//!
//! An `Rc<Username>` or `Arc<Username>` is made the same way, from an
//! `Rc<str>` or `Arc<str>`.
//!
//! # Which structs, and trivial fields
//!
//! The struct must be `#[repr(transparent)]` or `#[repr(C)]` (with `packed`
//! allowed beside `C`) and have exactly one non-trivial field. A trivial field
//! is marked `#[trivial]` or, when no field is marked, has a marker type
//! (`PhantomData`, `PhantomPinned`, `()`). A cast makes the value of every
//! trivial field out of no bytes and without calling a constructor, so a
//! trivial field's type must be
//!
//! - zero-sized with alignment 1, so that the struct is laid out like its
//!   one real field;
//! - inhabited: a type without values (`Infallible`, an empty enum) would
//!   make the struct a value that cannot exist;
//! - one that any code may create, out of nothing and without running any
//!   code of its own: a type that implements [`Trivial`]. A zero-sized
//!   token that only its own crate hands out (a capability) is refused, and
//!   so is one whose `Default` checks a precondition, since a cast would not
//!   call it. velto implements [`Trivial`] for `PhantomData<T>`,
//!   `PhantomPinned`, `()`, `[T; 0]` and tuples of them; a marker type of
//!   one's own takes one line, `unsafe impl velto::Trivial for Meters {}`.
//!
//! The generated code has the compiler check all three.
//!
//! ```
//! use core::marker::PhantomData;
//! use velto::Velto;
//!
//! /// A tag type of one's own is trivial once marked.
//! struct Meters;
//!
//! // SAFETY: `Meters` has no fields and no invariant: any code may make one.
//! unsafe impl velto::Trivial for Meters {}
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
//! # Deserializing through the checked constructor
//!
//! A deserializer does not cast: it makes a value through the impls that you
//! write, so each of them goes through the checked constructor and no
//! deserialized name escapes the check. A struct of your own can hold the
//! owned name or borrow it from the input; with the usual serialization
//! library's derive:
//!
//! ```text
//! #[derive(Deserialize)]
//! struct Account<'a> {
//!     owner: Box<Username>,
//!     #[serde(borrow)]
//!     alias: &'a Username,
//! }
//! ```
//!
//! The owned name deserializes as a `String` and converts with the
//! `TryFrom<String>` of
//! [the owned counterpart](#the-owned-counterpart-boxusername).
//! `Box<Username>` is not a type to put a derive on, so it takes the impl
//! by hand:
//!
//! ```text
//! impl<'de> Deserialize<'de> for Box<Username> {
//!     fn deserialize<D: Deserializer<'de>>(d: D) -> Result<Self, D::Error> {
//!         let s = String::deserialize(d)?;
//!         Box::<Username>::try_from(s).map_err(de::Error::custom)
//!     }
//! }
//! ```
//!
//! A validated sized type, such as `struct Even(u32)`, says the same with a
//! container attribute beside its derive, `#[serde(try_from = "u32")]`, and a
//! `TryFrom<u32>` through its checked constructor: without the attribute, the
//! derive builds the struct from its field and skips the check.
//!
//! The borrowed name takes a visitor whose `visit_borrowed_str` converts the
//! `&'de str` with a `TryFrom<&str>` of `&Username`:
//!
//! ```text
//! impl<'de: 'a, 'a> Deserialize<'de> for &'a Username {
//!     fn deserialize<D: Deserializer<'de>>(d: D) -> Result<Self, D::Error> {
//!         struct Borrowed;
//!         impl<'de> de::Visitor<'de> for Borrowed {
//!             type Value = &'de Username;
//!             fn expecting(&self, f: &mut fmt::Formatter) -> fmt::Result {
//!                 f.write_str("a user name")
//!             }
//!             fn visit_borrowed_str<E: de::Error>(self, s: &'de str) -> Result<Self::Value, E> {
//!                 <&Username>::try_from(s).map_err(E::custom)
//!             }
//!         }
//!         d.deserialize_str(Borrowed)
//!     }
//! }
//! ```
//!
//! A string that the input holds escaped (`"\u0066erris"` in JSON) cannot be
//! lent, and the visitor then refuses it; deserialize the owned name where
//! that can happen. Both impls need `Display` of the error for
//! `Error::custom`. That part is plain Rust:
//!
//! ```
//! use std::fmt;
//! # use velto::{velto_custom, VeltoCustom};
//! #
//! # #[derive(VeltoCustom, Debug)]
//! # #[repr(transparent)]
//! # pub struct Username(str);
//! #
//! # #[derive(Debug, PartialEq)]
//! # pub struct InvalidUsername;
//! #
//! # impl Username {
//! #     #[velto_custom]
//! #     fn new_unchecked(s: &str) -> &Username;
//! #
//! #     pub fn new(s: &str) -> Result<&Username, InvalidUsername> {
//! #         let valid = (1..=32).contains(&s.len())
//! #             && s.bytes().all(|b| b.is_ascii_lowercase() || b.is_ascii_digit());
//! #         if valid { Ok(Username::new_unchecked(s)) } else { Err(InvalidUsername) }
//! #     }
//! # }
//!
//! impl<'a> TryFrom<&'a str> for &'a Username {
//!     type Error = InvalidUsername;
//!     fn try_from(s: &'a str) -> Result<Self, InvalidUsername> {
//!         Username::new(s)
//!     }
//! }
//!
//! impl fmt::Display for InvalidUsername {
//!     fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
//!         f.write_str("a user name is 1 to 32 ASCII lowercase letters and digits")
//!     }
//! }
//!
//! impl std::error::Error for InvalidUsername {}
//!
//! let input = String::from("ferris");
//! let alias: &Username = input.as_str().try_into().unwrap();
//! assert_eq!(&alias.0, "ferris");
//! assert!(<&Username>::try_from("Ferris").unwrap_err().to_string().contains("lowercase"));
//! ```
//!
//! # Casts accepted
//!
//! A cast function takes one pointer to the struct's field type `F` and
//! returns the same kind of pointer to the struct `T`, which derives
//! `VeltoCustom` in the crate that writes the function. Each pair, the
//! condition that makes it sound, and what enforces that condition:
//!
//! | Pair | Sound because | Checked by |
//! | --- | --- | --- |
//! | `&F` to `&T`, `&mut F` to `&mut T` (also `F` unsized: `str`, `[E]`, `dyn Trait`) | `T` is laid out as `F` (one field of type `F`, trivial fields zero-sized with alignment 1 and free to make); the result borrows no longer than the argument | the derive (representation, fields), the trivial-field constant, the borrow checker (`SameKind`), and a measurement of both pointees on every cast |
//! | `&[F]` to `&[T]`, `&mut [F]` to `&mut [T]`, `&[F; N]` to `&[T; N]` and `&mut` | as above, and `T` has `F`'s size and no greater alignment, so every element stays in place | the same, and a compile-time element check |
//! | `Box`, `Rc`, `Arc` of `F` to the same of `T`, for every `F` a reference cast takes: sized, `str`, `[E]`, `dyn Trait` (`Box<dyn Speak + Send + 'a>`, its auto traits and lifetime bound written as in the field), a struct of one's own (`Box<Name>` to `Box<Username>`) | the allocation, made for `F`, is freed as one for `T`: the same size *and* alignment (no `packed`); `T`'s pointer keeps `F`'s metadata, so a `dyn` field keeps its vtable and a counted pointer its strong and weak counts; converted through `into_raw` and `from_raw` | the derive and the trivial-field constant as above, the type checker (the field type, auto traits and lifetimes included, must be the struct's), the borrow checker, the derive's layout constant for a sized struct (when the cast is compiled), and a measurement of both pointees before the cast, which panics, dropping the argument, when they differ |
//! | `Box`, `Rc`, `Arc` of `[F]` to the same of `[T]`, and `Vec<F>` to `Vec<T>` | as above, per element; a `Vec` keeps its length and capacity (`from_raw_parts`) | a compile-time element check |
//! | `Option` of any pair above | `None` stays `None`, `Some` is cast as its pointer | as for the pointer |
//!
//! A shared owner (`Rc`, `Arc`) keeps one allocation for every clone: an
//! `Rc<Name>` made from an `Rc<str>` shares its value with the clones of the
//! `Rc<str>` still around. For a field type with interior mutability those
//! clones can still change the value after the check, as with `&RefCell<_>`;
//! a checked constructor should take the pointer by value and be the last to
//! hold it, or check a type without interior mutability.
//!
//! Casts of `Box`, `Rc`, `Arc` and `Vec` need the default feature `alloc`;
//! with `default-features = false` the crate needs no allocator. The
//! direction is always field to struct: a cast back (`&[UserId]` to
//! `&[u32]`) would need a second relation, `&T` to `&F` beside `&F` to `&T`,
//! that the compiler cannot keep apart from the first: to its coherence
//! check, `A: VeltoCustom<B>` and `B: VeltoCustom<A>` may both hold.
//!
//! A declaration whose argument type is written `&...` or `&mut ...` gets a
//! body that reborrows the argument, so any lifetime works, and it may be a
//! `const fn`. Any other argument type (an owned pointer, an `Option`, a
//! parenthesized reference or a type alias) is taken by value; owned pointers
//! cannot be converted in a constant, so such a `const fn` is refused by the
//! compiler (`E0015`).
//!
//! ```
//! use std::rc::Rc;
//! use velto::{velto_custom, VeltoCustom};
//!
//! /// A name: non-empty, checked once, then shared.
//! #[derive(VeltoCustom)]
//! #[repr(transparent)]
//! pub struct Name(str);
//!
//! impl Name {
//!     #[velto_custom]
//!     fn from_str_unchecked(s: &str) -> &Name;
//!     #[velto_custom]
//!     fn from_rc_unchecked(s: Rc<str>) -> Rc<Name>;
//!
//!     pub fn new(s: &str) -> Option<&Name> {
//!         (!s.is_empty()).then(|| Name::from_str_unchecked(s))
//!     }
//!
//!     pub fn interned(s: Rc<str>) -> Option<Rc<Name>> {
//!         (!s.is_empty()).then(|| Name::from_rc_unchecked(s))
//!     }
//! }
//!
//! #[derive(VeltoCustom)]
//! #[repr(transparent)]
//! pub struct Celsius(f64);
//!
//! #[velto_custom]
//! fn readings(values: &[f64]) -> &[Celsius];
//!
//! /// A plugin, boxed as any other: the struct keeps the trait's vtable.
//! pub trait Plugin {
//!     fn name(&self) -> &str;
//! }
//!
//! #[derive(VeltoCustom)]
//! #[repr(transparent)]
//! pub struct Loaded(dyn Plugin + Send);
//!
//! #[velto_custom]
//! fn loaded(p: Box<dyn Plugin + Send>) -> Box<Loaded>;
//!
//! struct Hello;
//! impl Plugin for Hello {
//!     fn name(&self) -> &str {
//!         "hello"
//!     }
//! }
//!
//! assert!(Name::new("").is_none());
//! let name = Name::interned(Rc::from("ferris")).unwrap();
//! assert_eq!(&name.0, "ferris");
//! assert_eq!(readings(&[21.5, 22.0])[1].0, 22.0);
//! assert_eq!(loaded(Box::new(Hello)).0.name(), "hello");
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
//! | a trivial field whose type does not implement [`Trivial`] | the type checker, at the field's type (`E0277`) | `cargo check` and `cargo build` |
//! | a trivial field that is not zero-sized with alignment 1, or of a type without values | constant evaluation of the generated checks (`E0080`, at the derive) | `VeltoCustom` on a struct without generic parameters: `cargo check` and `cargo build`; otherwise `cargo build` (debug and release) and `cargo test`, once a cast of the struct is compiled, and wherever a `const fn` cast is evaluated (a `static` or `const` initializer, so `cargo check` too) |
//! | a field that an attribute macro below the derive added, removed, renamed, reordered or retyped after the derive read the struct | the type checker, at the derive: `E0308` (a type), `E0023`, `E0026`, `E0027` or "pattern requires `..` due to inaccessible fields" (the fields), "lifetime may not live long enough" (a lifetime only) | `cargo check` and `cargo build` |
//! | a sized struct whose size or alignment does not fit its field (a trivial field that takes space, a `repr(align)` or another `repr` that an attribute macro wrote after the derive) | constant evaluation of the generated checks (`E0080`, at the derive) | `VeltoCustom`: `cargo check` for a struct without generic parameters, otherwise once a cast is compiled; `Velto`: `cargo build` (debug and release), once a cast is compiled |
//! | the same for a struct whose size is not known where its impl is written (an unsized field, or a struct generic over a `?Sized` field type), for a cast function | the cast function itself, before it returns | at run time in every profile, as a panic; a `const fn` cast evaluated at compile time stops the build (`E0080`) |
//! | a derive input that uses the name `VeltoCurrentCrate` (`VeltoCustom` only) | the derive itself, at the name | `cargo check` and `cargo build` |
//! | pointers of two families (`Box` to `Rc`, `&` to `Box`), `&` made `&mut` inside a slice or an `Option`, a longer borrow inside an `Option` | the type checker or the borrow checker, with velto's message at the declaration | `cargo check` and `cargo build` |
//! | an owned cast (`Box`, `Rc`, `Arc`, `Vec`) to a `packed` struct, or elements of another size | constant evaluation of the cast (`E0080`) for `Vec`, element-wise `Box`, `Rc`, `Arc` of `[F]`, and a pointer to a sized struct's field (`Box<u32>` to `Box<Packed>`); a panic of the cast where the layout is only known on the value (`Box<str>`, `Box<dyn Trait>`, a struct generic over a `?Sized` field type) | `cargo build`, once the cast is compiled; the panic at run time, before the pointer is converted |
//! | a `dyn Trait` field with other auto traits (`Box<dyn Speak>` to a struct over `dyn Speak + Send`), or a longer lifetime bound (`Box<dyn Speak + 'a>` to `Box<Obj<'static>>`) | the type checker with velto's message, or for the lifetime the borrow checker, at the declaration | `cargo check` and `cargo build` |
//! | an owned cast without the `alloc` feature | the type checker, naming the feature | `cargo check` and `cargo build` |
//!
//! # Limits
//!
//! The checks trust three things that a macro cannot see:
//!
//! - **Attribute macros that run after the derive.** A derive reads the
//!   struct as it stands when the derive runs; an attribute written below
//!   `#[derive(...)]` may still change it. Both derives therefore write a
//!   closure that is only type-checked, never called, which names every
//!   field in a pattern without `..` and compares the type of each field
//!   with the one the derive read, exactly (through `&mut *mut T`, which
//!   neither coerces nor lets a lifetime differ). A field added, removed,
//!   renamed, reordered or retyped gives the compiler's own error at the
//!   derive (the table above): the struct the compiler checks is not the one
//!   the derive read, so move the attribute macro above `#[derive(...)]`.
//!   What that cannot see is a `repr` changed below the derive:
//!   - a sized struct is refused at compile time (`E0080`);
//!   - a struct whose size is not known where its impl is written (an
//!     unsized field, or a struct generic over a `?Sized` field type) is
//!     measured on every cast by a cast function, which panics before it
//!     returns; for the unsized pointee, stable Rust measures only through
//!     a reference, which in that refused case claims more bytes than the
//!     argument points at until the panic (it is never read);
//!   - the `Velto` impl of such a struct is not checked at all, in any
//!     profile: its debug-build check compares only sizes known where the
//!     impl is written, since a safe function cannot measure an unsized
//!     struct from a reference to its field without trusting that the two
//!     pointers' metadata agree. An attribute macro that raises the
//!     alignment of `#[derive(Velto)] struct Name(str)` below the derive
//!     makes `Name::velto` return a misaligned reference.
//!
//!   A trivial field's type is compared inside a function body, where a
//!   trait object's lifetime left to its default is inferred: a trivial
//!   `PhantomData<Box<dyn Trait>>` retyped to
//!   `PhantomData<Box<dyn Trait + 'a>>` is not refused. That is harmless:
//!   its layout does not depend on lifetimes, and the field's type as it
//!   stands, lifetimes included, must be [`Trivial`] and is the type the
//!   layout checks are made on (also where a type macro expands to another
//!   type each time it is written). The field cast from is compared with the
//!   type that the trait impl names, so its lifetimes are exact.
//! - **`::velto` names this crate.** Generated code names velto by the
//!   absolute path `::velto` in the crate where it is expanded. A crate that
//!   gives itself or a module of its own that name (`extern crate self as
//!   velto;`, or a root `mod velto` in edition 2015) can stand its own items
//!   in for velto's checks, and the generated `unsafe` blocks then run
//!   unchecked in that crate; `#![forbid(unsafe_code)]` does not flag them.
//!   Such a crate is writing its own `unsafe` code in effect.
//!   A path given with `crate = ...` is trusted the same way: it must name
//!   velto.
//! - **A type is the same each time it is written.** A cast function's
//!   argument and result types are written several times in its body. A
//!   type macro whose expansion differs from one invocation to the next
//!   could show the crate check another struct than the cast; the argument
//!   and result of the cast itself are pinned by the signature.
//!
//! # `no_std`
//!
//! The runtime crate is `#![no_std]`; with `default-features = false` it
//! needs no allocator either (its `alloc` feature brings the casts of `Box`,
//! `Rc`, `Arc` and `Vec`). The generated code names only `::velto` and
//! `::core`.
//!
//! # In an IDE
//!
//! The macros run in the IDE's macro host like any other procedural macro:
//! there is nothing to configure. The repository tests this with the
//! toolchain's proc-macro server, the process in which rust-analyzer expands
//! macros: it must expand each of the three macros to exactly the tokens of
//! the compiler's own expansion. For velto's own developers only: the server
//! keeps the macro library it loaded, so after a change to velto's C++ core,
//! restart it (in rust-analyzer, "Restart server"). The IDE builds the
//! macros through cargo, as a build does, so it needs the C++20 compiler of
//! [Minimum Rust version](#minimum-rust-version) too.
//!
//! # Minimum Rust version
//!
//! Rust 1.85. The checks of a cast function measure the struct and its
//! field with `size_of_val` and `align_of_val`, which are `const` from 1.85
//! on, so that a `const fn` cast evaluated at compile time is checked too;
//! 1.85 also honours `#[diagnostic::do_not_recommend]`, which keeps a
//! refused cast to velto's own message. The compiler adds errors of its own
//! beside it: its `E0071` when no struct matches the declaration (two errors
//! for `fn cast(x: &i32) -> &Wrapper;` with `struct Wrapper(u32)`), and for
//! a result that can be no value at all, an unsized struct by value
//! (`fn by_value(s: &str) -> Name;` for `struct Name(str)`), three more
//! about the size of `str`: five errors.
//!
//! The trivial-field checks of `#[derive(Velto)]` are inline `const {}`
//! blocks inside a never-taken `if false` branch, and they guard the
//! soundness of the casts: they must be evaluated although that code never
//! runs. The compiler evaluates the constants of every function that a
//! compiled function mentions, before dead code is removed, in debug and
//! release builds alike (since 1.79). The language reference still leaves the
//! evaluation of never-executed constants open, so velto's end-to-end tests
//! check it, in debug and release builds, on the toolchain they run on.
//!
//! # Troubleshooting
//!
//! - `Velto trait requires #[repr(transparent)]`: add `#[repr(transparent)]`
//!   (or `#[repr(C)]`) to the struct; the message names `Velto` for both
//!   derives.
//! - ``E0277 `S` has no `VeltoCustom` field of type `A` ``: the cast
//!   function's argument points at `A`, which is not the type of the
//!   struct's one non-trivial field. The help below it names the field type
//!   that the struct has ("but trait `VeltoCustom<u32>` is implemented for
//!   it"). Without that help the struct does not derive `VeltoCustom`, or its
//!   derive reported an error: fix that one first. The compiler adds its own
//!   `E0071` ("expected struct, variant or union type") at the same `;`; it
//!   goes away with the first error.
//! - ``a velto cast function cannot turn `A` into `B` ``: no cast links the
//!   two types (a value, a reference to an owned pointer, `Box` to `Rc`); the
//!   note lists the casts there are. With [`SameKind`](cast::SameKind) in the
//!   help line, the result is another kind of reference than the argument:
//!   `(Shared, Unique)` is a `&` argument with a `&mut` result.
//! - `E0080` with `a trivial field must be zero-sized with alignment 1`, at
//!   the derive: a field marked `#[trivial]`, or of a type named
//!   `PhantomData`, `PhantomPinned` or `()`, takes space or raises the
//!   alignment (its type is wrongly declared [`Trivial`]); the note names the
//!   struct, or the type refused where the check is `TrivialFields::CHECK`.
//!   Make it the non-trivial field, or drop the mark. `attempted to
//!   instantiate uninhabited type` in the same place: the trivial field's
//!   type has no values.
//! - ``E0277 `T` cannot be the type of a trivial field``: use a
//!   `PhantomData<T>` in its place, mark a field-less type of your own with
//!   `unsafe impl velto::Trivial for T {}`, or make the field the non-trivial
//!   one.
//! - `E0308` ``expected `&mut *mut A`, found `&mut *mut B` ``, `E0023`,
//!   `E0026`, `E0027` or "pattern requires `..` due to inaccessible fields",
//!   pointing at `#[derive(Velto)]` or `#[derive(VeltoCustom)]`: the struct
//!   that the compiler checks does not have the fields that the derive read
//!   (`A` is the type the derive read, `B` the field's type now). An
//!   attribute macro written below the derive changed the struct; move it
//!   above `#[derive(...)]`.
//! - `E0080` with ``the struct does not have the size of its field``, at the
//!   derive: the struct does not have its field's size or needs a greater
//!   alignment: a trivial field takes space or raises the alignment, or an
//!   attribute macro below the derive changed the `repr`.
//! - Besides velto's message, the compiler's own errors that the generated
//!   code's fixed form causes: `E0071` at the `;` of a cast function whose
//!   pair no struct matches (above), and, for a cast function that returns
//!   an unsized struct by value (`fn f(s: &str) -> Name;`), three `E0277`
//!   ``the size for values of type `str` cannot be known``.
//! - A panic ``a cast function's struct does not have the size of its
//!   field``: an attribute macro below the derive changed the `repr` of a
//!   struct with an unsized or generic field; move it above
//!   `#[derive(VeltoCustom)]`.
//! - ``the name `VeltoCurrentCrate` is reserved by velto``: rename the item or
//!   generic parameter.
//! - `E0639 cannot create non-exhaustive struct using struct expression` at
//!   the `;` of a cast function: the cast is written in another crate than its
//!   struct. Only the crate that defines a `VeltoCustom` struct may cast to
//!   it; call a constructor of that crate, or have it derive `Velto` if the
//!   type has no invariant.
//! - `E0433 cannot find velto in the crate root` at a derive or
//!   `#[velto_custom]`: the crate reaches velto under another path; give it
//!   with `crate = ...` ([the crate path](#through-another-crate-the-crate-path)).
//!
//! To see what the macros write, expand a crate with a nightly toolchain:
//! `cargo +nightly rustc -- -Zunpretty=expanded`.
#![no_std]
#![warn(missing_docs)]

// The runtime items are a crate of their own, which cargo compiles beside `velto_impl`'s build
// script instead of after the C++ core; this crate only gathers them and the macros under one
// name.
#[doc(inline)]
pub use velto_runtime::cast;

#[doc(hidden)]
pub use velto_runtime::__private;
#[doc(inline)]
pub use velto_runtime::{Trivial, Velto};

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
/// a trivial field of a type that does not implement
/// [`Trivial`](trait@Trivial), such as `u8`, which `cargo check` already
/// refuses,
///
/// ```compile_fail,E0277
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
///
/// and, once a cast is compiled (`cargo build`), a trivial field whose type
/// implements `Trivial` wrongly, as one that is not zero-sized with
/// alignment 1:
///
/// ```compile_fail,E0080
/// use velto::Velto;
///
/// struct Wide(u8);
///
/// // Wrong: `Wide` takes a byte.
/// unsafe impl velto::Trivial for Wide {}
///
/// #[derive(Velto)]
/// #[repr(C)]
/// struct Tagged {
///     #[trivial]
///     tag: Wide,
///     value: u32,
/// }
///
/// let _ = Tagged::velto(&1);
/// ```
///
/// `#[velto(crate = "path")]` beside the derive names the runtime crate when
/// it is not `::velto` ([the crate path](crate#through-another-crate-the-crate-path)).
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
///
/// `#[velto(crate = "path")]` beside the derive names the runtime crate when
/// it is not `::velto` ([the crate path](crate#through-another-crate-the-crate-path)).
#[doc(inline)]
pub use velto_impl::VeltoCustom;

/// Completes a body-less function declaration into a cast from a reference
/// to a struct's field into a reference to the struct, which must derive
/// [`VeltoCustom`](derive@VeltoCustom) in the same crate.
///
/// The attribute takes no arguments but the crate path,
/// `#[velto_custom(crate = "path")]`, for a crate that reaches velto under
/// another path ([the crate path](crate#through-another-crate-the-crate-path)).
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
