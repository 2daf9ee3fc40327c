//! `assert_layout` on its own: a mismatch panics naming the struct, its field type and both
//! layouts; a packed struct's lower alignment does not panic; layouts not known where the impl is
//! written are measured on the reference being cast.
use velto::__private::{assert_layout, Layout, LayoutUnsized};

#[repr(C, packed)]
struct Packed(u64);

fn message(f: fn()) -> String {
    let payload = std::panic::catch_unwind(f).expect_err("layout mismatch must panic");
    payload.downcast_ref::<String>().expect("formatted message").clone()
}

fn main() {
    assert_layout::<Packed, u64>(
        "Packed",
        Layout::<Packed>::SIZE,
        Layout::<u64>::SIZE,
        Layout::<Packed>::ALIGN,
        Layout::<u64>::ALIGN,
        &7,
    );
    assert_layout::<str, str>("Name", Layout::<str>::SIZE, Layout::<str>::SIZE, None, None, "ab");
    assert!(Layout::<[u16]>::SIZE.is_none());
    assert_eq!(Layout::<[u16; 3]>::SIZE.map(|f| f()), Some(6));
    assert_eq!(Layout::<[u16; 3]>::ALIGN.map(|f| f()), Some(2));

    std::panic::set_hook(Box::new(|_| {}));
    let size = message(|| {
        assert_layout::<[u32; 2], u32>("Wide", Some(|| 8), Some(|| 4), Some(|| 4), Some(|| 4), &1)
    });
    assert!(size.contains("`Wide` has size 8 and alignment 4"), "{size}");
    assert!(size.contains("field type `u32` has size 4 and alignment 4"), "{size}");
    let align = message(|| {
        assert_layout::<u32, [u8; 4]>("Aligned", Some(|| 4), Some(|| 4), Some(|| 4), Some(|| 1), &[0; 4])
    });
    assert!(align.contains("`Aligned` has size 4 and alignment 4"), "{align}");
    assert!(align.contains("`[u8; 4]` has size 4 and alignment 1"), "{align}");
    // Measured on the reference: a prefix before an unsized field, and a generic struct at a
    // sized parameter, which the impl's constants cannot see.
    #[repr(C)]
    struct Prefixed<T: ?Sized>(u16, T);
    let measured = message(|| {
        assert_layout::<Prefixed<[u16]>, [u16]>("Prefixed", None, None, None, None, &[1, 2][..])
    });
    assert!(measured.contains("`Prefixed` has size 6 and alignment 2"), "{measured}");
    assert!(measured.contains("`[u16]` has size 4 and alignment 2"), "{measured}");
    let sized = message(|| assert_layout::<Prefixed<u16>, u16>("Prefixed", None, None, None, None, &1));
    assert!(sized.contains("`Prefixed` has size 4 and alignment 2"), "{sized}");
    #[repr(transparent)]
    struct Same<T: ?Sized>(T);
    assert_layout::<Same<u8>, u8>("Same", None, None, None, None, &1);
    assert_layout::<Same<[u16]>, [u16]>("Same", None, None, None, None, &[1, 2][..]);
}
