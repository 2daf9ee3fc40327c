// A field of `unsafe fn` type keeps its `unsafe`: the cast takes exactly that type, so safe code
// cannot slip an unsafe function into a safe function pointer, however the type was written.
#![allow(dead_code)]
use velto::Velto;

#[derive(Velto)]
#[repr(transparent)]
struct Callback(unsafe fn());

#[derive(Velto)]
#[repr(transparent)]
struct Foreign(unsafe extern "C" fn(u8) -> u8);

macro_rules! by_ty {
    ($name:ident, $t:ty) => {
        #[derive(Velto)]
        #[repr(transparent)]
        struct $name($t);
    };
}
by_ty!(ByTy, unsafe extern "C" fn(u8) -> u8);

macro_rules! by_tt {
    ($name:ident, $($t:tt)*) => {
        #[derive(Velto)]
        #[repr(transparent)]
        struct $name($($t)*);
    };
}
by_tt!(ByTt, for<'a> unsafe fn(&'a u8));

unsafe fn danger() {}
fn harmless() {}
extern "C" fn plain(x: u8) -> u8 {
    x
}
fn borrowed(_: &u8) {}

fn main() {
    let mut f: fn() = harmless;
    let c: &mut Callback = Callback::velto_mut(&mut f);
    c.0 = danger;
    f();

    let mut g: extern "C" fn(u8) -> u8 = plain;
    let _ = Foreign::velto_mut(&mut g);
    let _ = ByTy::velto_mut(&mut g);

    let mut h: for<'a> fn(&'a u8) = borrowed;
    let _ = ByTt::velto_mut(&mut h);
}
