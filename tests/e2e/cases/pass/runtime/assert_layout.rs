//! `assert_layout` on its own: a mismatch panics naming the struct, its field type and both
//! layouts; a packed struct's lower alignment does not panic; layouts not known where the impl is
//! written are not measured, whatever the types, since safe code may name any pair of them.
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
    );
    assert_layout::<str, str>("Name", Layout::<str>::SIZE, Layout::<str>::SIZE, None, None);
    assert!(Layout::<[u16]>::SIZE.is_none());
    assert_eq!(Layout::<[u16; 3]>::SIZE.map(|f| f()), Some(6));
    assert_eq!(Layout::<[u16; 3]>::ALIGN.map(|f| f()), Some(2));
    // Called directly with types whose pointers have different metadata: nothing is read.
    assert_layout::<dyn core::fmt::Debug, [u8]>("Any", None, None, None, None);
    assert_layout::<[u64], u8>("Any", None, Some(|| 1), None, Some(|| 1));

    std::panic::set_hook(Box::new(|_| {}));
    let size = message(|| assert_layout::<[u32; 2], u32>("Wide", Some(|| 8), Some(|| 4), Some(|| 4), Some(|| 4)));
    assert!(size.contains("`Wide` has size 8 and alignment 4"), "{size}");
    assert!(size.contains("field type `u32` has size 4 and alignment 4"), "{size}");
    let align = message(|| assert_layout::<u32, [u8; 4]>("Aligned", Some(|| 4), Some(|| 4), Some(|| 4), Some(|| 1)));
    assert!(align.contains("`Aligned` has size 4 and alignment 4"), "{align}");
    assert!(align.contains("`[u8; 4]` has size 4 and alignment 1"), "{align}");
}
