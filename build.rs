//! Compiles the C++ core under `src/` into a static library and links it into the proc-macro.
//!
//! No registry crates: this is a small compiler driver of our own, with the conventions of the
//! usual C/C++ build helpers.
//!
//! - Compiler: `CXX_<target>`, `CXX_<target_with_underscores>`, `HOST_CXX` (`TARGET_CXX` when
//!   cross-compiling), `CXX`, else `c++`. The value is split at whitespace into a program and its
//!   leading arguments, so `CXX="ccache g++"` works.
//! - Extra flags: `CXXFLAGS` under the same names, split at whitespace, after ours.
//! - Archiver: `AR` under the same names, else `ar`.
//! - C++ standard library: `libstdc++` on GNU/Linux and other GNU targets, `libc++` on Apple
//!   targets and the BSDs; `CXXSTDLIB` (same names) overrides it, and an empty value links none.
//! - Parallelism: tokens of cargo's jobserver (`CARGO_MAKEFLAGS`), never more; without one,
//!   `NUM_JOBS` compilers at once.
//!
//! The exact command of every translation unit goes to `$OUT_DIR/core-commands.txt`, one
//! shell-quoted command per line, so that the compile can be re-run and timed on its own.

use std::env;
use std::fs;
use std::io::ErrorKind;
use std::path::{Path, PathBuf};
use std::process::{Child, Command, Stdio};
use std::time::Duration;

/// Every flag that the core is compiled with, before the user's `CXXFLAGS`; the probe uses the
/// same list. The core reports errors as values and uses no run-time type data. -Og compiles in
/// about three quarters of the CPU time of -O1 and still runs the core faster than -O1 did before
/// it dropped the standard containers; every user pays the compile on a cold build. One level for
/// every file: with g++ 12, -O0 everywhere saves about a sixth of the compile but needs three
/// times the instructions per expansion, and -O0 for the rarely used grammar alone saved only 4
/// to 7 %, so a cheaper level does not pay.
const CORE_FLAGS: &[&str] = &[
    "-std=c++20",
    "-Og",
    "-fPIC",
    "-fvisibility=hidden",
    "-fno-exceptions",
    "-fno-rtti",
    "-w",
];

/// The oldest compilers whose C++20 support covers the core.
const NEEDED: &str = "GCC (g++) 10 or newer, or Clang (clang++) 13 or newer";

/// What the core needs of the compiler, in a few lines: the C++20 mode itself (`consteval` is
/// no keyword before it) and nothing of the standard library, which the core does not use, so
/// that the check costs the compiler's start-up rather than the parsing of standard headers.
const PROBE: &str = r#"struct Probe { int first; int second; };
consteval int one() { return 1; }
int probe(const int* values, unsigned long count) {
  Probe p{.first = one(), .second = 2};
  return static_cast<int>(count) + p.first + p.second + (count != 0 ? values[0] : 0);
}
"#;

