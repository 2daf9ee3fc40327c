//! Cast functions of every accepted shape compile cleanly, and each returns the address it was
//! given.
use core::marker::PhantomData;
use velto::{velto_custom, VeltoCustom};

#[derive(VeltoCustom)]
#[repr(transparent)]
pub struct Name(str);

#[velto_custom]
pub fn from_str(s: &str) -> &Name;

#[derive(VeltoCustom)]
#[repr(transparent)]
pub struct Label<'a>(PhantomData<&'a ()>, str);

#[velto_custom()]
pub(crate) const fn label<'a>(x: &'a str) -> &'a Label<'static>;

#[derive(VeltoCustom)]
#[repr(C)]
pub struct Cell<T> {
    #[trivial]
    tag: (),
    value: T,
}

#[velto_custom]
fn cell<T>(x: &T) -> &Cell<T>
where
    T: Copy;

#[velto_custom]
fn cell_mut<T>(x: &mut T) -> &mut Cell<T>;

#[derive(VeltoCustom)]
#[repr(transparent)]
struct Bytes([u8]);

/// Wraps a byte slice.
///
/// The caller promises nothing: the cast is sound either way.
#[velto_custom]
#[inline(always)]
unsafe fn bytes(x: &[u8]) -> &Bytes;

#[velto_custom]
/// Documented after the attribute, and inlined as written.
#[inline(always)]
/// A second doc line.
const fn bytes_const(x: &[u8],) -> &Bytes;

const IN_CONST: &Label<'static> = label("const");
const BYTES_CONST: &Bytes = bytes_const(b"ab");

fn main() {
    let s = "ferris";
    assert_eq!(&from_str(s).0 as *const str, s as *const str);
    assert_eq!(&label(s).1 as *const str, s as *const str);
    assert_eq!(&IN_CONST.1, "const");

    let n = 7u64;
    assert_eq!(cell(&n) as *const Cell<u64> as usize, &n as *const u64 as usize);
    assert_eq!(cell(&n).value, 7);

    let mut m = String::from("a");
    let addr = &m as *const String as usize;
    let c = cell_mut(&mut m);
    assert_eq!(c as *const Cell<String> as usize, addr);
    c.value.push('b');
    assert_eq!(m, "ab");

    let raw = [1u8, 2, 3];
    // SAFETY: `bytes` has no precondition; `unsafe` is the declaration's own choice.
    let b = unsafe { bytes(&raw) };
    assert_eq!(&b.0 as *const [u8], &raw as *const [u8]);
    assert_eq!(&BYTES_CONST.0, b"ab");
    assert_eq!(&bytes_const(&raw).0 as *const [u8], &raw as *const [u8]);
}
