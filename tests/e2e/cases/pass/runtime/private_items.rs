//! The public items of `velto::__private` that safe code can call, called directly with type
//! arguments no derive would write (pointees of different metadata, unsized pairs, mismatched
//! layouts): each returns, checks nothing it could get wrong, or panics before anything is read.
use core::fmt::Debug;
use core::marker::PhantomData;
use velto::__private::{
    assert_fits, assert_same_elements, assert_same_owned, assert_trivial, check_trivial,
    check_trivials, custom_field, trivial_field, velto_custom, velto_custom_by_value, CurrentCrate,
    Layout, LayoutUnsized, SameLayout, SameLayoutUnsized,
};

#[derive(velto::VeltoCustom)]
#[repr(transparent)]
pub struct Name(str);

fn panics(f: fn()) -> String {
    let payload = std::panic::catch_unwind(f).expect_err("must panic");
    match payload.downcast::<&str>() {
        Ok(message) => message.to_string(),
        Err(payload) => *payload.downcast::<String>().expect("a message"),
    }
}

fn main() {
    std::panic::set_hook(Box::new(|_| {}));

    // The type-checking stand-ins take their argument and do nothing with it.
    let mut field: *mut str = "abc" as *const str as *mut str;
    custom_field::<Name, str>(&mut field);
    velto_custom::<&dyn Debug, &[u8]>(&1u8);
    velto_custom::<&mut [u8], &mut dyn Debug>(&mut [1, 2][..]);
    velto_custom_by_value::<Box<dyn Debug>, Box<str>>(Box::new(1u8));
    velto_custom_by_value::<Option<&str>, Vec<u8>>(Some("x"));

    // The layout constants: the fallback checks nothing for unsized pairs of any metadata, and
    // the sized checks compare layouts without values.
    assert_eq!(<SameLayout<dyn Debug, [u8]> as SameLayoutUnsized>::REFERENCE, None);
    assert_eq!(<SameLayout<str, dyn Debug> as SameLayoutUnsized>::EXACT, None);
    assert_eq!(SameLayout::<u32, f32>::REFERENCE, Some(true));
    assert_eq!(SameLayout::<[u8; 2], u16>::REFERENCE, Some(true));
    assert_eq!(SameLayout::<[u8; 2], u16>::EXACT, Some(false));
    assert_fits(None);
    assert_fits(Some(true));
    assert!(<Layout<dyn Debug> as LayoutUnsized>::SIZE.is_none());
    assert_eq!(Layout::<[u64; 3]>::SIZE.map(|f| f()), Some(24));

    // Trivial types with hostile parameters: `PhantomData` of an unsized, uninhabited or
    // unconstructible type, and an empty array of one.
    assert_trivial::<PhantomData<dyn Debug>>();
    assert_trivial::<PhantomData<core::convert::Infallible>>();
    assert_trivial::<([core::convert::Infallible; 0], PhantomData<Name>)>();
    // The same checks at run time: they panic for a type that takes space or has no value, and
    // never hand out the value they make.
    check_trivial::<PhantomData<dyn Debug>>();
    let sized = panics(check_trivial::<u8>);
    assert!(sized.contains("must be zero-sized with alignment 1"), "{sized}");
    let fits = panics(|| assert_fits(Some(false)));
    assert!(fits.contains("does not have the size of its field"), "{fits}");
    // The pins' helpers only type-check: the closure is never called.
    let mut field: *mut PhantomData<u8> = core::ptr::null_mut();
    let _: PhantomData<PhantomData<u8>> = trivial_field::<PhantomData<u8>>(&mut field);
    check_trivials(|_: &mut Name| (PhantomData::<()>, ()));

    // The element and owned checks, called at run time, panic on a mismatch.
    assert_same_elements::<u32, [u8; 4]>();
    assert_same_owned::<u32, char>();
    let elements = panics(assert_same_elements::<u8, u16>);
    assert!(elements.contains("a cast of slices or arrays needs"), "{elements}");
    let aligned = panics(assert_same_elements::<[u8; 4], u32>);
    assert!(aligned.contains("no greater alignment"), "{aligned}");
    let owned = panics(assert_same_owned::<u32, [u8; 4]>);
    assert!(owned.contains("exactly its field's size and alignment"), "{owned}");

    // The marker of this crate's struct is this crate's to build.
    let _ = CurrentCrate::<&str, &Name> {};
    let _ = CurrentCrate::<Option<&mut str>, Option<&mut Name>> {};
}