fn main() {
    let root = PathBuf::from(env::var("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    let out = PathBuf::from(env::var("OUT_DIR").expect("OUT_DIR"));
    let src = root.join("src");
    let lookup = Lookup::from_env();

    let (cxx_var, cxx) = lookup
        .get("CXX")
        .unwrap_or_else(|| ("default".into(), "c++".into()));
    let cxx = Tool::parse(&cxx).unwrap_or_else(|| fail(&format!("{cxx_var} is set but empty")));
    let user_flags: Vec<String> = match lookup.get("CXXFLAGS") {
        Some((_, flags)) => flags.split_whitespace().map(str::to_string).collect(),
        None => Vec::new(),
    };
    let (_, ar) = lookup
        .get("AR")
        .unwrap_or_else(|| ("default".into(), "ar".into()));
    let ar = Tool::parse(&ar).unwrap_or_else(|| fail("AR is set but empty"));
    let stdlib = match lookup.get("CXXSTDLIB") {
        Some((_, name)) => name.trim().to_string(),
        None => default_stdlib(&lookup.target).to_string(),
    };
    // First, so that a failure is the only thing cargo shows (a failed script always reruns).
    probe(&cxx, &user_flags, &out);

    for name in ["CXX", "CXXFLAGS", "AR", "CXXSTDLIB"] {
        for var in lookup.names(name) {
            println!("cargo:rerun-if-env-changed={var}");
        }
    }

    let (sources, headers) = core_files(&src);
    for file in sources.iter().chain(&headers) {
        println!("cargo:rerun-if-changed={}", file.display());
    }

    let jobs: usize = env::var("NUM_JOBS")
        .ok()
        .and_then(|j| j.parse().ok())
        .unwrap_or(2)
        .max(1);
    let units = unity_units(&sources, jobs, &out);
    let mut commands = Vec::new();
    let mut objects = Vec::new();
    for (k, unit) in units.iter().enumerate() {
        let object = out.join(format!("velto_core_{k}.o"));
        let mut args: Vec<String> = cxx.args.clone();
        args.extend(CORE_FLAGS.iter().map(|f| f.to_string()));
        args.extend(user_flags.iter().cloned());
        args.push("-I".into());
        args.push(src.display().to_string());
        args.push("-c".into());
        args.push(unit.display().to_string());
        args.push("-o".into());
        args.push(object.display().to_string());
        commands.push(Job {
            command: Tool {
                program: cxx.program.clone(),
                args,
            },
            what: unit.display().to_string(),
        });
        objects.push(object);
    }
    let listing: String = commands
        .iter()
        .map(|c| c.command.display() + "\n")
        .collect();
    fs::write(out.join("core-commands.txt"), listing).expect("writing core-commands.txt");

    run_all(commands, jobs, &out);

    let lib = out.join("libvelto_core.a");
    let _ = fs::remove_file(&lib);
    let status = Command::new(&ar.program)
        .args(&ar.args)
        .arg("crs")
        .arg(&lib)
        .args(&objects)
        .status()
        .unwrap_or_else(|e| fail(&format!("running the archiver `{}`: {e}", ar.program)));
    if !status.success() {
        fail(&format!(
            "archiving the C++ core with `{}` failed ({status})",
            ar.program
        ));
    }

    println!("cargo:rustc-link-search=native={}", out.display());
    println!("cargo:rustc-link-lib=static=velto_core");
    if !stdlib.is_empty() {
        println!("cargo:rustc-link-lib=dylib={stdlib}");
    }
}

/// Ends the build script with a message that cargo shows as it is.
fn fail(message: &str) -> ! {
    eprintln!("error: {message}");
    std::process::exit(1)
}

/// Environment variables looked up per target, most specific first.
struct Lookup {
    target: String,
    kind: &'static str,
}

impl Lookup {
    fn from_env() -> Lookup {
        let target = env::var("TARGET").unwrap_or_default();
        let host = env::var("HOST").unwrap_or_default();
        Lookup {
            kind: if target == host { "HOST" } else { "TARGET" },
            target,
        }
    }

    fn names(&self, base: &str) -> Vec<String> {
        vec![
            format!("{base}_{}", self.target),
            format!("{base}_{}", self.target.replace('-', "_")),
            format!("{}_{base}", self.kind),
            base.to_string(),
        ]
    }

    /// The first of `names(base)` that is set, with its value.
    fn get(&self, base: &str) -> Option<(String, String)> {
        self.names(base)
            .into_iter()
            .find_map(|name| env::var(&name).ok().map(|v| (name, v)))
    }
}

fn default_stdlib(target: &str) -> &'static str {
    if target.contains("apple")
        || target.contains("freebsd")
        || target.contains("openbsd")
        || target.contains("netbsd")
        || target.contains("dragonfly")
    {
        "c++"
    } else if target.contains("msvc") {
        ""
    } else {
        "stdc++"
    }
}

/// A program with its arguments: as configured (those that come before ours), or a whole command.
struct Tool {
    program: String,
    args: Vec<String>,
}

impl Tool {
    fn parse(value: &str) -> Option<Tool> {
        let mut words = value.split_whitespace().map(str::to_string);
        let program = words.next()?;
        Some(Tool {
            program,
            args: words.collect(),
        })
    }

    /// The command as a POSIX shell reads it.
    fn display(&self) -> String {
        std::iter::once(&self.program)
            .chain(&self.args)
            .map(|a| quote(a))
            .collect::<Vec<_>>()
            .join(" ")
    }
}

/// Compiles a few lines of C++20 with the compiler and flags of the real build, so that a missing
/// or too old compiler is reported in one paragraph rather than as a failed spawn or as errors
/// from deep inside the core.
fn probe(cxx: &Tool, user_flags: &[String], out: &Path) {
    let source = out.join("velto_probe.cpp");
    fs::write(&source, PROBE).expect("writing the probe source");
    let output = Command::new(&cxx.program)
        .args(&cxx.args)
        .args(CORE_FLAGS)
        .args(user_flags)
        .arg("-c")
        .arg(&source)
        .arg("-o")
        .arg(out.join("velto_probe.o"))
        .stdin(Stdio::null())
        .output();
    let (problem, detail) = match output {
        Ok(o) if o.status.success() => return,
        Ok(o) => {
            let stderr = String::from_utf8_lossy(&o.stderr);
            let first: Vec<&str> = stderr.lines().take(12).collect();
            let problem = format!("fails to compile a short C++20 test ({})", o.status);
            (
                problem,
                format!("\nThe compiler said:\n{}", first.join("\n")),
            )
        }
        Err(e) if e.kind() == ErrorKind::NotFound => ("was not found".to_string(), String::new()),
        Err(e) => (format!("could not be run ({e})"), String::new()),
    };
    fail(&format!(
        "velto_impl compiles its core with a C++20 compiler: {NEEDED}. The compiler `{}` \
         {problem}. Install one (on Debian or Ubuntu `apt-get install g++` or `apt-get install \
         clang`, on macOS the Xcode command line tools), or point the CXX environment variable \
         at it, for example `CXX=g++-12 cargo build` or `CXX=clang++-15 cargo build`; flags in \
         CXXFLAGS are passed to it too.{detail}",
        cxx.display()
    ))
}

/// The `.cpp` sources and `.h` headers of the core, sorted.
fn core_files(src: &Path) -> (Vec<PathBuf>, Vec<PathBuf>) {
    fn walk(dir: &Path, sources: &mut Vec<PathBuf>, headers: &mut Vec<PathBuf>) {
        let mut entries: Vec<PathBuf> = fs::read_dir(dir)
            .unwrap_or_else(|e| fail(&format!("reading {}: {e}", dir.display())))
            .filter_map(|e| e.ok().map(|e| e.path()))
            .collect();
        sort_paths(&mut entries);
        for path in entries {
            match path.extension().and_then(|x| x.to_str()) {
                _ if path.is_dir() => walk(&path, sources, headers),
                Some("cpp") => sources.push(path),
                Some("h") => headers.push(path),
                _ => {}
            }
        }
    }
    let (mut sources, mut headers) = (Vec::new(), Vec::new());
    walk(src, &mut sources, &mut headers);
    (sources, headers)
}

/// Sorts a directory listing of a few dozen paths. By hand: the standard sort's generic code
/// would be a large share of what this script takes to compile.
fn sort_paths(paths: &mut [PathBuf]) {
    for i in 1..paths.len() {
        let mut j = i;
        while j > 0 && paths[j - 1] > paths[j] {
            paths.swap(j - 1, j);
            j -= 1;
        }
    }
}

/// Each translation unit costs a compiler start and the parsing of the shared headers, so the
/// sources are compiled in a few unity units, one per job, balanced by size.
fn unity_units(sources: &[PathBuf], jobs: usize, out: &Path) -> Vec<PathBuf> {
    let count = jobs.min(sources.len()).max(1);
    let mut groups: Vec<(u64, Vec<&PathBuf>)> = vec![(0, Vec::new()); count];
    // Largest first; equal sizes keep the sorted order of `sources`.
    let mut by_size: Vec<(u64, &PathBuf)> = Vec::new();
    for f in sources {
        let size = fs::metadata(f).map(|m| m.len()).unwrap_or(0);
        let at = by_size
            .iter()
            .position(|e| e.0 < size)
            .unwrap_or(by_size.len());
        by_size.insert(at, (size, f));
    }
    for (size, file) in by_size {
        let lightest = groups
            .iter_mut()
            .min_by_key(|g| g.0)
            .expect("at least one group");
        lightest.0 += size;
        lightest.1.push(file);
    }
    let mut units = Vec::new();
    for (k, (_, group)) in groups.iter().enumerate() {
        let unit = out.join(format!("velto_core_{k}.cpp"));
        let text: String = group
            .iter()
            .map(|f| format!("#include \"{}\"\n", f.display()))
            .collect();
        // Rewriting an unchanged unit would only make the compiler's output look stale.
        if fs::read_to_string(&unit).ok().as_deref() != Some(text.as_str()) {
            fs::write(&unit, text).expect("writing a unity source");
        }
        units.push(unit);
    }
    units
}

/// One compiler run.
struct Job {
    command: Tool,
    what: String,
}

impl Job {
    /// Starts the job with its output going to `log`: a pipe could fill up while the jobs are
    /// only polled.
    fn spawn(&self, log: &Path) -> Child {
        let file = fs::File::create(log).expect("creating a compiler log");
        let file2 = file.try_clone().expect("cloning a compiler log");
        Command::new(&self.command.program)
            .args(&self.command.args)
            .stdin(Stdio::null())
            .stdout(file)
            .stderr(file2)
            .spawn()
            .unwrap_or_else(|e| {
                fail(&format!(
                    "running the C++ compiler `{}`: {e}",
                    self.command.program
                ))
            })
    }
}

/// Quotes `arg` for a POSIX shell when it holds anything but plain word characters.
fn quote(arg: &str) -> String {
    let plain = |c: char| c.is_ascii_alphanumeric() || "_-+=/.,:@%".contains(c);
    if !arg.is_empty() && arg.chars().all(plain) {
        arg.to_string()
    } else {
        format!("'{}'", arg.replace('\'', r"'\''"))
    }
}

/// Runs every job, as many at once as tokens allow: the one token that cargo gave this build
/// script, plus one per token taken from the jobserver. Without a jobserver, `jobs` at once.
fn run_all(jobs: Vec<Job>, num_jobs: usize, out: &Path) {
    let mut pending: std::collections::VecDeque<(usize, Job)> =
        jobs.into_iter().enumerate().collect();
    let mut tokens = Tokens::new(num_jobs);
    // Each running job holds either the implicit token (None) or one taken from the jobserver.
    let mut running: Vec<(Child, String, PathBuf, Option<u8>)> = Vec::new();
    let mut implicit_free = true;
    let mut failures = Vec::new();
    while !pending.is_empty() || !running.is_empty() {
        while !pending.is_empty() {
            let token = if implicit_free {
                implicit_free = false;
                None
            } else if let Some(t) = tokens.take() {
                Some(t)
            } else {
                break;
            };
            let (k, job) = pending.pop_front().expect("a pending job");
            let log = out.join(format!("velto_core_{k}.log"));
            running.push((job.spawn(&log), job.what, log, token));
        }
        tokens.want(!pending.is_empty());
        let mut k = 0;
        let mut finished = false;
        while k < running.len() {
            match running[k].0.try_wait() {
                Ok(None) => k += 1,
                done => {
                    let (_, what, log, token) = running.swap_remove(k);
                    match token {
                        None => implicit_free = true,
                        Some(t) => tokens.give_back(t),
                    }
                    match done {
                        Ok(Some(status)) if status.success() => {}
                        Ok(Some(status)) => failures.push(format!(
                            "compiling {what} failed ({status}):\n{}",
                            fs::read_to_string(&log).unwrap_or_default()
                        )),
                        _ => failures.push(format!("lost the compiler on {what}")),
                    }
                    finished = true;
                }
            }
        }
        if !finished && !running.is_empty() {
            tokens.wait(Duration::from_millis(5));
        }
    }
    tokens.want(false);
    tokens.finish();
    if !failures.is_empty() {
        fail(&failures.join("\n"));
    }
}

/// The extra tokens of a build: from cargo's jobserver when there is one, else a plain count.
struct Tokens {
    /// Tokens taken and not in use, kept while jobs wait.
    spare: Vec<u8>,
    wanted: bool,
    source: Source,
}

enum Source {
    /// No jobserver: this many extra jobs may run.
    Count(usize),
    #[cfg(unix)]
    Jobserver(jobserver::Client),
}

impl Tokens {
    fn new(num_jobs: usize) -> Tokens {
        #[cfg(unix)]
        if let Some(client) = jobserver::Client::from_env() {
            return Tokens {
                spare: Vec::new(),
                wanted: false,
                source: Source::Jobserver(client),
            };
        }
        Tokens {
            spare: Vec::new(),
            wanted: false,
            source: Source::Count(num_jobs.saturating_sub(1)),
        }
    }

    /// An extra token if one is at hand now.
    fn take(&mut self) -> Option<u8> {
        if let Some(t) = self.spare.pop() {
            return Some(t);
        }
        match &mut self.source {
            Source::Count(0) => None,
            Source::Count(n) => {
                *n -= 1;
                Some(b'+')
            }
            #[cfg(unix)]
            Source::Jobserver(client) => client.try_take(),
        }
    }

    /// Keeps a token for a waiting job, or returns it.
    fn give_back(&mut self, token: u8) {
        if self.wanted {
            self.spare.push(token);
            return;
        }
        match &mut self.source {
            Source::Count(n) => *n += 1,
            #[cfg(unix)]
            Source::Jobserver(client) => client.give_back(token),
        }
    }

    /// Whether jobs wait for tokens; `false` returns every token not in use.
    fn want(&mut self, more: bool) {
        self.wanted = more;
        if !more {
            for token in std::mem::take(&mut self.spare) {
                self.give_back(token);
            }
        }
        #[cfg(unix)]
        if let Source::Jobserver(client) = &mut self.source {
            client.want(more);
        }
    }

    fn finish(&mut self) {
        #[cfg(unix)]
        if let Source::Jobserver(client) = &mut self.source {
            client.finish();
        }
    }

    /// Waits a little for a job to end or a token to come.
    fn wait(&mut self, timeout: Duration) {
        match &mut self.source {
            Source::Count(_) => std::thread::sleep(timeout),
            #[cfg(unix)]
            Source::Jobserver(client) => {
                if let Some(t) = client.wait(timeout) {
                    self.spare.push(t);
                }
            }
        }
    }
}

/// The client side of the make-style jobserver that cargo hands to build scripts: a pipe (or a
/// named fifo) holding one byte per free job slot. Reading a byte takes a slot and writing it
/// back returns it.
///
/// Standard Rust cannot read without blocking, so a thread blocks on the pipe while jobs wait
/// for tokens and leaves what it reads in the shared state. At the end it may still be blocked,
/// and the tokens this script returns may wake it: it then writes its byte back and ends, and the
/// script waits for that before it exits, so no token leaves with the process. Only a mutex and a
/// condition variable: a channel's generic code made this script take about 40 % longer to
/// compile, which every cold build pays.
#[cfg(unix)]
mod jobserver {
    use std::fs::File;
    use std::io::{Read, Write};
    use std::mem::ManuallyDrop;
    use std::os::unix::fs::FileTypeExt;
    use std::os::unix::io::FromRawFd;
    use std::sync::{Arc, Condvar, Mutex, MutexGuard};
    use std::time::{Duration, Instant};

    #[derive(Default)]
    struct State {
        /// Jobs wait for tokens: the reader keeps what it reads here for the script.
        wanted: bool,
        /// The reader is running (possibly blocked in a read).
        reading: bool,
        /// Read and not yet taken.
        tokens: Vec<u8>,
    }

    struct Shared {
        state: Mutex<State>,
        /// A token arrived or the reader ended.
        changed: Condvar,
        write: ManuallyDrop<File>,
    }

    impl Shared {
        fn lock(&self) -> MutexGuard<'_, State> {
            self.state.lock().expect("jobserver state")
        }

        fn put(&self, token: u8) {
            let _ = (&*self.write).write_all(&[token]);
        }
    }

    pub struct Client {
        shared: Arc<Shared>,
        reader: Option<ManuallyDrop<File>>,
    }

    impl Client {
        /// The jobserver named by `CARGO_MAKEFLAGS`, if it is usable.
        pub fn from_env() -> Option<Client> {
            let flags = std::env::var("CARGO_MAKEFLAGS").ok()?;
            let auth = flags
                .split_whitespace()
                .filter_map(|f| {
                    f.strip_prefix("--jobserver-auth=")
                        .or_else(|| f.strip_prefix("--jobserver-fds="))
                })
                .next_back()?;
            let (read, write) = if let Some(path) = auth.strip_prefix("fifo:") {
                let open = || {
                    std::fs::OpenOptions::new()
                        .read(true)
                        .write(true)
                        .open(path)
                        .ok()
                };
                (open()?, open()?)
            } else {
                let (r, w) = auth.split_once(',')?;
                let (r, w): (i32, i32) = (r.parse().ok()?, w.parse().ok()?);
                // Only descriptors that are open pipes are cargo's; anything else is left alone.
                for fd in [r, w] {
                    let meta = std::fs::metadata(format!("/dev/fd/{fd}")).ok()?;
                    if !meta.file_type().is_fifo() {
                        return None;
                    }
                }
                // SAFETY: both are open descriptors of the jobserver pipe, inherited from cargo;
                // they are never closed here (ManuallyDrop below).
                unsafe { (File::from_raw_fd(r), File::from_raw_fd(w)) }
            };
            Some(Client {
                shared: Arc::new(Shared {
                    state: Mutex::new(State::default()),
                    changed: Condvar::new(),
                    write: ManuallyDrop::new(write),
                }),
                reader: Some(ManuallyDrop::new(read)),
            })
        }

        /// Whether jobs wait for tokens. The first `true` starts the reader; `false` returns
        /// every token read but not taken.
        pub fn want(&mut self, more: bool) {
            let mut state = self.shared.lock();
            state.wanted = more;
            if more {
                if let Some(mut read) = self.reader.take() {
                    state.reading = true;
                    let shared = Arc::clone(&self.shared);
                    std::thread::spawn(move || loop {
                        let mut byte = [0u8];
                        let got = matches!(read.read(&mut byte), Ok(1));
                        // Under the lock: once `want(false)` has returned what was kept, no
                        // token can be kept any more, only written back.
                        let mut state = shared.lock();
                        if got && state.wanted {
                            state.tokens.push(byte[0]);
                            shared.changed.notify_all();
                            continue;
                        }
                        if got {
                            shared.put(byte[0]);
                        }
                        state.reading = false;
                        shared.changed.notify_all();
                        return;
                    });
                }
            } else {
                for token in std::mem::take(&mut state.tokens) {
                    self.shared.put(token);
                }
            }
        }

        pub fn try_take(&mut self) -> Option<u8> {
            self.shared.lock().tokens.pop()
        }

        pub fn wait(&mut self, timeout: Duration) -> Option<u8> {
            let state = self.shared.lock();
            let mut state = if state.tokens.is_empty() {
                self.shared
                    .changed
                    .wait_timeout(state, timeout)
                    .expect("jobserver state")
                    .0
            } else {
                state
            };
            state.tokens.pop()
        }

        pub fn give_back(&self, token: u8) {
            self.shared.put(token);
        }

        /// Lets a reader that the returned tokens woke write its byte back before the process
        /// ends. A reader still blocked after that holds nothing.
        pub fn finish(&mut self) {
            let deadline = Instant::now() + Duration::from_millis(200);
            let mut state = self.shared.lock();
            while state.reading {
                let left = deadline.saturating_duration_since(Instant::now());
                if left.is_zero() {
                    return;
                }
                state = self
                    .shared
                    .changed
                    .wait_timeout(state, left)
                    .expect("jobserver state")
                    .0;
            }
        }
    }
}
