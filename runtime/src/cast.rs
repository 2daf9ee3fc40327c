//! The traits that the argument and the result of a `#[velto_custom]` cast
//! function must satisfy together, and the kinds of pointer they sort casts
//! by. The compiler names them when it refuses a cast function's signature:
//! [`Cast`] when no cast links the two types, [`SameKind`] or
//! [`SameKindByValue`] when the result is another kind of pointer than the
//! argument (`(Shared, Unique)` reads "from a shared reference to a unique
//! one"), or lives longer.
//!
//! They are sealed, and nothing here is meant to be called: the code that
//! `#[velto_custom]` writes uses them.

#[cfg(doc)]
use crate::__private::{transmute, transmute_by_value, velto_custom, CurrentCrate};

pub(crate) mod sealed {
    /// Implemented exactly where [`super::Cast`] is, so no crate but this one
    /// can implement that trait.
    pub trait Cast<To> {}

    /// Implemented exactly where [`super::SameKind`] is.
    pub trait SameKind<From, To> {}

    /// Implemented exactly where [`super::SameKindByValue`] is.
    pub trait SameKindByValue<From, To> {}
}

/// The kind of a shared reference, in [`Cast::Kind`].
pub enum Shared {}

/// The kind of a mutable reference, in [`Cast::Kind`].
pub enum Unique {}

/// The kind of an owning pointer (`Box`, `Rc`, `Arc`, `Vec`), in
/// [`Cast::Kind`]: pairs exist only within one family, so the kind needs no
/// more detail.
pub enum Owned {}

