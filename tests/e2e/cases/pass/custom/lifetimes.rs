//! Cast functions compile and keep the address with every way of naming the lifetime, for shared
//! and mutable references alike: elided, the function's own, the impl's, `'static`, several
//! lifetimes, with where clauses, generics, `const` and `unsafe`.
use velto::{velto_custom, VeltoCustom};

#[derive(VeltoCustom)]
#[repr(transparent)]
pub struct Ident(str);

#[derive(VeltoCustom)]
#[repr(transparent)]
pub struct Wrap<T: ?Sized>(T);

#[velto_custom]
fn elided(s: &mut str) -> &mut Ident;

#[velto_custom]
fn own<'a>(s: &'a mut str) -> &'a mut Ident;

#[velto_custom]
fn own_shared<'a>(s: &'a str) -> &'a Ident;

#[velto_custom]
fn forever(s: &'static mut str) -> &'static mut Ident;

#[velto_custom]
fn shorter<'long: 'short, 'short>(s: &'long mut str) -> &'short mut Ident;

#[velto_custom]
fn bounded<'a, 'b>(s: &'a mut str) -> &'b mut Ident
where
    'a: 'b;

#[velto_custom]
fn generic<'a, T: ?Sized>(v: &'a mut T) -> &'a mut Wrap<T>;

#[velto_custom]
const fn constant<'a>(s: &'a mut str) -> &'a mut Ident;

#[velto_custom]
unsafe fn not_safe<'a>(s: &'a mut str) -> &'a mut Ident;

struct Holder<'a>(&'a mut str);

impl<'a> Holder<'a> {
    #[velto_custom]
    fn from_impl(s: &'a mut str) -> &'a mut Ident;

    #[velto_custom]
    fn from_impl_shared(s: &'a str) -> &'a Ident;
}

fn same(ident: &Ident, at: *const u8) {
    assert_eq!(ident.0.as_ptr(), at);
}

fn main() {
    let mut text = String::from("name");
    let at = text.as_ptr();
    same(elided(&mut text), at);
    same(own(&mut text), at);
    same(own_shared(&text), at);
    same(shorter(&mut text), at);
    same(bounded(&mut text), at);
    assert_eq!(generic(text.as_mut_str()).0.as_ptr(), at);
    assert_eq!(*generic(&mut 7u8), Wrap(7));
    same(constant(&mut text), at);
    // SAFETY: nothing to uphold; the declaration is `unsafe` only to show it is kept.
    same(unsafe { not_safe(&mut text) }, at);
    same(Holder::from_impl(&mut text), at);
    same(Holder::from_impl_shared(&text), at);
    let leaked: &'static mut str = Box::leak(String::from("static").into_boxed_str());
    let leaked_at = leaked.as_ptr();
    let ident = forever(leaked);
    ident.0.make_ascii_uppercase();
    same(ident, leaked_at);
    assert_eq!(&ident.0, "STATIC");
    let holder = Holder(&mut text);
    let _ = holder.0.len();
    // The leaked string lives to the end; give it back so that memcheck sees no leak.
    // SAFETY: `ident` is the only reference left to the leaked allocation.
    drop(unsafe { Box::from_raw(&mut ident.0 as *mut str) });
}

impl PartialEq for Wrap<u8> {
    fn eq(&self, other: &Self) -> bool {
        self.0 == other.0
    }
}

impl core::fmt::Debug for Wrap<u8> {
    fn fmt(&self, f: &mut core::fmt::Formatter<'_>) -> core::fmt::Result {
        self.0.fmt(f)
    }
}
