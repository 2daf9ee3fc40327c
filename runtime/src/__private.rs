//! Items named by the code that the macros generate. Not a public interface:
//! everything here may change without notice.
//!
//! The module is hidden from the documentation, and so is each trait in it:
//! a hidden module alone would still list the generated implementations on
//! the pages of the user's types.

use crate::cast::sealed as sealed_cast;
pub use crate::cast::{Cast, Owned, SameKind, SameKindByValue, Shared, Unique};
use core::marker::PhantomData;
use core::mem::{align_of, align_of_val, size_of, size_of_val, ManuallyDrop};

/// Refuses a type that cannot be a trivial field by its layout: one that is
/// not zero-sized with alignment 1, or that has no value. That it is a type
/// any crate may create ([`Trivial`](crate::Trivial)) is checked once per
/// field, where the derive pins the field ([`trivial_field`]).
///
/// `#[derive(Velto)]` calls `assert_trivial::<T>()` for every trivial field
/// type `T`. A trivial field of any other layout would shift or enlarge the
/// struct relative to its one real field, so the cast would yield a
/// misaligned or wrongly sized reference; a field of an uninhabited type
/// would make the struct a value that cannot exist.
///
/// The checks are an inline `const { ... }` block, evaluated once per
/// instantiation. The derive calls it inside an `if false { ... }` block of
/// `velto` and `velto_mut`. The compiler evaluates the constants of every
/// function that a codegen'd function *mentions*, reachable or not: the list
/// of mentioned items is taken before any optimisation removes the dead
/// branch, so the failure is reported in debug and release builds alike, as
/// soon as a cast is compiled. Those functions are not `const`, so every cast
/// of theirs is codegen'd. (`#[derive(VeltoCustom)]` evaluates its checks in a
/// constant, with [`check_trivial`].)
///
/// ```
/// use core::marker::{PhantomData, PhantomPinned};
///
/// struct Tag;
/// // SAFETY: `Tag` is a field-less marker that any code may make.
/// unsafe impl velto::Trivial for Tag {}
///
/// velto::__private::assert_trivial::<()>();
/// velto::__private::assert_trivial::<PhantomData<u64>>();
/// velto::__private::assert_trivial::<PhantomData<core::convert::Infallible>>();
/// velto::__private::assert_trivial::<PhantomPinned>();
/// velto::__private::assert_trivial::<Tag>();
/// velto::__private::assert_trivial::<[u8; 0]>();
/// velto::__private::assert_trivial::<((), PhantomData<str>)>();
/// ```
///
/// ```compile_fail,E0080
/// // Zero-sized, but with alignment 2.
/// if false {
///     velto::__private::assert_trivial::<[u16; 0]>();
/// }
/// ```
///
/// ```compile_fail,E0080
/// // Declared trivial, but it takes space.
/// struct Wide(u8);
/// unsafe impl velto::Trivial for Wide {}
/// if false {
///     velto::__private::assert_trivial::<Wide>();
/// }
/// ```
///
/// ```compile_fail,E0080
/// // Declared trivial, but without a value.
/// enum Never {}
/// unsafe impl velto::Trivial for Never {}
/// if false {
///     velto::__private::assert_trivial::<Never>();
/// }
/// ```
#[inline(always)]
pub const fn assert_trivial<T>() {
    const { check_trivial::<T>() }
}

/// The checks of [`assert_trivial`], run where it is called: in a constant,
/// the build stops at the caller's line (`#[track_caller]`), which in the
/// code that `#[derive(VeltoCustom)]` writes is the derive. Called at run
/// time, it panics instead, or for an uninhabited `T` aborts the process (as
/// `mem::zeroed` does); it makes a value of `T` only when `T` is zero-sized
/// and inhabited, and drops none, so it is sound for every `T`.
///
/// ```
/// const CHECKED: () = velto::__private::check_trivial::<core::marker::PhantomPinned>();
/// ```
///
/// ```compile_fail,E0080
/// struct Wide(u8);
/// const CHECKED: () = velto::__private::check_trivial::<Wide>();
/// ```
#[track_caller]
pub const fn check_trivial<T>() {
    if size_of::<T>() != 0 || align_of::<T>() != 1 {
        panic!(
            "velto: a trivial field must be zero-sized with alignment 1: a field marked \
             `#[trivial]`, or of a type named `PhantomData`, `PhantomPinned` or `()`, takes space \
             or raises the alignment"
        );
    }
    // A zero-sized type is valid as no bytes exactly when it has a value at all: constant
    // evaluation refuses to make a value of an uninhabited type, and at run time `zeroed` panics.
    // SAFETY: `T` is zero-sized, so its only requirement is to have a value, which `zeroed` checks.
    core::mem::forget(unsafe { core::mem::zeroed::<T>() });
}

/// Type-checks that a trivial field has exactly the type `T` (see
/// [`custom_field`] for how) and that `T` is a type any crate may make
/// ([`Trivial`](crate::Trivial)), and hands `T` on as `PhantomData<T>` to
/// [`check_trivials`]. Both derives call it once per trivial field, inside
/// the closure that pins the struct's fields: the type checked is then the
/// field's own, even where a type macro expands differently each time.
///
/// ```
/// use core::marker::PhantomPinned;
///
/// let _ = |tag: &mut PhantomPinned| velto::__private::trivial_field::<PhantomPinned>(&mut &raw mut *tag);
/// ```
///
/// ```compile_fail,E0277
/// // `Default` is no proof: its `default` may check what a cast would skip.
/// mod gate {
///     pub struct Token(());
///     impl Default for Token {
///         fn default() -> Token {
///             Token(())
///         }
///     }
/// }
/// let _ = |token: &mut gate::Token| velto::__private::trivial_field::<gate::Token>(&mut &raw mut *token);
/// ```
#[inline(always)]
pub fn trivial_field<T: crate::Trivial>(_field: &mut *mut T) -> PhantomData<T> {
    PhantomData
}

