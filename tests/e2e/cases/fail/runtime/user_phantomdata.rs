//@ release
//! A user type that happens to be named `PhantomData` is trivial by name, but is not zero-sized.
use velto::Velto;

struct PhantomData(u16);

#[derive(Velto)]
#[repr(C)]
struct S {
    marker: PhantomData,
    inner: u16,
}

fn main() {
    let v = 3u16;
    let s = S::velto(&v);
    assert_eq!(s.inner, 3);
    let _ = s.marker.0;
}
