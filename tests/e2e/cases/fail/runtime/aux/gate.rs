//! A capability: whoever holds `&mut Token` may touch the one slot, and only this crate makes a
//! `Token`, once.
pub struct Token {
    _private: (),
}

pub fn take() -> Option<&'static mut Token> {
    None
}
