//! Runs one command and records what it cost: wall time, CPU time of the command and everything
//! it waited for (the compiler, the C++ compiler under a build script), and the largest resident
//! set among them, which for a build is the compiler's.

use std::io::Write as _;
use std::path::Path;
use std::process::{Command, ExitCode};
use std::time::Instant;

#[repr(C)]
#[derive(Default)]
struct Timeval {
    sec: i64,
    usec: i64,
}

#[repr(C)]
#[derive(Default)]
struct Rusage {
    utime: Timeval,
    stime: Timeval,
    maxrss: i64,
    rest: [i64; 13],
}

const RUSAGE_CHILDREN: i32 = -1;

extern "C" {
    fn getrusage(who: i32, usage: *mut Rusage) -> i32;
}

fn seconds(t: &Timeval) -> f64 {
    t.sec as f64 + t.usec as f64 / 1e6
}

/// Appends `LABEL wall user sys maxrss_kib status` to `file` and exits with the command's status.
pub fn run(label: &str, file: &Path, command: &[&str]) -> std::io::Result<ExitCode> {
    let start = Instant::now();
    let status = Command::new(command[0]).args(&command[1..]).status()?;
    let wall = start.elapsed().as_secs_f64();
    let mut usage = Rusage::default();
    // SAFETY: `usage` is a live, writable struct of the layout getrusage fills on x86-64 Linux.
    if unsafe { getrusage(RUSAGE_CHILDREN, &mut usage) } != 0 {
        return Err(std::io::Error::last_os_error());
    }
    let code = status.code().unwrap_or(255);
    let mut out = std::fs::OpenOptions::new()
        .create(true)
        .append(true)
        .open(file)?;
    writeln!(
        out,
        "{label}\t{wall:.6}\t{:.6}\t{:.6}\t{}\t{code}",
        seconds(&usage.utime),
        seconds(&usage.stime),
        usage.maxrss
    )?;
    Ok(ExitCode::from(code.clamp(0, 255) as u8))
}
