// Unsized field types: the casts keep the address and the length or vtable of the reference.
use core::fmt::Debug;
use velto::Velto;

#[derive(Velto)]
#[repr(transparent)]
struct Name(str);

#[derive(Velto)]
#[repr(transparent)]
struct Words([u16]);

#[derive(Velto)]
#[repr(transparent)]
struct Shown(dyn Debug);

#[derive(Velto)]
#[repr(transparent)]
struct Items<T>([T]);

fn main() {
    let text = "ferris";
    let name = Name::velto(text);
    assert_eq!(&name.0, "ferris");
    assert!(core::ptr::eq(name as *const Name as *const u8, text.as_ptr()));

    let mut raw = [1u16, 2, 3];
    let words = Words::velto_mut(&mut raw);
    words.0[1] = 20;
    assert_eq!(words.0.len(), 3);
    assert_eq!(raw, [1, 20, 3]);

    let value = 7u8;
    let shown: &Shown = Shown::velto(&value);
    assert_eq!(format!("{:?}", &shown.0), "7");
    assert!(core::ptr::addr_eq(shown as *const Shown, &value as *const u8));

    let mut items = vec![String::from("a"), String::from("b")];
    Items::velto_mut(items.as_mut_slice()).0[0].push('!');
    assert_eq!(Items::velto(&items[..]).0.len(), 2);
    assert_eq!(items[0], "a!");
}
