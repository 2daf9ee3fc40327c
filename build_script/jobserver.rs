//! The client side of cargo's jobserver, which hands out job slots to the build script.

use crate::text::*;

pub use client::Client;

/// The value of the last `--jobserver-auth=` (or, from older cargo, `--jobserver-fds=`) in
/// `CARGO_MAKEFLAGS`, or nothing.
#[cfg(any(unix, windows))]
pub fn jobserver_auth() -> Text {
    let flags = list();
    words(var("CARGO_MAKEFLAGS"), flags);
    let mut auth = "";
    for flag in flags.iter() {
        if let Some(value) = after(flag, "--jobserver-auth=") {
            auth = value;
        } else if let Some(value) = after(flag, "--jobserver-fds=") {
            auth = value;
        }
    }
    auth
}

/// The client side of the make-style jobserver that cargo hands to build scripts: a pipe (or a
/// named fifo) holding one byte per free job slot. Reading a byte takes a slot and writing it
/// back returns it. A token is taken without blocking and without a helper thread: `poll` says
/// when a byte is there, and only then is it read. Should another process take that byte first,
/// the read waits for the next token to be returned, which delays this script but loses nothing.
#[cfg(unix)]
mod client {
    use std::fs::File;
    use std::io::{Read, Write};
    use std::mem::ManuallyDrop;
    use std::os::raw::c_int;
    use std::os::unix::fs::FileTypeExt;
    use std::os::unix::io::{AsRawFd, FromRawFd};

    #[repr(C)]
    struct PollFd {
        fd: c_int,
        events: i16,
        revents: i16,
    }
    const POLLIN: i16 = 1;
    #[cfg(any(target_os = "linux", target_os = "android"))]
    type Nfds = std::os::raw::c_ulong;
    #[cfg(not(any(target_os = "linux", target_os = "android")))]
    type Nfds = std::os::raw::c_uint;
    extern "C" {
        fn poll(fds: *mut PollFd, nfds: Nfds, timeout: c_int) -> c_int;
    }

    pub struct Client {
        read: ManuallyDrop<File>,
        write: ManuallyDrop<File>,
    }

    /// One end of the jobserver that `auth` names: the named fifo, opened for both, or the
    /// inherited descriptor of `read,write` that `second` picks, if it is an open pipe; anything
    /// else is left alone. It is never closed here (ManuallyDrop).
    fn end(auth: super::Text, second: bool) -> Option<ManuallyDrop<File>> {
        if let Some(path) = super::after(auth, "fifo:") {
            return match std::fs::OpenOptions::new()
                .read(true)
                .write(true)
                .open(path)
            {
                Ok(file) => Some(ManuallyDrop::new(file)),
                Err(e) => {
                    super::dropped(e);
                    None
                }
            };
        }
        let Some(comma) = super::find(auth.as_bytes(), b",", 0) else {
            return None;
        };
        let fd = if second {
            &auth[comma + 1..]
        } else {
            &auth[..comma]
        };
        let meta = match std::fs::metadata(super::cat(&["/dev/fd/", fd])) {
            Ok(meta) => meta,
            Err(e) => {
                super::dropped(e);
                return None;
            }
        };
        if !meta.file_type().is_fifo() {
            return None;
        }
        // SAFETY: an open descriptor of the jobserver pipe, inherited from cargo, which the
        // ManuallyDrop keeps from being closed.
        Some(ManuallyDrop::new(unsafe {
            File::from_raw_fd(super::number(fd) as c_int)
        }))
    }

    impl Client {
        /// The jobserver named by `CARGO_MAKEFLAGS`, if it is usable.
        pub fn from_env() -> Option<Client> {
            let auth = super::jobserver_auth();
            let Some(read) = end(auth, false) else {
                return None;
            };
            let Some(write) = end(auth, true) else {
                return None;
            };
            Some(Client { read, write })
        }

        /// A token, waiting at most `timeout_ms` for one to be there.
        pub fn take(&mut self, timeout_ms: c_int) -> Option<usize> {
            let mut fd = PollFd {
                fd: self.read.as_raw_fd(),
                events: POLLIN,
                revents: 0,
            };
            // SAFETY: one valid pollfd, for the duration of the call.
            let ready = unsafe { poll(&mut fd, 1, timeout_ms) };
            if ready != 1 || fd.revents & POLLIN == 0 {
                return None;
            }
            let mut byte = [0u8];
            match (&*self.read).read(&mut byte) {
                Ok(1) => Some(byte[0] as usize),
                Ok(_) => None,
                Err(e) => {
                    super::dropped(e);
                    None
                }
            }
        }

        pub fn put(&mut self, token: usize) {
            // One byte: a pipe takes it whole or not at all.
            if let Err(e) = (&*self.write).write(&[token as u8]) {
                super::dropped(e);
            }
        }
    }
}

/// Cargo's jobserver on Windows: a named semaphore (`--jobserver-auth=NAME`) whose count is the
/// free job slots. Waiting on it takes a slot, releasing it returns one.
#[cfg(windows)]
mod client {
    type Handle = isize;
    const SYNCHRONIZE: u32 = 0x0010_0000;
    const SEMAPHORE_MODIFY_STATE: u32 = 0x0002;
    const WAIT_OBJECT_0: u32 = 0;
    extern "system" {
        fn OpenSemaphoreA(access: u32, inherit: i32, name: *const u8) -> Handle;
        fn WaitForSingleObject(handle: Handle, milliseconds: u32) -> u32;
        fn ReleaseSemaphore(handle: Handle, count: i32, previous: *mut i32) -> i32;
    }

    pub struct Client {
        semaphore: Handle,
    }

    impl Client {
        pub fn from_env() -> Option<Client> {
            let auth = super::jobserver_auth();
            if auth.is_empty() || super::contains(auth, "\0") {
                return None;
            }
            let name = super::cat(&[auth, "\0"]);
            // SAFETY: a NUL-terminated name that outlives the call.
            let semaphore =
                unsafe { OpenSemaphoreA(SYNCHRONIZE | SEMAPHORE_MODIFY_STATE, 0, name.as_ptr()) };
            if semaphore == 0 {
                return None;
            }
            // The handle is never closed: the process ends soon after the compiles.
            Some(Client { semaphore })
        }

        pub fn take(&mut self, timeout_ms: i32) -> Option<usize> {
            // SAFETY: an open semaphore handle.
            let got = unsafe { WaitForSingleObject(self.semaphore, timeout_ms.max(0) as u32) };
            if got == WAIT_OBJECT_0 {
                Some(usize::from(b'+'))
            } else {
                None
            }
        }

        pub fn put(&mut self, _token: usize) {
            // SAFETY: an open semaphore handle; the previous count is not wanted.
            unsafe { ReleaseSemaphore(self.semaphore, 1, std::ptr::null_mut()) };
        }
    }
}

/// Elsewhere no jobserver is read: `NUM_JOBS` compilers at once.
#[cfg(not(any(unix, windows)))]
mod client {
    pub struct Client;

    impl Client {
        pub fn from_env() -> Option<Client> {
            None
        }

        pub fn take(&mut self, _timeout_ms: i32) -> Option<usize> {
            None
        }

        pub fn put(&mut self, _token: usize) {}
    }
}