/// The types of a struct's trivial fields, as the closure that pins its
/// fields returns them: `(PhantomData<A>, (PhantomData<B>, ()))`.
pub trait TrivialFields {
    /// Evaluates [`check_trivial`] for every type of the list.
    const CHECK: ();
}

impl TrivialFields for () {
    const CHECK: () = ();
}

impl<T, R: TrivialFields> TrivialFields for (PhantomData<T>, R) {
    const CHECK: () = {
        check_trivial::<T>();
        R::CHECK
    };
}

/// Evaluates the layout checks of the trivial fields whose types the
/// closure `pins` returns (see [`trivial_field`]), without calling it. The
/// derives call it where it is evaluated at compile time: in the inline
/// constant of `Velto::velto`, and in `__static_assert`.
///
/// ```
/// use core::marker::PhantomData;
///
/// struct Tagged(u8, PhantomData<u16>);
/// const CHECKED: () = velto::__private::check_trivials(|s: &mut Tagged| {
///     (velto::__private::trivial_field::<PhantomData<u16>>(&mut &raw mut s.1), ())
/// });
/// ```
///
/// ```compile_fail,E0080
/// pub enum Never {}
/// // SAFETY: wrongly claimed, which the check still catches.
/// unsafe impl velto::Trivial for Never {}
/// struct Tagged(u8, Never);
/// const CHECKED: () = velto::__private::check_trivials(|s: &mut Tagged| {
///     (velto::__private::trivial_field::<Never>(&mut &raw mut s.1), ())
/// });
/// ```
pub const fn check_trivials<S: ?Sized, R: TrivialFields, C: FnOnce(&mut S) -> R>(pins: C) {
    core::mem::forget(pins);
    R::CHECK
}

/// The size and alignment of `T`, as `Some` for a sized type and `None` for
/// an unsized one.
///
/// For a sized `T` the inherent constants [`Layout::SIZE`] and
/// [`Layout::ALIGN`] apply. Their impl requires `T: Sized`, so for an unsized
/// `T` the path `Layout::<T>::SIZE` resolves to the constants of
/// [`LayoutUnsized`] instead, once that trait is in scope. The same happens
/// in generic code where `T: ?Sized` is not known to be sized.
///
/// The constants hold functions that compute the value when called, not the
/// value itself: evaluating a constant never asks for the layout of `T`. A
/// struct with an unsized field before its last one is `Sized` to the type
/// checker but has no layout; the compiler reports that struct once, and the
/// layout check that the derive wrote for it adds nothing.
///
/// ```
/// use velto::__private::{Layout, LayoutUnsized};
///
/// assert_eq!(Layout::<u32>::SIZE.map(|f| f()), Some(4));
/// assert_eq!(Layout::<u32>::ALIGN.map(|f| f()), Some(4));
/// assert_eq!(Layout::<()>::SIZE.map(|f| f()), Some(0));
/// assert!(Layout::<str>::SIZE.is_none());
/// assert!(Layout::<[u16]>::ALIGN.is_none());
/// assert!(Layout::<dyn core::fmt::Debug>::SIZE.is_none());
/// ```
pub struct Layout<T: ?Sized>(PhantomData<*const T>);

impl<T> Layout<T> {
    /// `size_of::<T>()`.
    pub const SIZE: Option<fn() -> usize> = Some(size_of::<T>);
    /// `align_of::<T>()`.
    pub const ALIGN: Option<fn() -> usize> = Some(align_of::<T>);
}

/// The fallback layout constants for a type of unknown size: see [`Layout`].
#[doc(hidden)]
pub trait LayoutUnsized {
    /// Always `None`.
    const SIZE: Option<fn() -> usize> = None;
    /// Always `None`.
    const ALIGN: Option<fn() -> usize> = None;
}

impl<T: ?Sized> LayoutUnsized for Layout<T> {}