/// Links the two pointer types of a cast function through their pointees:
/// `&F` or `&mut F` to `&T` or `&mut T`, whenever `T: VeltoCustom<F>`, and
/// the same element-wise for slices and arrays behind references, and with
/// the `alloc` feature `Box`, `Rc` and `Arc` of `F` to the same of `T` (for
/// every `F`, as references) and of `[F]` to `[T]`, and `Vec`; `Option` of
/// any of them. Sealed: no other implementation can exist.
///
/// Whether the two pointers are of the same kind, and how their lifetimes
/// relate, is left to [`SameKind`] (reference casts) and [`SameKindByValue`]
/// (casts that take their argument by value) on [`Cast::Kind`]. That split
/// is what makes one mistake one error. The generated code names the pair
/// in three places; [`transmute`] requires both traits, [`CurrentCrate`]
/// only this one, and [`velto_custom`] neither:
///
/// - a pair of the wrong kind (`&u32` to `&mut Wrapper`) still names the
///   struct's marker, so the only error is the one of [`SameKind`];
/// - a pair of two pointers that no cast links (a value, pointers of two
///   families, a reference to an owned pointer) fails this trait in
///   [`CurrentCrate`] and in [`transmute`] with the same predicate, which
///   the compiler reports once, with this trait's message;
/// - a pair that one impl links, but whose struct has no `VeltoCustom`
///   implementation for that field type (the wrong field or target type, a
///   struct without the derive or whose derive failed), fails the impl's
///   bound `T: Wraps<F>` in both places, again reported once: `Wraps` is
///   `VeltoCustom` under another name and its impl is not hidden, so the
///   compiler reports `VeltoCustom`'s message and names the field type that
///   the struct does have ("but trait `VeltoCustom<u32>` is implemented for
///   it").
///
/// In both cases [`transmute`]'s [`SameKind`] bound cannot be decided, and
/// an undecided bound is not reported beside an error. The compiler adds
/// its own `E0071` for the struct expression whose type it could not find.
///
/// The impls of this trait are hidden from diagnostics
/// (`do_not_recommend`), so that no list of them and no internal bound
/// stands in a message.
///
/// Every impl's [`Cast::STATIC_ASSERT`] holds the checks that the types
/// alone decide: the struct's trivial fields, and for element-wise and owned
/// casts the element's size and alignment. [`Cast::convert`] and
/// [`transmute`] measure what only the value tells: the size and alignment
/// of unsized pointees.
///
/// ```
/// use velto::__private::{Cast, Shared, Unique};
///
/// #[repr(transparent)]
/// struct Name(str);
///
/// const _: () = {
///     #[non_exhaustive]
///     struct VeltoCurrentCrate {}
///     unsafe impl velto::__private::VeltoCustom<str> for Name {
///         type CurrentCrate = VeltoCurrentCrate;
///     }
/// };
///
/// fn kind<F: Cast<T, Kind = K>, T, K>() {}
/// kind::<&str, &Name, (Shared, Shared)>();
/// kind::<&mut str, &mut Name, (Unique, Unique)>();
/// kind::<&str, &mut Name, (Shared, Unique)>();
/// kind::<Option<&str>, Option<&Name>, (Shared, Shared)>();
/// ```
///
/// With `alloc`, an owned pointer to any field type the derive took, a
/// `dyn Trait` with its auto traits among them; its cast keeps the vtable:
///
/// ```
/// use core::fmt::Debug;
/// use velto::__private::{Cast, Owned};
///
/// #[repr(transparent)]
/// struct Shown(dyn Debug + Send);
///
/// const _: () = {
///     #[non_exhaustive]
///     struct VeltoCurrentCrate {}
///     unsafe impl velto::__private::VeltoCustom<dyn Debug + Send> for Shown {
///         type CurrentCrate = VeltoCurrentCrate;
///     }
/// };
///
/// fn kind<F: Cast<T, Kind = K>, T, K>() {}
/// kind::<Box<dyn Debug + Send>, Box<Shown>, (Owned, Owned)>();
/// kind::<Option<std::sync::Arc<dyn Debug + Send>>, Option<std::sync::Arc<Shown>>, (Owned, Owned)>();
///
/// let boxed: Box<dyn Debug + Send> = Box::new([1u8, 2]);
/// // SAFETY: `Shown` is a transparent wrapper of `dyn Debug + Send`.
/// let shown: Box<Shown> = unsafe { velto::__private::transmute_by_value(boxed) };
/// assert_eq!(format!("{:?}", &shown.0), "[1, 2]");
/// ```
///
/// ```compile_fail,E0277
/// use core::fmt::Debug;
/// use velto::__private::Cast;
///
/// #[repr(transparent)]
/// struct Shown(dyn Debug);
///
/// const _: () = {
///     #[non_exhaustive]
///     struct VeltoCurrentCrate {}
///     unsafe impl velto::__private::VeltoCustom<dyn Debug> for Shown {
///         type CurrentCrate = VeltoCurrentCrate;
///     }
/// };
///
/// // The field type is matched as written, auto traits included.
/// fn pair<F: Cast<T>, T>() {}
/// pair::<Box<dyn Debug + Send>, Box<Shown>>();
/// ```
///
/// Another crate cannot add a pair, even one with a type of its own:
///
/// ```compile_fail,E0277
/// use velto::__private::{Cast, Unique};
///
/// struct Mine;
/// impl<'a, 'b> Cast<&'b mut Mine> for &'a Mine {
///     type CurrentCrate = ();
///     type Kind = (Unique, Unique);
///     type Source = Mine;
///     type Target = Mine;
///     const STATIC_ASSERT: () = ();
///     unsafe fn convert(self) -> &'b mut Mine {
///         unimplemented!()
///     }
/// }
/// ```
#[cfg_attr(
    feature = "alloc",
    diagnostic::on_unimplemented(
        message = "a velto cast function cannot turn `{Self}` into `{To}`",
        label = "`{Self}` cannot be cast to `{To}`",
        note = "a cast function takes `&F` to `&T` or `&mut F` to `&mut T`, `&[F]` to `&[T]`, \
                `&[F; N]` to `&[T; N]`, `Box`, `Rc` or `Arc` of `F` (sized, `str`, a slice, a \
                `dyn Trait` or a struct) to the same pointer of `T`, of `[F]` to the same of \
                `[T]`, `Vec<F>` to `Vec<T>`, and `Option` of each, where `T` derives \
                `VeltoCustom` and its one non-trivial field has type `F`"
    )
)]
#[cfg_attr(
    not(feature = "alloc"),
    diagnostic::on_unimplemented(
        message = "a velto cast function cannot turn `{Self}` into `{To}`",
        label = "`{Self}` cannot be cast to `{To}`",
        note = "a cast function takes `&F` to `&T` or `&mut F` to `&mut T`, `&[F]` to `&[T]`, \
                `&[F; N]` to `&[T; N]`, and `Option` of each, where `T` derives `VeltoCustom` \
                and its one non-trivial field has type `F`; casts of `Box`, `Rc`, `Arc` and \
                `Vec` need velto's `alloc` feature"
    )
)]
pub trait Cast<To>: sealed::Cast<To> + Sized {
    /// `<T as VeltoCustom<F>>::CurrentCrate`.
    type CurrentCrate;
    /// The kinds of the two pointers: [`Shared`], [`Unique`] or [`Owned`]
    /// each.
    type Kind;
    /// The pointee of the argument: `F`, `[F]` or `[F; N]`.
    type Source: ?Sized;
    /// The pointee of the result: `T`, `[T]` or `[T; N]`.
    type Target: ?Sized;
    /// Evaluating this constant evaluates the checks that the types decide:
    /// `<T as VeltoCustom<F>>::__static_assert`, and the element layout of
    /// element-wise and owned casts.
    const STATIC_ASSERT: ();

