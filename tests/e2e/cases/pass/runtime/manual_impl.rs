// The trait can be implemented by hand, and the derives' paths `::velto::Velto` resolve.
use velto::Velto;

#[repr(transparent)]
struct Meters(f64);

impl Velto for Meters {
    type From = f64;

    fn velto(from: &f64) -> &Meters {
        // SAFETY: `Meters` is a transparent wrapper of `f64`.
        unsafe { &*(from as *const f64 as *const Meters) }
    }

    fn velto_mut(from: &mut f64) -> &mut Meters {
        // SAFETY: as above.
        unsafe { &mut *(from as *mut f64 as *mut Meters) }
    }
}

fn main() {
    let mut raw = 2.5;
    Meters::velto_mut(&mut raw).0 *= 2.0;
    assert_eq!(<Meters as ::velto::Velto>::velto(&raw).0, 5.0);
    assert!(core::ptr::eq(Meters::velto(&raw), &raw as *const f64 as *const Meters));
}