/// Panics unless a struct `S` is laid out so that a reference to its field
/// type `F` may be reinterpreted as a reference to `S`.
///
/// `S` and `F` must have the same size, and the struct's alignment must not
/// exceed the field's (a `packed` struct's lower alignment is fine). `name`
/// is the struct's name, for the message. Each layout value is a function
/// that computes it (see [`Layout`]), or `None` where the type's size is not
/// known where the impl is written: an unsized field, or a struct generic
/// over a `?Sized` field type. Nothing is measured then: a safe function has
/// no value whose metadata it could trust to measure an unsized struct on
/// (see [`SameLayout`] for what is checked instead). The generated `Velto`
/// impl calls this in builds with debug assertions.
///
/// ```
/// use velto::__private::{assert_layout, Layout, LayoutUnsized};
///
/// #[repr(C, packed)]
/// struct Packed(u32);
///
/// assert_layout::<Packed, u32>(
///     "Packed",
///     Layout::<Packed>::SIZE,
///     Layout::<u32>::SIZE,
///     Layout::<Packed>::ALIGN,
///     Layout::<u32>::ALIGN,
/// );
/// assert_layout::<[u8], [u8]>("Bytes", None, None, None, None);
/// assert_layout::<u32, u32>("Same", Some(|| 4), Some(|| 4), Some(|| 4), Some(|| 4));
/// // Not measured: any pair of types, with sizes unknown.
/// assert_layout::<dyn core::fmt::Debug, [u8]>("Any", None, None, None, None);
/// ```
///
/// A mismatch panics with a message that names the struct and both layouts:
///
/// ```
/// use velto::__private::assert_layout;
///
/// fn message(f: fn()) -> String {
///     let payload = std::panic::catch_unwind(f).unwrap_err();
///     payload.downcast_ref::<String>().unwrap().clone()
/// }
///
/// let wide = message(|| {
///     assert_layout::<u64, u32>("Wide", Some(|| 8), Some(|| 4), Some(|| 8), Some(|| 4))
/// });
/// assert!(wide.contains("`Wide` has size 8 and alignment 8"), "{wide}");
/// assert!(wide.contains("field type `u32` has size 4 and alignment 4"), "{wide}");
///
/// let over_aligned = message(|| {
///     assert_layout::<u32, [u8; 4]>("Al", Some(|| 4), Some(|| 4), Some(|| 4), Some(|| 1))
/// });
/// assert!(over_aligned.contains("`Al` has size 4 and alignment 4"), "{over_aligned}");
/// ```
#[inline]
#[track_caller]
pub fn assert_layout<S: ?Sized, F: ?Sized>(
    name: &str,
    size_s: Option<fn() -> usize>,
    size_f: Option<fn() -> usize>,
    align_s: Option<fn() -> usize>,
    align_f: Option<fn() -> usize>,
) {
    let (Some(size_s), Some(size_f), Some(align_s), Some(align_f)) =
        (size_s, size_f, align_s, align_f)
    else {
        return;
    };
    let [size_s, align_s, size_f, align_f] = [size_s(), align_s(), size_f(), align_f()];
    if size_s != size_f || align_s > align_f {
        layout_mismatch(
            name,
            core::any::type_name::<F>(),
            [size_s, align_s, size_f, align_f],
        );
    }
}

/// The compile-time layout checks of a struct `S` against its field type
/// `F`, for a sized struct; with [`SameLayoutUnsized`] in scope, the same
/// paths name constants that check nothing for a struct whose size is not
/// known where they are written (as [`Layout`] does for its constants).
///
/// The generated `Velto` impl hands [`SameLayout::REFERENCE`] to
/// [`assert_fits`] in an inline constant of both of its functions, so every
/// profile refuses a struct whose layout an attribute macro changed after
/// the derive read it (a `repr(align)`, a `repr` without `transparent` or `C`
/// that reorders), once a cast is compiled. `#[derive(VeltoCustom)]` does so
/// in its `__static_assert`, which every cast evaluates, and writes
/// [`SameLayout::EXACT`] for the owned casts, both through [`CustomLayout`],
/// which ties the field type it writes to the impl's.
///
/// ```
/// use velto::__private::{SameLayout, SameLayoutUnsized};
///
/// #[repr(C, packed)]
/// struct Packed(u32);
/// assert_eq!(SameLayout::<Packed, u32>::REFERENCE, Some(true));
/// assert_eq!(SameLayout::<Packed, u32>::EXACT, Some(false));
/// // Unsized: not known at compile time.
/// assert_eq!(SameLayout::<[u8], [u8]>::REFERENCE, None);
/// ```
///
/// ```compile_fail,E0080
/// use velto::__private::{assert_fits, SameLayout};
///
/// #[repr(C, align(8))]
/// struct Aligned(u32);
/// const CHECKED: () = assert_fits(SameLayout::<Aligned, u32>::REFERENCE);
/// ```
pub struct SameLayout<S: ?Sized, F: ?Sized>(PhantomData<(*const S, *const F)>);

impl<S, F> SameLayout<S, F> {
    /// Whether a reference to `F` may be read as one to `S`: the same size,
    /// and no greater alignment. `Some` for a sized struct, `None` (through
    /// [`SameLayoutUnsized`]) where it is only known on the value.
    pub const REFERENCE: Option<bool> =
        Some(size_of::<S>() == size_of::<F>() && align_of::<S>() <= align_of::<F>());

    /// Whether an allocation made for `F` may be freed as one for `S`: the
    /// same size and the same alignment, likewise.
    pub const EXACT: Option<bool> =
        Some(size_of::<S>() == size_of::<F>() && align_of::<S>() == align_of::<F>());
}

/// The fallback constants of [`SameLayout`] for a struct of unknown size.
#[doc(hidden)]
pub trait SameLayoutUnsized {
    /// Not known.
    const REFERENCE: Option<bool> = None;
    /// Not known.
    const EXACT: Option<bool> = None;
}

impl<S: ?Sized, F: ?Sized> SameLayoutUnsized for SameLayout<S, F> {}

/// [`SameLayout`] as `#[derive(VeltoCustom)]` writes it: both its
/// constants and their fallbacks ([`CustomLayoutUnsized`]) exist only where
/// `S: VeltoCustom<F>`. The derive writes the field type again for each
/// layout check, and a type macro may expand to another type each time it
/// is written; the bound ties every one of them to the type of the impl
/// header, which [`custom_field`] ties to the field itself, so that no check
/// is made on another field type than the struct's.
///
/// ```
/// use velto::__private::{CustomLayout, CustomLayoutUnsized};
///
/// #[repr(C, packed)]
/// struct Packed(u32);
///
/// const _: () = {
///     #[non_exhaustive]
///     struct VeltoCurrentCrate {}
///     unsafe impl velto::__private::VeltoCustom<u32> for Packed {
///         type CurrentCrate = VeltoCurrentCrate;
///     }
/// };
///
/// assert_eq!(CustomLayout::<Packed, u32>::REFERENCE, Some(true));
/// assert_eq!(CustomLayout::<Packed, u32>::EXACT, Some(false));
/// ```
///
/// Another field type than the impl's names no constant:
///
/// ```compile_fail,E0599
/// use velto::__private::{CustomLayout, CustomLayoutUnsized};
///
/// #[repr(C, align(8))]
/// struct Aligned(u32);
///
/// const _: () = {
///     #[non_exhaustive]
///     struct VeltoCurrentCrate {}
///     unsafe impl velto::__private::VeltoCustom<u32> for Aligned {
///         type CurrentCrate = VeltoCurrentCrate;
///     }
/// };
///
/// // `u64` fits the raised layout, but it is not the field's type.
/// let _ = CustomLayout::<Aligned, u64>::REFERENCE;
/// ```
pub struct CustomLayout<S: ?Sized, F: ?Sized>(PhantomData<(*const S, *const F)>);

