// Function-pointer fields with `unsafe`, `extern` and binders cast from exactly their own type,
// in both field forms and through macro fragments; cast functions take them as written.
use velto::{velto_custom, Velto, VeltoCustom};

#[derive(Velto)]
#[repr(transparent)]
struct Callback(unsafe fn() -> u8);

#[derive(Velto)]
#[repr(transparent)]
struct Named {
    f: unsafe extern "C" fn(u8) -> u8,
}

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
by_tt!(ByTt, for<'a> unsafe fn(&'a u8) -> u8);

#[derive(VeltoCustom)]
#[repr(transparent)]
struct D(unsafe fn() -> u8);

impl D {
    #[velto_custom]
    fn new(f: &unsafe fn() -> u8) -> &D;
}

unsafe fn seven() -> u8 {
    7
}
unsafe extern "C" fn double(x: u8) -> u8 {
    x * 2
}
unsafe fn first(x: &u8) -> u8 {
    *x
}

fn main() {
    let f: unsafe fn() -> u8 = seven;
    let c = Callback::velto(&f);
    assert_eq!(unsafe { (c.0)() }, 7);

    let g: unsafe extern "C" fn(u8) -> u8 = double;
    assert_eq!(unsafe { (Named::velto(&g).f)(4) }, 8);
    assert_eq!(unsafe { (ByTy::velto(&g).0)(5) }, 10);

    let mut h: for<'a> unsafe fn(&'a u8) -> u8 = first;
    assert_eq!(unsafe { (ByTt::velto_mut(&mut h).0)(&3) }, 3);

    let d = D::new(&f);
    assert!(core::ptr::eq(d as *const D as *const u8, &f as *const _ as *const u8));
    assert_eq!(unsafe { (d.0)() }, 7);
}
