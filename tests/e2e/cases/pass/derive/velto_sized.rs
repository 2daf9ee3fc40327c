// Sized fields: both casts return the field's own address, and `velto_mut` writes through to the
// wrapped value.
use velto::Velto;

#[derive(Velto, Debug, PartialEq)]
#[repr(transparent)]
struct Meters(f64);

#[derive(Velto)]
#[repr(C)]
pub struct Counter {
    count: u32,
}

#[derive(Velto)]
#[repr(transparent)]
#[allow(non_camel_case_types)]
struct r#match(u8);

fn main() {
    let mut raw = 2.5;
    let addr = &raw as *const f64 as usize;
    let meters = Meters::velto_mut(&mut raw);
    assert_eq!(meters as *mut Meters as usize, addr);
    meters.0 *= 2.0;
    assert_eq!(raw, 5.0);
    assert_eq!(Meters::velto(&raw), &Meters(5.0));
    assert_eq!(Meters::velto(&raw) as *const Meters as usize, addr);

    let mut n = 41;
    Counter::velto_mut(&mut n).count += 1;
    assert_eq!(Counter::velto(&n).count, 42);
    assert!(core::ptr::eq(Counter::velto(&n) as *const Counter as *const u32, &n));

    assert_eq!(r#match::velto(&3).0, 3);
}