impl<S: VeltoCustom<F>, F> CustomLayout<S, F> {
    /// [`SameLayout::REFERENCE`].
    pub const REFERENCE: Option<bool> = SameLayout::<S, F>::REFERENCE;
    /// [`SameLayout::EXACT`].
    pub const EXACT: Option<bool> = SameLayout::<S, F>::EXACT;
}

/// The fallback constants of [`CustomLayout`] for a struct of unknown size,
/// with the same bound.
#[doc(hidden)]
pub trait CustomLayoutUnsized {
    /// Not known.
    const REFERENCE: Option<bool> = None;
    /// Not known.
    const EXACT: Option<bool> = None;
}

impl<S: ?Sized + VeltoCustom<F>, F: ?Sized> CustomLayoutUnsized for CustomLayout<S, F> {}

/// Refuses [`SameLayout::REFERENCE`] when it is `Some(false)`: in a
/// constant, the build stops at the caller's line (`#[track_caller]`), which
/// in the code that the derives write is the derive.
#[track_caller]
pub const fn assert_fits(reference: Option<bool>) {
    if let Some(false) = reference {
        panic!(
            "velto: the struct does not have the size of its field, or needs a greater \
             alignment: a trivial field takes space or raises the alignment, or an attribute \
             macro changed the struct's `repr` after the derive read it"
        )
    }
}

/// Type-checks that `field` points at a field of type `F`, exactly, and that
/// `S` implements [`VeltoCustom<F>`], with the same lifetimes.
///
/// `#[derive(VeltoCustom)]` calls it on the struct's non-trivial field inside
/// the closure that pins the fields, with `F` the type it read. The pointer
/// cannot coerce (`&mut *mut F` is invariant in `F` and coerces to no other
/// pointer type), so a field that an attribute macro retyped after the
/// derive read it is refused; and `S: VeltoCustom<F>` holds only through the
/// impl header, where a trait object's lifetime left to its default means
/// what it means in the struct, so a field retyped in such a lifetime only
/// is refused as well. Naming `F` keeps another `VeltoCustom` impl of the
/// same type (the derive's struct replaced by an alias to a struct that
/// derives it too) from answering for the one the derive wrote.
///
/// ```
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
/// let _ = |name: &mut Name| velto::__private::custom_field::<Name, str>(&mut &raw mut name.0);
/// ```
///
/// ```compile_fail,E0308
/// #[repr(transparent)]
/// struct Ptr(&'static u8);
///
/// const _: () = {
///     #[non_exhaustive]
///     struct VeltoCurrentCrate {}
///     unsafe impl velto::__private::VeltoCustom<usize> for Ptr {
///         type CurrentCrate = VeltoCurrentCrate;
///     }
/// };
///
/// let _ = |ptr: &mut Ptr| velto::__private::custom_field::<Ptr, usize>(&mut &raw mut ptr.0);
/// ```
#[inline(always)]
pub fn custom_field<S: ?Sized + VeltoCustom<F>, F: ?Sized>(_field: &mut *mut F) {}

#[cold]
#[inline(never)]
#[track_caller]
fn layout_mismatch(name: &str, field: &str, [size_s, align_s, size_f, align_f]: [usize; 4]) -> ! {
    panic!(
        "velto: `{name}` has size {size_s} and alignment {align_s}, but its field type `{field}` \
         has size {size_f} and alignment {align_f}; the struct must have the field's size and \
         no greater alignment"
    )
}

/// Allows `#[velto_custom]` cast functions from `&From` to `&Self` and from
/// `&mut From` to `&mut Self`.
///
/// Implemented by `#[derive(VeltoCustom)]` beside a struct whose only
/// non-trivial field has type `From`.
///
/// # Safety
///
/// The implementer guarantees:
///
/// - `Self` is a `#[repr(transparent)]` or `#[repr(C)]` struct (`packed`
///   allowed) with one field of type `From` and only trivial fields besides
///   it;
/// - `__static_assert` calls [`check_trivial`] for the type of every
///   trivial field when it is evaluated, and its body type-checks that each
///   of them is [`Trivial`](crate::Trivial);
/// - `CurrentCrate` is a struct without fields, marked `#[non_exhaustive]`,
///   declared in the crate of `Self`, and named nowhere else: whoever can
///   write `CurrentCrate {}` may cast to `Self` past its constructors.
///
/// `#[derive(VeltoCustom)]` guarantees all three: it refuses every other
/// representation and field list, writes the assertions from the field list
/// it checked, and declares the marker inside an unnamed constant beside the
/// impl. [`transmute`] and [`transmute_by_value`] check the layout of `Self`
/// against `From` on every cast as well, so that a struct that an attribute
/// macro changed after the derive read it is refused rather than read out of
/// bounds.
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
#[diagnostic::on_unimplemented(
    message = "`{Self}` has no `VeltoCustom` field of type `{From}`",
    label = "a velto cast cannot make `{Self}` from `{From}`",
    note = "a cast function needs `#[derive(velto::VeltoCustom)]` on the struct it returns, \
            and its argument must point at the type of that struct's one non-trivial field"
)]
#[doc(hidden)]
pub unsafe trait VeltoCustom<From: ?Sized> {
    /// A field-less `#[non_exhaustive]` struct of the crate that defines
    /// `Self`. Only that crate can build it with `{}`, which keeps cast
    /// functions in the crate that owns the struct and its invariants.
    type CurrentCrate;

