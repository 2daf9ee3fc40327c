//! The example of `velto/README.md` under "The owned counterpart", as written there.
use std::collections::HashMap;
use std::fmt;
use std::ops::Deref;
use std::str::FromStr;
use velto::{velto_custom, VeltoCustom};

/// A user name: 1 to 32 ASCII lowercase letters and digits.
#[derive(VeltoCustom, Debug, PartialEq, Eq, Hash, PartialOrd, Ord)]
#[repr(transparent)]
pub struct Username(str);

/// Why a string is not a [`Username`].
#[derive(Debug, PartialEq)]
pub struct InvalidUsername;

impl Username {
    #[velto_custom]
    fn new_unchecked(s: &str) -> &Username;
    #[velto_custom]
    fn boxed_unchecked(b: Box<str>) -> Box<Username>;

    fn check(s: &str) -> Result<(), InvalidUsername> {
        let valid = (1..=32).contains(&s.len())
            && s.bytes().all(|b| b.is_ascii_lowercase() || b.is_ascii_digit());
        if valid { Ok(()) } else { Err(InvalidUsername) }
    }

    pub fn new(s: &str) -> Result<&Username, InvalidUsername> {
        Username::check(s)?;
        Ok(Username::new_unchecked(s))
    }

    /// The owned name, in the allocation of `b`.
    pub fn from_boxed(b: Box<str>) -> Result<Box<Username>, InvalidUsername> {
        Username::check(&b)?;
        Ok(Username::boxed_unchecked(b))
    }
}

impl ToOwned for Username {
    type Owned = Box<Username>;
    fn to_owned(&self) -> Box<Username> {
        Username::boxed_unchecked(Box::from(&self.0))
    }
}

impl Clone for Box<Username> {
    fn clone(&self) -> Self {
        (**self).to_owned()
    }
}

impl TryFrom<String> for Box<Username> {
    type Error = InvalidUsername;
    fn try_from(s: String) -> Result<Self, InvalidUsername> {
        Username::from_boxed(s.into_boxed_str())
    }
}

impl FromStr for Box<Username> {
    type Err = InvalidUsername;
    fn from_str(s: &str) -> Result<Self, InvalidUsername> {
        Username::new(s).map(Username::to_owned)
    }
}

impl Deref for Username {
    type Target = str;
    fn deref(&self) -> &str {
        &self.0
    }
}

impl AsRef<str> for Username {
    fn as_ref(&self) -> &str {
        self
    }
}

impl fmt::Display for Username {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str(self)
    }
}

fn main() {
    let ferris: Box<Username> = "ferris".parse().unwrap();
    let mut logins = HashMap::new();
    logins.insert(ferris.clone(), 1);

    // Looked up with a borrowed name, without allocating.
    let key: &Username = Username::new("ferris").unwrap();
    *logins.get_mut(key).unwrap() += 1;
    assert_eq!(logins[key], 2);

    assert_eq!(format!("{ferris}: {} bytes", ferris.len()), "ferris: 6 bytes");
    assert_eq!(Box::<Username>::try_from(String::from("Ferris")), Err(InvalidUsername));
}