    /// The cast of a function that takes its argument by value, after the
    /// checks that need the value; the caller has evaluated
    /// [`Cast::STATIC_ASSERT`].
    ///
    /// # Safety
    ///
    /// The caller guarantees that [`Cast::STATIC_ASSERT`] of this pair has
    /// been evaluated and that it may cast to the target struct, that is, it
    /// stands in the crate of the struct behind a check that this crate can
    /// build `CurrentCrate`. [`transmute_by_value`] evaluates the constant;
    /// the generated cast functions call it right after building
    /// [`CurrentCrate`] in their own crate. The pair itself is sound by the
    /// impl's bounds, given sound [`VeltoCustom`] implementations.
    unsafe fn convert(self) -> To;
}

/// Holds for `Self = (Shared, Shared)` with `&'from F` to `&'to T`, and for
/// `Self = (Unique, Unique)` with `&'from mut F` to `&'to mut T`, where
/// `'from: 'to`: a cast keeps the kind of its reference and never lengthens
/// the borrow. Sealed.
///
/// ```
/// use velto::__private::{SameKind, Shared, Unique};
///
/// fn same<K: SameKind<F, T>, F, T>() {}
/// same::<(Shared, Shared), &'static str, &u8>();
/// same::<(Unique, Unique), &mut str, &mut u8>();
/// ```
///
/// ```compile_fail,E0277
/// use velto::__private::{SameKind, Shared, Unique};
///
/// fn same<K: SameKind<F, T>, F, T>() {}
/// same::<(Shared, Unique), &str, &mut u8>();
/// ```
///
/// Another crate cannot add a pair, even one with a type of its own:
///
/// ```compile_fail,E0277
/// use velto::__private::{SameKind, Shared, Unique};
///
/// struct Mine;
/// impl<'a, 'b> SameKind<&'a Mine, &'b mut Mine> for (Shared, Unique) {}
/// ```
#[diagnostic::on_unimplemented(
    message = "a velto cast function cannot turn `{From}` into `{To}`",
    label = "`{From}` cannot be cast to `{To}`",
    note = "a cast function turns `&F` into `&T`, or `&mut F` into `&mut T`: its result is \
            the same kind of reference as its argument"
)]
pub trait SameKind<From, To>: sealed::SameKind<From, To> {}

/// [`SameKind`] for a cast that takes its argument by value: the same for
/// references, a pointer of one family to the same pointer for owned ones,
/// and `Option` of either. Sealed.
#[diagnostic::on_unimplemented(
    message = "a velto cast function cannot turn `{From}` into `{To}`",
    label = "`{From}` cannot be cast to `{To}`",
    note = "a cast function's result is the same kind of pointer as its argument, and a \
            reference in it lives no longer than the argument's"
)]
pub trait SameKindByValue<From, To>: sealed::SameKindByValue<From, To> {}