    /// Evaluates the struct's checks: the pinned fields, the trivial-field
    /// assertions (see [`check_trivial`]) and the layout of a sized struct
    /// ([`assert_fits`]). Every cast function evaluates it through
    /// [`transmute`], at compile time.
    #[allow(non_upper_case_globals)]
    const __static_assert: () = ();

    /// [`SameLayout::EXACT`] of `Self` and `From`, as the derive writes it
    /// ([`CustomLayout::EXACT`]):
    /// `Some(false)` for a sized struct that does not have exactly its
    /// field's size and alignment (a `packed` one), which an owned cast then
    /// refuses at compile time. Only ever used to refuse: an owned cast
    /// measures the value as well, whatever this says.
    #[allow(non_upper_case_globals)]
    const __exact_layout: Option<bool> = None;

    /// Never called. The derive writes it as
    /// `fn __pin_field(_self: &mut Self, _pin: PinFn<«field type»>) {
    /// _pin(&mut &raw mut _self.«field»); }`: the compiler holds the
    /// signature to this one, with `From` the impl's own field type, and
    /// `&mut *mut` neither coerces nor lets a lifetime differ, so the field
    /// has exactly the type of this impl's header, whatever other impls of
    /// the struct there are and whatever a type macro in the field type
    /// expands to each time.
    #[doc(hidden)]
    #[inline(always)]
    fn __pin_field(_self: &mut Self, _pin: PinFn<From>) {}
}

/// The argument of [`VeltoCustom::__pin_field`]: a type alias, so that the
/// field type the derive writes in the impl's signature stands as a generic
/// argument, where a trait object's elided lifetime is the one it has in
/// the field (not the reference's, as it would be in `fn(&mut *mut F)`).
pub type PinFn<F> = fn(&mut *mut F);

/// Implemented by `#[derive(VeltoCustom)]` beside its [`VeltoCustom`] impl,
/// for the same type: it has no type parameter, so a second derive of the
/// same struct, or a derive whose struct an attribute macro replaced by an
/// alias of a struct that derives it too, makes the compiler refuse the two
/// impls (`E0119`). The pins name the field type through
/// `Self: VeltoCustom<field type>` ([`custom_field`]); with one impl per
/// struct, no other impl can answer for it where a type macro expands to
/// another type each time. An alias of another crate's struct cannot take
/// it at all: the impl would be an orphan (`E0117`).
///
/// ```compile_fail,E0119
/// struct Twice(u8);
/// impl velto::__private::OneVeltoCustom for Twice {}
/// impl velto::__private::OneVeltoCustom for Twice {}
/// ```
#[doc(hidden)]
pub trait OneVeltoCustom {}

mod sealed {
    /// Implemented exactly where [`super::Argument`] is.
    pub trait Argument {}
}

/// `VeltoCustom<F>` under another name, which the pairs of [`Cast`] require
/// instead. The pairs are hidden from diagnostics, and the compiler reports
/// a bound of theirs as the pair itself; through this impl, which is not
/// hidden, it reports the `VeltoCustom` bound that failed, and then names the
/// field type that the struct has (`the trait VeltoCustom<u32> is implemented
/// for it`) when a cast function's argument points at another type.
///
/// No crate can add an impl: without `VeltoCustom` it lacks the supertrait,
/// and with it, it overlaps the blanket one.
///
/// ```compile_fail,E0277
/// struct Mine(u32);
/// impl velto::__private::Wraps<u32> for Mine {}
/// ```
///
/// ```compile_fail,E0119
/// #[derive(velto::VeltoCustom)]
/// #[repr(transparent)]
/// struct Mine(u32);
/// impl velto::__private::Wraps<u32> for Mine {}
/// ```
#[doc(hidden)]
pub trait Wraps<F: ?Sized>: VeltoCustom<F> {}

impl<T: ?Sized + VeltoCustom<F>, F: ?Sized> Wraps<F> for T {}

/// Panics unless `T` may stand where `F` stood in an array or a slice: the
/// same size (so every index finds its element) and no greater alignment.
pub const fn assert_same_elements<F, T>() {
    if size_of::<T>() != size_of::<F>() || align_of::<T>() > align_of::<F>() {
        panic!(
            "velto: a cast of slices or arrays needs the struct to have its field's size and no \
             greater alignment"
        );
    }
}

