//@ release
// Without debug assertions the layout check is compiled out; the casts are unchanged.
use core::marker::PhantomData;
use velto::Velto;

#[derive(Velto)]
#[repr(transparent)]
struct Id<T>(u64, PhantomData<T>);

fn main() {
    let mut raw = 9;
    Id::<String>::velto_mut(&mut raw).0 += 1;
    assert_eq!(Id::<String>::velto(&raw).0, 10);
}
