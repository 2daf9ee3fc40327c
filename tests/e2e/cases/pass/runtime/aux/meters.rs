#[repr(transparent)]
pub struct Meters(pub f64);

impl velto::Velto for Meters {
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