/// Reinterprets a reference pair after measuring the pointees with the
/// pointer's metadata: the target may not be larger or more aligned than
/// the source. Shared by [`transmute`] and the by-value casts of references.
///
/// The measurement reads the target's size and alignment through a
/// reference made from the argument's pointer, because stable Rust has no
/// way to measure the pointee of a raw pointer. For a sized struct that
/// reference always fits: the derive's `__static_assert`, which every cast
/// evaluates first, refuses a struct that does not have its field's size or
/// needs a greater alignment at compile time ([`SameLayout`]), so this check
/// can no longer fail. It can only fail for a struct whose size is not known
/// where the derive wrote its impl (an unsized field, or a struct generic
/// over a `?Sized` field type) whose `repr` an attribute macro changed; the
/// reference then claims more bytes than `from` points at for the moment of
/// the comparison, is never read, and the cast panics.
///
/// # Safety
///
/// `From` and `To` are references linked by a [`Cast`] impl (so with the
/// same metadata), and the pair is sound to cast given that the layouts
/// agree.
#[inline(always)]
const unsafe fn reinterpret<From: Cast<To>, To>(from: From) -> To {
    const {
        // Both are references to pointees with the same metadata; checked
        // again so that no pair can read past `from`.
        assert!(size_of::<From>() == size_of::<To>());
    }
    let from = ManuallyDrop::new(from);
    // SAFETY: `From` is `&F` or `&mut F`, and `To` is `&T` or `&mut T` with the same metadata
    // (checked above): the bits of `from` read as `&F` and as `&T`, shared for the moment of the
    // check. The target is measured, never read: size and alignment come from its type and the
    // pointer's metadata.
    let source = unsafe {
        core::mem::transmute_copy::<ManuallyDrop<From>, &<From as Cast<To>>::Source>(&from)
    };
    let target = unsafe {
        core::mem::transmute_copy::<ManuallyDrop<From>, &<From as Cast<To>>::Target>(&from)
    };
    if size_of_val(target) != size_of_val(source) || align_of_val(target) > align_of_val(source) {
        layout_refused();
    }
    // SAFETY: see above and the safety contract of `VeltoCustom`.
    unsafe { core::mem::transmute_copy::<ManuallyDrop<From>, To>(&from) }
}

/// The impls of [`Cast`] and its sealed twin for one family of pairs.
macro_rules! cast_pairs {
    ($(
        [$($generics:tt)*] $from:ty => $to:ty, field $field:ty,
        kind $kind:ty, pointees $source:ty => $target:ty,
        check { $($check:tt)* },
        convert($value:ident) $convert:block;
    )*) => {$(
        impl<$($generics)*> sealed_cast::Cast<$to> for $from {}

        #[diagnostic::do_not_recommend]
        impl<$($generics)*> Cast<$to> for $from {
            type CurrentCrate = <T as VeltoCustom<$field>>::CurrentCrate;
            type Kind = $kind;
            type Source = $source;
            type Target = $target;
            const STATIC_ASSERT: () = {
                let () = <T as VeltoCustom<$field>>::__static_assert;
                $($check)*
            };

            #[inline(always)]
            unsafe fn convert(self) -> $to {
                let $value = self;
                $convert
            }
        }
    )*};
}

cast_pairs! {
    ['a, 'b, F: ?Sized, T: ?Sized + Wraps<F>] &'a F => &'b T, field F,
        kind (Shared, Shared), pointees F => T, check {},
        convert(from) { unsafe { reinterpret(from) } };
    ['a, 'b, F: ?Sized, T: ?Sized + Wraps<F>] &'a mut F => &'b mut T, field F,
        kind (Unique, Unique), pointees F => T, check {},
        convert(from) { unsafe { reinterpret(from) } };
    ['a, 'b, F: ?Sized, T: ?Sized + Wraps<F>] &'a F => &'b mut T, field F,
        kind (Shared, Unique), pointees F => T, check {},
        convert(from) { unsafe { reinterpret(from) } };
    ['a, 'b, F: ?Sized, T: ?Sized + Wraps<F>] &'a mut F => &'b T, field F,
        kind (Unique, Shared), pointees F => T, check {},
        convert(from) { unsafe { reinterpret(from) } };

    ['a, 'b, F, T: Wraps<F>] &'a [F] => &'b [T], field F,
        kind (Shared, Shared), pointees [F] => [T], check { assert_same_elements::<F, T>() },
        convert(from) { unsafe { reinterpret(from) } };
    ['a, 'b, F, T: Wraps<F>] &'a mut [F] => &'b mut [T], field F,
        kind (Unique, Unique), pointees [F] => [T], check { assert_same_elements::<F, T>() },
        convert(from) { unsafe { reinterpret(from) } };
    ['a, 'b, F, T: Wraps<F>] &'a [F] => &'b mut [T], field F,
        kind (Shared, Unique), pointees [F] => [T], check { assert_same_elements::<F, T>() },
        convert(from) { unsafe { reinterpret(from) } };
    ['a, 'b, F, T: Wraps<F>] &'a mut [F] => &'b [T], field F,
        kind (Unique, Shared), pointees [F] => [T], check { assert_same_elements::<F, T>() },
        convert(from) { unsafe { reinterpret(from) } };

    ['a, 'b, F, T: Wraps<F>, const N: usize] &'a [F; N] => &'b [T; N], field F,
        kind (Shared, Shared), pointees [F; N] => [T; N], check { assert_same_elements::<F, T>() },
        convert(from) { unsafe { reinterpret(from) } };
    ['a, 'b, F, T: Wraps<F>, const N: usize] &'a mut [F; N] => &'b mut [T; N], field F,
        kind (Unique, Unique), pointees [F; N] => [T; N], check { assert_same_elements::<F, T>() },
        convert(from) { unsafe { reinterpret(from) } };
    ['a, 'b, F, T: Wraps<F>, const N: usize] &'a [F; N] => &'b mut [T; N], field F,
        kind (Shared, Unique), pointees [F; N] => [T; N], check { assert_same_elements::<F, T>() },
        convert(from) { unsafe { reinterpret(from) } };
    ['a, 'b, F, T: Wraps<F>, const N: usize] &'a mut [F; N] => &'b [T; N], field F,
        kind (Unique, Shared), pointees [F; N] => [T; N], check { assert_same_elements::<F, T>() },
        convert(from) { unsafe { reinterpret(from) } };
}

impl<P: Cast<Q>, Q> sealed_cast::Cast<Option<Q>> for Option<P> {}

