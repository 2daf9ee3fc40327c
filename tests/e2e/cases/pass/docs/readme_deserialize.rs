//! The plain Rust of `velto/README.md` under "Deserializing through the checked constructor", as
//! written there, for the `Username` of "The owned counterpart".
use velto::{velto_custom, VeltoCustom};

#[derive(VeltoCustom, Debug)]
#[repr(transparent)]
pub struct Username(str);

#[derive(Debug, PartialEq)]
pub struct InvalidUsername;

impl Username {
    #[velto_custom]
    fn new_unchecked(s: &str) -> &Username;

    pub fn new(s: &str) -> Result<&Username, InvalidUsername> {
        let valid = (1..=32).contains(&s.len())
            && s.bytes().all(|b| b.is_ascii_lowercase() || b.is_ascii_digit());
        if valid {
            Ok(Username::new_unchecked(s))
        } else {
            Err(InvalidUsername)
        }
    }
}

use std::fmt;

impl<'a> TryFrom<&'a str> for &'a Username {
    type Error = InvalidUsername;
    fn try_from(s: &'a str) -> Result<Self, InvalidUsername> {
        Username::new(s)
    }
}

impl fmt::Display for InvalidUsername {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str("a user name is 1 to 32 ASCII lowercase letters and digits")
    }
}

impl std::error::Error for InvalidUsername {}

fn main() {
    let input = String::from("ferris");
    let alias: &Username = input.as_str().try_into().unwrap();
    assert_eq!(&alias.0, "ferris");
    let error: Box<dyn std::error::Error> = <&Username>::try_from("Ferris").unwrap_err().into();
    assert!(error.to_string().contains("lowercase"));
}
