//! The example of `velto/README.md` under "Which derive to pick", as written there, in `main`.
#![allow(unused_variables)]

fn main() {
    use velto::{Velto, VeltoCustom, velto_custom};

    /// Any string: every crate may cast.
    #[derive(Velto)]
    #[repr(transparent)]
    pub struct Text(str);

    let text: &Text = Text::velto("anything at all");

    /// A non-empty ASCII identifier: only this crate casts, after checking.
    #[derive(VeltoCustom, Debug)]
    #[repr(transparent)]
    pub struct Name(str);

    #[derive(Debug, PartialEq)]
    pub enum Error {
        Empty,
        NotAscii,
    }

    impl Name {
        // Private: the one way to a `&Name` is through `new`.
        #[velto_custom]
        const fn new_unchecked(s: &str) -> &Name;

        pub fn new(s: &str) -> Result<&Name, Error> {
            if s.is_empty() {
                return Err(Error::Empty);
            }
            if !s.bytes().all(|b| b.is_ascii_alphanumeric() || b == b'_') {
                return Err(Error::NotAscii);
            }
            Ok(Name::new_unchecked(s))
        }

        pub fn as_str(&self) -> &str {
            &self.0
        }
    }

    assert_eq!(Name::new("ferris").unwrap().as_str(), "ferris");
    assert_eq!(Name::new("").unwrap_err(), Error::Empty);
}