/// `Option` of any pair: `None` stays `None`, `Some` is cast.
#[diagnostic::do_not_recommend]
impl<P: Cast<Q>, Q> Cast<Option<Q>> for Option<P> {
    type CurrentCrate = <P as Cast<Q>>::CurrentCrate;
    type Kind = <P as Cast<Q>>::Kind;
    type Source = <P as Cast<Q>>::Source;
    type Target = <P as Cast<Q>>::Target;
    const STATIC_ASSERT: () = <P as Cast<Q>>::STATIC_ASSERT;

    #[inline(always)]
    unsafe fn convert(self) -> Option<Q> {
        // SAFETY: the contract of `convert`, for the inner pair.
        self.map(|p| unsafe { p.convert() })
    }
}

#[cfg(feature = "alloc")]
mod owned;
#[cfg(feature = "alloc")]
pub use owned::assert_same_owned;

impl<F: ?Sized, T: ?Sized> sealed_cast::SameKind<&F, &T> for (Shared, Shared) {}
#[diagnostic::do_not_recommend]
impl<'to, 'from: 'to, F: ?Sized, T: ?Sized> SameKind<&'from F, &'to T> for (Shared, Shared) {}

impl<F: ?Sized, T: ?Sized> sealed_cast::SameKind<&mut F, &mut T> for (Unique, Unique) {}
#[diagnostic::do_not_recommend]
impl<'to, 'from: 'to, F: ?Sized, T: ?Sized> SameKind<&'from mut F, &'to mut T>
    for (Unique, Unique)
{
}

impl<F: ?Sized, T: ?Sized> sealed_cast::SameKindByValue<&F, &T> for (Shared, Shared) {}
#[diagnostic::do_not_recommend]
impl<'to, 'from: 'to, F: ?Sized, T: ?Sized> SameKindByValue<&'from F, &'to T> for (Shared, Shared) {}

impl<F: ?Sized, T: ?Sized> sealed_cast::SameKindByValue<&mut F, &mut T> for (Unique, Unique) {}
#[diagnostic::do_not_recommend]
impl<'to, 'from: 'to, F: ?Sized, T: ?Sized> SameKindByValue<&'from mut F, &'to mut T>
    for (Unique, Unique)
{
}

/// `Option` of a by-value pair keeps the pair's kind. Written once per kind
/// rather than for every type: rustdoc lists an impl for every type on each
/// page of the user's own types.
macro_rules! option_same_kind {
    ($($kind:ty),*) => {$(
        impl<P, Q> sealed_cast::SameKindByValue<Option<P>, Option<Q>> for $kind
        where
            $kind: SameKindByValue<P, Q>,
        {
        }
        #[diagnostic::do_not_recommend]
        impl<P, Q> SameKindByValue<Option<P>, Option<Q>> for $kind
        where
            $kind: SameKindByValue<P, Q>,
        {
        }
    )*};
}

option_same_kind!((Shared, Shared), (Unique, Unique), (Owned, Owned));

/// The argument of a cast function whose argument type is written as a
/// reference, as [`velto_custom`] takes it: `&F` or `&mut F`, reborrowed
/// for as short a time as the call needs, so that the never-called closure
/// around that call does not hold the argument for its whole lifetime.
/// Sealed.
#[doc(hidden)]
pub trait Argument: sealed::Argument {
    /// `&'x F` or `&'x mut F`.
    type Reborrowed<'x>
    where
        Self: 'x;
}

impl<F: ?Sized> sealed::Argument for &F {}
impl<F: ?Sized> Argument for &F {
    type Reborrowed<'x>
        = &'x F
    where
        Self: 'x;
}

impl<F: ?Sized> sealed::Argument for &mut F {}
impl<F: ?Sized> Argument for &mut F {
    type Reborrowed<'x>
        = &'x mut F
    where
        Self: 'x;
}

