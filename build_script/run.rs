//! Runs the compilers, as many at once as cargo's job slots allow.

use crate::jobserver::Client;
use crate::text::*;
use std::fs;
use std::mem::ManuallyDrop;
use std::process::{Child, ExitStatus, Stdio};

/// How many compilers can run now: the one slot that cargo gave this build script, plus a token
/// for each slot that cargo's jobserver has free at this moment, `num_jobs` in all at most; without
/// a jobserver, `num_jobs`. The sources are split into that many units. In a busy build no slot is
/// free and one unit costs less than two compiled one after the other, which would parse the
/// shared headers twice; on an idle machine the units run side by side. The tokens taken go to
/// `tokens`, for `run_all`.
pub fn free_slots(client: &mut Option<Client>, num_jobs: usize, tokens: &mut Vec<usize>) -> usize {
    let Some(client) = client else {
        return num_jobs;
    };
    while 1 + tokens.len() < num_jobs {
        let Some(token) = client.take(0) else {
            break;
        };
        tokens.push(token);
    }
    1 + tokens.len()
}

/// Runs every command, its output going to its log, as many at once as job slots allow: the one
/// slot that cargo gave this build script, plus one per token taken from cargo's jobserver (those
/// in `tokens` already taken), or `num_jobs` slots without a jobserver. Returns what failed, with
/// the compilers' output; empty when all succeeded.
pub fn run_all(
    commands: &[Words],
    units: &[Text],
    logs: &[Text],
    mut client: Option<Client>,
    tokens: &mut Vec<usize>,
    num_jobs: usize,
) -> Text {
    // `tokens`: taken and not given back yet. The running compilers need one fewer than there are
    // of them, and those of compilers that ended are kept while others wait to start. A token is
    // the byte read from the jobserver, held as a `usize` like the other lists' numbers.
    // The compiler of each command started so far, while it runs.
    let children: &mut Vec<Option<ManuallyDrop<Child>>> = list();
    let mut running = 0;
    let mut failures = "";
    while children.len() < commands.len() || running > 0 {
        while children.len() < commands.len() {
            let free = running == 0
                || tokens.len() >= running
                || match &mut client {
                    Some(client) => match client.take(0) {
                        Some(token) => {
                            tokens.push(token);
                            true
                        }
                        None => false,
                    },
                    None => running < num_jobs,
                };
            if !free {
                break;
            }
            let job = children.len();
            let error = spawn(commands[job], logs[job], children);
            if error.is_empty() {
                running += 1;
            } else {
                failures = cat(&[
                    failures,
                    "running the C++ compiler `",
                    commands[job][0],
                    "`: ",
                    error,
                    "\n",
                ]);
            }
        }
        let waiting = children.len() < commands.len();
        let mut finished = false;
        for job in 0..children.len() {
            let Some(child) = &mut children[job] else {
                continue;
            };
            let Some(end) = ended(child) else {
                continue;
            };
            children[job] = None;
            running -= 1;
            finished = true;
            match end {
                Ok(status) if status.success() => {}
                Ok(status) => {
                    let said = match read(logs[job]) {
                        Some(said) => said,
                        None => "",
                    };
                    failures = cat(&[
                        failures,
                        "compiling ",
                        units[job],
                        " failed (",
                        shown(&status),
                        "):\n",
                        said,
                        "\n",
                    ]);
                }
                Err(()) => failures = cat(&[failures, "lost the compiler on ", units[job], "\n"]),
            }
        }
        // Once no compiler waits to start, the tokens that no running one needs go back.
        while !waiting && tokens.len() + 1 > running {
            let Some(token) = tokens.pop() else {
                break;
            };
            if let Some(client) = &mut client {
                client.put(token);
            }
        }
        if !finished && running > 0 {
            // Waits a little for a compiler to end, or for a token when some wait to start.
            match &mut client {
                Some(client) if waiting => {
                    if let Some(token) = client.take(5) {
                        tokens.push(token);
                    }
                }
                _ => std::thread::sleep(std::time::Duration::from_millis(5)),
            }
        }
    }
    failures
}

/// Starts a command with its output going to `log` (a pipe could fill up while the compilers are
/// only polled) and adds it to `children`. Returns why it could not be started, or nothing.
pub fn spawn(words: Words, log: Text, children: &mut Vec<Option<ManuallyDrop<Child>>>) -> Text {
    let job = children.len();
    children.push(None);
    let file = match fs::File::create(log) {
        Ok(file) => ManuallyDrop::new(file),
        Err(e) => return failed(e),
    };
    let copy = match file.try_clone() {
        Ok(copy) => ManuallyDrop::new(copy),
        Err(e) => return failed(e),
    };
    let started = command(words)
        .stdout(Stdio::from(ManuallyDrop::into_inner(file)))
        .stderr(Stdio::from(ManuallyDrop::into_inner(copy)))
        .spawn();
    match started {
        Ok(child) => children[job] = Some(ManuallyDrop::new(child)),
        Err(e) => return failed(e),
    }
    ""
}

/// Whether `child` has ended, and how; `Err` when it could not be asked.
pub fn ended(child: &mut Child) -> Option<Result<ExitStatus, ()>> {
    match child.try_wait() {
        Ok(None) => None,
        Ok(Some(status)) => Some(Ok(status)),
        Err(e) => {
            dropped(e);
            Some(Err(()))
        }
    }
}
