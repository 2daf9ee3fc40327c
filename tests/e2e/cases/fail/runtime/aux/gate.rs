//! A capability: whoever holds `&mut Token` may touch the one slot, and only this crate makes a
//! `Token`, once.
pub struct Token {
    _private: (),
}

pub fn take() -> Option<&'static mut Token> {
    None
}

/// Proof that `init` ran: `default` checks it, and `lookup` relies on it.
#[derive(Clone, Copy)]
pub struct Init(());

static READY: std::sync::atomic::AtomicBool = std::sync::atomic::AtomicBool::new(false);

pub fn init() {
    READY.store(true, std::sync::atomic::Ordering::Release);
}

impl Default for Init {
    fn default() -> Init {
        assert!(READY.load(std::sync::atomic::Ordering::Acquire), "call gate::init() first");
        Init(())
    }
}
