// `VeltoCustom` with cast functions: the hidden marker of each struct stays inside its own block,
// so several structs of one module do not clash, and the casts keep the address.
use core::marker::PhantomData;

mod names {
    use core::marker::PhantomData;

    #[derive(velto::VeltoCustom)]
    #[repr(transparent)]
    pub struct Path<'a>(PhantomData<&'a ()>, str);

    #[derive(velto::VeltoCustom)]
    #[repr(transparent)]
    pub(crate) struct Key(str);

    #[derive(velto::VeltoCustom)]
    #[repr(transparent)]
    struct Private(u32);

    impl<'a> Path<'a> {
        #[velto::velto_custom]
        pub fn new(s: &str) -> &Path<'a>;
        pub fn as_str(&self) -> &str {
            &self.1
        }
    }

    impl Key {
        #[velto::velto_custom]
        pub const fn new(s: &str) -> &Key;
        #[velto::velto_custom]
        pub fn new_mut(s: &mut str) -> &mut Key;
        pub fn as_str(&self) -> &str {
            &self.0
        }
    }

    impl Private {
        #[velto::velto_custom]
        fn new_mut(n: &mut u32) -> &mut Private;
    }

    pub fn bump(n: &mut u32) {
        Private::new_mut(n).0 += 1;
    }
}

#[derive(velto::VeltoCustom)]
#[repr(C)]
struct Tagged<T: Copy, const N: usize>
where
    T: Default,
{
    #[trivial]
    tag: [u8; 0],
    value: [T; N],
    #[trivial]
    marker: PhantomData<T>,
}

impl<T: Copy + Default, const N: usize> Tagged<T, N> {
    #[velto::velto_custom]
    fn new_mut(value: &mut [T; N]) -> &mut Tagged<T, N>;
}

use names::{Key, Path};

const KEY: &Key = Key::new("const");

fn main() {
    let text = "a/b";
    let path = Path::new(text);
    assert_eq!(path.as_str(), "a/b");
    assert!(core::ptr::addr_eq(path as *const Path, text as *const str));
    assert_eq!(KEY.as_str(), "const");

    let mut owned = String::from("abc");
    let key = Key::new_mut(owned.as_mut_str());
    assert_eq!(key.as_str(), "abc");

    let mut n = 1;
    names::bump(&mut n);
    assert_eq!(n, 2);

    let mut values = [1i16, 2];
    Tagged::new_mut(&mut values).value[1] = 5;
    assert_eq!(values, [1, 5]);
}
