//! The example of `velto/README.md` under "The boundary is the crate, not the module", as
//! written there.
mod even {
    use velto::{velto_custom, VeltoCustom};

    /// An even number.
    #[derive(VeltoCustom, Debug)]
    #[repr(transparent)]
    pub struct Even(u32);

    impl Even {
        // Private to `even`: only `new` calls it.
        #[velto_custom]
        fn new_unchecked(n: &u32) -> &Even;

        pub fn new(n: &u32) -> Option<&Even> {
            (*n & 1 == 0).then(|| Even::new_unchecked(n))
        }

        pub fn get(&self) -> u32 {
            self.0
        }
    }
}

mod elsewhere {
    use crate::even::Even;

    // `Even(3)` is refused here (E0423), but this compiles.
    #[velto::velto_custom]
    pub fn odd(n: &u32) -> &Even;
}

fn main() {
    assert!(even::Even::new(&3).is_none());
    assert_eq!(elsewhere::odd(&3).get(), 3); // an odd `Even`
}
