// Both derives take only structs. Each item stays defined (a derive never replaces it), so the
// uses in `main` add no errors.
#[derive(velto::Velto)]
#[repr(C)]
enum E {
    A,
}

#[derive(velto::VeltoCustom)]
#[repr(C)]
enum F {
    A(u8),
}

#[derive(velto::Velto)]
#[repr(C)]
union U {
    a: u8,
}

#[derive(velto::VeltoCustom)]
#[repr(C)]
union V {
    a: u8,
}

fn main() {
    let _ = (E::A, F::A(0), U { a: 0 }, V { a: 0 });
}
