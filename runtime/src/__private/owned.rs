//! Casts of owning pointers: `Box`, `Rc` and `Arc` of any field type, sized or not (`str`, a
//! slice, a `dyn Trait`, a struct of the user's), to the struct over it, and of a slice
//! element-wise to a slice of structs; and `Vec`.
//!
//! An owning pointer frees its allocation with the layout of its own pointee, so the struct must
//! have exactly the size and the alignment of its field (a `packed` struct does not). Element-wise
//! pairs are checked when the cast is compiled; a pointer to the field is measured on the value
//! before the cast, whatever the field type, since a pair generic over `F: ?Sized` cannot tell a
//! sized field from an unsized one. The derive, which can, tells it through
//! `VeltoCustom::__exact_layout`, so that a sized struct is refused when the cast is compiled as
//! well. Every conversion goes through the pointer's documented raw-pointer API.

use super::{sealed_cast, Cast, Owned, VeltoCustom, Wraps};
use alloc::boxed::Box;
use alloc::rc::Rc;
use alloc::sync::Arc;
use alloc::vec::Vec;
use core::mem::{align_of, align_of_val, size_of, size_of_val, ManuallyDrop};

/// Panics unless an allocation made for `F` may be freed as one for `T`: the same size and the
/// same alignment.
pub const fn assert_same_owned<F, T>() {
    if size_of::<T>() != size_of::<F>() || align_of::<T>() != align_of::<F>() {
        owned_refused();
    }
}

/// The same for unsized pointees, measured on the value; `T`'s pointer has `F`'s metadata.
///
/// As for references (see `reinterpret`), the target is measured through a reference made from
/// the source's pointer, since stable Rust cannot measure the pointee of a raw pointer; it claims
/// more bytes than the allocation only when the check is about to fail, which takes a struct whose
/// `repr` an attribute macro changed after the derive read it, and it is never read.
#[inline(always)]
fn check_owned_measured<F: ?Sized, T: ?Sized>(source: &F) {
    const { assert!(size_of::<*const T>() == size_of::<*const F>()) };
    // SAFETY: the same metadata (checked above); the target is measured, never read.
    let target = unsafe { core::mem::transmute_copy::<&F, &T>(&source) };
    if size_of_val(target) != size_of_val(source) || align_of_val(target) != align_of_val(source) {
        owned_refused();
    }
}

/// Refuses at compile time, where the derive could tell (a sized struct), an owned cast to a
/// struct that does not have exactly its field's size and alignment.
const fn refuse_inexact(exact: Option<bool>) {
    if let Some(false) = exact {
        owned_refused();
    }
}

#[cold]
#[track_caller]
const fn owned_refused() -> ! {
    panic!(
        "velto: an owned cast needs the struct to have exactly its field's size and alignment, \
         since the allocation is freed with the struct's layout: a `packed` struct, or one that \
         an attribute macro changed, cannot be cast"
    )
}

/// Reads the raw pointer `p` to `F` as one to `T`, keeping its metadata.
///
/// # Safety
///
/// `*mut T` has the metadata of `*mut F` (every caller checks the pointer sizes at compile time).
#[inline(always)]
unsafe fn retype<F: ?Sized, T: ?Sized>(p: *mut F) -> *mut T {
    const { assert!(size_of::<*mut T>() == size_of::<*mut F>()) };
    // SAFETY: the same metadata.
    unsafe { core::mem::transmute_copy::<*mut F, *mut T>(&p) }
}

/// One family of owning pointers: the field to the struct, for every field type, and a slice
/// element-wise. `$into_raw` and `$from_raw` are the family's raw-pointer API.
///
/// The two pairs cannot overlap: the first one at `$ptr<[F]> => $ptr<[T]>` would need
/// `[T]: VeltoCustom<[F]>`, which no crate can implement (neither slice is a type of its own).
macro_rules! owned_pairs {
    ($ptr:ident, $into_raw:path, $from_raw:path) => {
        cast_pairs! {
            [F: ?Sized, T: ?Sized + Wraps<F>] $ptr<F> => $ptr<T>, field F,
                kind (Owned, Owned), pointees F => T,
                check { refuse_inexact(<T as VeltoCustom<F>>::__exact_layout) },
                convert(from) {
                    check_owned_measured::<F, T>(&*from);
                    // SAFETY: the same size and alignment (measured above), and `*mut T` has the
                    // metadata of `*mut F` (`T`'s one non-trivial field, its last when unsized, is
                    // an `F`), so the allocation is one for `T` and a `dyn` field keeps its
                    // vtable; see `VeltoCustom`.
                    unsafe { $from_raw(retype::<F, T>($into_raw(from) as *mut F) as _) }
                };
            [F, T: Wraps<F>] $ptr<[F]> => $ptr<[T]>, field F,
                kind (Owned, Owned), pointees [F] => [T], check { assert_same_owned::<F, T>() },
                convert(from) {
                    // SAFETY: elements of the same size and alignment (checked when compiled), so
                    // the slice's allocation is one for as many `T`; see `VeltoCustom`.
                    unsafe { $from_raw(retype::<[F], [T]>($into_raw(from) as *mut [F]) as _) }
                };
        }
    };
}

owned_pairs!(Box, Box::into_raw, Box::from_raw);
owned_pairs!(Rc, Rc::into_raw, Rc::from_raw);
owned_pairs!(Arc, Arc::into_raw, Arc::from_raw);

cast_pairs! {
    [F, T: Wraps<F>] Vec<F> => Vec<T>, field F,
        kind (Owned, Owned), pointees [F] => [T], check { assert_same_owned::<F, T>() },
        convert(from) {
            let mut from = ManuallyDrop::new(from);
            let (ptr, len, capacity) = (from.as_mut_ptr(), from.len(), from.capacity());
            // SAFETY: the parts of a vector whose elements have the size and alignment of `T`
            // (checked when compiled), so its allocation is one for `capacity` of them and its
            // first `len` are initialised; the old vector is never dropped.
            unsafe { Vec::from_raw_parts(ptr.cast::<T>(), len, capacity) }
        };
}

impl<F: ?Sized, T: ?Sized> sealed_cast::SameKindByValue<Box<F>, Box<T>> for (Owned, Owned) {}
#[diagnostic::do_not_recommend]
impl<F: ?Sized, T: ?Sized> super::SameKindByValue<Box<F>, Box<T>> for (Owned, Owned) {}
impl<F: ?Sized, T: ?Sized> sealed_cast::SameKindByValue<Rc<F>, Rc<T>> for (Owned, Owned) {}
#[diagnostic::do_not_recommend]
impl<F: ?Sized, T: ?Sized> super::SameKindByValue<Rc<F>, Rc<T>> for (Owned, Owned) {}
impl<F: ?Sized, T: ?Sized> sealed_cast::SameKindByValue<Arc<F>, Arc<T>> for (Owned, Owned) {}
#[diagnostic::do_not_recommend]
impl<F: ?Sized, T: ?Sized> super::SameKindByValue<Arc<F>, Arc<T>> for (Owned, Owned) {}
impl<F, T> sealed_cast::SameKindByValue<Vec<F>, Vec<T>> for (Owned, Owned) {}
#[diagnostic::do_not_recommend]
impl<F, T> super::SameKindByValue<Vec<F>, Vec<T>> for (Owned, Owned) {}