/// Stands where a cast function is type-checked, and checks nothing itself:
/// [`transmute`], type-checked by `cargo check` as well, carries the bounds,
/// so that a refused cast is not reported a second time from here.
/// Generated code calls it inside a closure that is never called.
///
/// Its argument is a fresh reborrow of the cast function's argument (see
/// [`Argument`]), so that a `&'a mut` argument stays usable for the cast
/// after the closure, whatever lifetime `'a` is.
///
/// ```
/// let _ = || velto::__private::velto_custom::<&str, &u8>("x");
///
/// fn keeps<'a>(s: &'a mut str) -> &'a mut str {
///     let _ = || velto::__private::velto_custom::<&'a mut str, &'a mut u8>(s);
///     s
/// }
/// assert_eq!(keeps(&mut String::from("x")), "x");
/// ```
#[inline(always)]
pub fn velto_custom<'x, From: Argument + 'x, To>(_argument: <From as Argument>::Reborrowed<'x>) {}

/// [`velto_custom`] for a cast function whose argument type is not written
/// as a reference (an owned pointer, an `Option`, a parenthesized or aliased
/// reference): it takes the argument by value, as the closure around it
/// does, and checks nothing itself.
///
/// ```
/// let _ = |b: Box<str>| velto::__private::velto_custom_by_value::<Box<str>, Box<u8>>(b);
/// ```
#[inline(always)]
pub fn velto_custom_by_value<From, To>(_argument: From) {}

/// The marker type `<T as VeltoCustom<F>>::CurrentCrate` for a cast from
/// `&F` or `&mut F` to `&T` or `&mut T` (see [`Cast`]).
///
/// Generated code evaluates `CurrentCrate::<From, To> {}`: the marker is
/// `#[non_exhaustive]`, so the expression compiles only in the crate that
/// defines `T`.
///
/// ```
/// #[repr(transparent)]
/// struct Name(str);
///
/// // What `#[derive(VeltoCustom)]` writes for `Name`.
/// const _: () = {
///     #[non_exhaustive]
///     struct VeltoCurrentCrate {}
///     unsafe impl velto::__private::VeltoCustom<str> for Name {
///         type CurrentCrate = VeltoCurrentCrate;
///     }
/// };
///
/// let _ = velto::__private::CurrentCrate::<&str, &Name> {};
/// let _ = velto::__private::CurrentCrate::<&mut str, &Name> {};
/// ```
pub type CurrentCrate<From, To> = <From as Cast<To>>::CurrentCrate;

/// Reinterprets the reference `from` as a reference of type `To`, after
/// checking the target struct's trivial fields and layout.
///
/// Compiles only for a pair that [`Cast`] links and whose kinds
/// [`SameKind`] accepts: `&'from F` to `&'to T` or `&'from mut F` to
/// `&'to mut T`, with `T: VeltoCustom<F>` and `'from: 'to`.
///
/// Two checks guard every cast, in a cast function that is compiled as well
/// as in a `const fn` cast that is only ever evaluated at compile time (say,
/// in the initializer of a `static`):
///
/// - An inline constant evaluates the struct's `__static_assert`, and with
///   it the [`check_trivial`] checks of its trivial fields. A failure stops
///   the build (`E0080`) once the cast is compiled or evaluated.
/// - The struct's size must equal its field's and its alignment must not
///   exceed the field's. For a sized struct `__static_assert` checks this
///   at compile time ([`SameLayout`]); for every other one it is measured
///   on the two pointees with the pointer's metadata, so for every
///   instantiation of a generic struct and for unsized fields too: the cast
///   panics before it hands out the reference, and a cast evaluated at
///   compile time stops the build. This refuses a struct whose `repr` an
///   attribute macro changed after the derive read it (a `repr(align)`),
///   which the derive cannot see; a field that such a macro added, removed
///   or retyped is refused by the type check that the derive writes beside
///   its impl.
///
/// # Safety
///
/// The bounds hold only for pairs whose layouts allow the cast, given sound
/// [`VeltoCustom`] implementations. What they cannot see is who casts: the
/// caller guarantees that it may make a `T` from any `F` without the struct's
/// own constructors, which is true in the struct's crate and nowhere else.
/// Generated code calls it only in a cast function whose body first builds
/// [`CurrentCrate`] with `{}`, which compiles only in the crate that derived
/// `VeltoCustom` for `T`.
///
/// ```
/// #[repr(transparent)]
/// struct Name(str);
///
/// // What `#[derive(VeltoCustom)]` writes for `Name`.
/// const _: () = {
///     #[non_exhaustive]
///     struct VeltoCurrentCrate {}
///     unsafe impl velto::__private::VeltoCustom<str> for Name {
///         type CurrentCrate = VeltoCurrentCrate;
///     }
/// };
///
/// let s = "ferris";
/// // SAFETY: `Name` is a transparent wrapper of `str`.
/// let name: &Name = unsafe { velto::__private::transmute::<&str, &Name>(s) };
/// assert_eq!(&name.0 as *const str, s as *const str);
/// ```
///
/// ```compile_fail,E0277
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
/// let _ = unsafe { velto::__private::transmute::<&str, &mut Name>("x") };
/// ```
#[inline(always)]
pub const unsafe fn transmute<From: Cast<To>, To>(from: From) -> To
where
    <From as Cast<To>>::Kind: SameKind<From, To>,
{
    const { <From as Cast<To>>::STATIC_ASSERT };
    // SAFETY: a reference pair linked by `Cast` (its kinds are references by `SameKind`); see the
    // safety contract of `VeltoCustom`.
    unsafe { reinterpret(from) }
}

/// [`transmute`] for a cast function that takes its argument by value:
/// references as [`transmute`] casts them, owned pointers through their
/// raw-pointer API (`into_raw` and `from_raw`, or a `Vec`'s parts with its
/// length and capacity), and `Option` of each. Not `const`: owned pointers
/// cannot be converted in a constant.
///
/// # Safety
///
/// As for [`transmute`]: the caller guarantees that it may make a `T` from
/// any `F`, which generated code establishes by building [`CurrentCrate`]
/// with `{}` first, in the crate of the struct.
///
/// ```
/// #[repr(transparent)]
/// struct Name(str);
///
/// // What `#[derive(VeltoCustom)]` writes for `Name`.
/// const _: () = {
///     #[non_exhaustive]
///     struct VeltoCurrentCrate {}
///     unsafe impl velto::__private::VeltoCustom<str> for Name {
///         type CurrentCrate = VeltoCurrentCrate;
///     }
/// };
///
/// let boxed: Box<str> = "ferris".into();
/// let at = &*boxed as *const str;
/// // SAFETY: `Name` is a transparent wrapper of `str`.
/// let name: Box<Name> = unsafe { velto::__private::transmute_by_value::<Box<str>, Box<Name>>(boxed) };
/// assert_eq!(&name.0 as *const str, at);
/// let some = Some(&name.0);
/// let again: Option<&Name> = unsafe { velto::__private::transmute_by_value(some) };
/// assert_eq!(&again.unwrap().0, "ferris");
/// ```
#[inline(always)]
pub unsafe fn transmute_by_value<From: Cast<To>, To>(from: From) -> To
where
    <From as Cast<To>>::Kind: SameKindByValue<From, To>,
{
    const { <From as Cast<To>>::STATIC_ASSERT };
    // SAFETY: the contract of `convert`, which this function carries.
    unsafe { from.convert() }
}

#[cold]
#[track_caller]
const fn layout_refused() -> ! {
    panic!(
        "velto: a cast function's struct does not have the size of its field, or needs a greater \
         alignment: an attribute macro changed the struct after `#[derive(VeltoCustom)]` read it"
    )
}
