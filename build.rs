//! Compiles the C++ core under `src/` into a static library and links it into the proc-macro.
//!
//! No registry crates: this is a small compiler driver of our own, with the conventions of the
//! usual C/C++ build helpers.
//!
//! - Compiler: `CXX_<target>`, `CXX_<target_with_underscores>`, `HOST_CXX` (`TARGET_CXX` when
//!   cross-compiling), `CXX`. The value is split at whitespace into a program and its leading
//!   arguments, so `CXX="ccache g++"` works. Without one: `c++`, `g++`, then `clang++` on `PATH`;
//!   for `*-windows-msvc`, `cl.exe` on `PATH`, else the newest Visual C++ tools of the
//!   installations that `vswhere.exe` lists. `cl.exe` and `clang-cl` get MSVC-style flags.
//! - Extra flags: `CXXFLAGS` under the same names, split at whitespace, after ours.
//! - Archiver: `AR` under the same names, else `ar` (MSVC: `lib.exe` on `PATH` or beside the
//!   compiler found). A name ending in `lib` (`lib.exe`, `llvm-lib`) gets MSVC-style arguments.
//! - C++ standard library: none, since the core uses none; `CXXSTDLIB` (same names) links one.
//! - Parallelism: tokens of cargo's jobserver (`CARGO_MAKEFLAGS`), never more; without one,
//!   `NUM_JOBS` compilers at once.
//!
//! The exact command of every translation unit goes to `$OUT_DIR/core-commands.txt`, one
//! shell-quoted command per line, so that the compile can be re-run and timed on its own.
//!
//! Every cold build compiles this script before anything else, so it is written plainly: few
//! generic types and closures of its own, no threads, the compiler probe run only once a compile
//! has failed.

use std::env;
use std::fs;
use std::io::ErrorKind;
use std::path::{Path, PathBuf};
use std::process::{Child, Command, Stdio};

/// Every flag that the core is compiled with by a GCC-style driver, before the user's
/// `CXXFLAGS`; the probe uses the same list. The core reports errors as values and uses no
/// run-time type data. -Og compiles in about three quarters of the CPU time of -O1 and still runs
/// the core faster than -O1 did before it dropped the standard containers; every user pays the
/// compile on a cold build. One level for every file: with g++ 12, -O0 everywhere saves about a
/// sixth of the compile but needs three times the instructions per expansion, and -O0 for the
/// rarely used grammar alone saved only 4 to 7 %, so a cheaper level does not pay.
const GNU_FLAGS: &[&str] = &[
    "-std=c++20",
    "-Og",
    // -fPIC here, but on Windows
    "-fvisibility=hidden",
    "-fno-exceptions",
    "-fno-rtti",
    "-w",
];

/// The same for `cl.exe` and `clang-cl`, plus the C runtime flag (`/MD`, or `/MT` for a
/// `crt-static` target, as Rust links it). /O1 is cl's lighter optimising level, the nearest to
/// -Og; no /EH flag leaves exceptions off; /utf-8 reads the sources as what they are.
const MSVC_FLAGS: &[&str] = &["/nologo", "/std:c++20", "/O1", "/GR-", "/utf-8", "/W0"];

/// The oldest compilers whose C++20 support covers the core.
const NEEDED: &str = "GCC (g++) 10 or newer, or Clang (clang++) 13 or newer, or MSVC 19.29 (Visual Studio 2019 16.11) or newer";

/// What the core needs of the compiler, in a few lines: the C++20 mode itself (`consteval` is
/// no keyword before it) and nothing of the standard library, which the core does not use.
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
    let msvc_target = lookup.target.contains("-windows-msvc");

    for name in ["CXX", "CXXFLAGS", "AR", "CXXSTDLIB"] {
        for var in lookup.names(name) {
            println!("cargo:rerun-if-env-changed={var}");
        }
    }

    let mut tried = String::new();
    let (cxx, tools_dir) = match lookup.get("CXX") {
        Some((var, value)) => match Tool::parse(&value) {
            Some(tool) => (tool, None),
            None => fail(&format!("{var} is set but empty")),
        },
        None => find_compiler(msvc_target, &mut tried),
    };
    let msvc = msvc_target && cl_like(&cxx);
    let mut user_flags: Vec<String> = Vec::new();
    if let Some((_, flags)) = lookup.get("CXXFLAGS") {
        for flag in flags.split_whitespace() {
            user_flags.push(flag.to_string());
        }
    }
    let ar = match lookup.get("AR") {
        Some((var, value)) => match Tool::parse(&value) {
            Some(tool) => tool,
            None => fail(&format!("{var} is set but empty")),
        },
        None => default_archiver(msvc_target, tools_dir.as_deref()),
    };
    let stdlib = match lookup.get("CXXSTDLIB") {
        Some((_, name)) => name.trim().to_string(),
        None => String::new(),
    };

    let mut flags: Vec<String> = Vec::new();
    if msvc {
        for flag in MSVC_FLAGS {
            flags.push(flag.to_string());
        }
        let features = env::var("CARGO_CFG_TARGET_FEATURE").unwrap_or_default();
        let crt_static = format!(",{features},").contains(",crt-static,");
        flags.push(if crt_static { "/MT" } else { "/MD" }.to_string());
        // clang-cl builds for its own host unless told; cl.exe is per target already.
        if stem(&cxx.program).eq_ignore_ascii_case("clang-cl") {
            flags.push(format!("--target={}", lookup.target));
        }
    } else {
        for flag in GNU_FLAGS {
            flags.push(flag.to_string());
            // Position-independent code for the shared object the proc-macro becomes; Windows
            // objects are relocatable as they are (and MinGW's g++ warns of the flag).
            if *flag == "-Og" && !lookup.target.contains("-windows-") {
                flags.push("-fPIC".to_string());
            }
        }
    }
    flags.append(&mut user_flags);

    let (sources, headers) = core_files(&src);
    for file in sources.iter().chain(&headers) {
        println!("cargo:rerun-if-changed={}", file.display());
    }

    let jobs = match env::var("NUM_JOBS") {
        Ok(j) => number(&j).unwrap_or(2).max(1) as usize,
        Err(_) => 2,
    };
    let units = unity_units(&sources, jobs, &out);
    let object_ext = if msvc { "obj" } else { "o" };
    let mut commands = Vec::new();
    let mut objects = Vec::new();
    let mut listing = String::new();
    for (k, unit) in units.iter().enumerate() {
        let object = out.join(format!("velto_core_{k}.{object_ext}"));
        let command = compile_command(&cxx, &flags, &src, unit, &object, msvc);
        listing.push_str(&command.display());
        listing.push('\n');
        commands.push(command);
        objects.push(object);
    }
    fs::write(out.join("core-commands.txt"), listing).expect("writing core-commands.txt");

    let mut names = Vec::new();
    for unit in &units {
        names.push(unit.display().to_string());
    }
    let failures = run_all(&commands, &names, jobs, &out);
    if !failures.is_empty() {
        explain_failure(&cxx, &flags, msvc, &out, &tried, &failures);
    }

    let lib = out.join(if msvc_target {
        "velto_core.lib"
    } else {
        "libvelto_core.a"
    });
    let _ = fs::remove_file(&lib);
    let mut archive = Command::new(&ar.program);
    archive.args(&ar.args);
    if lib_like(&ar) {
        let mut to = std::ffi::OsString::from("/OUT:");
        to.push(&lib);
        archive.arg("/NOLOGO").arg(to);
    } else {
        archive.arg("crs").arg(&lib);
    }
    let status = archive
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

    fn names(&self, base: &str) -> [String; 4] {
        [
            format!("{base}_{}", self.target),
            format!("{base}_{}", underscores(&self.target)),
            format!("{}_{base}", self.kind),
            base.to_string(),
        ]
    }

    /// The first of `names(base)` that is set, with its value.
    fn get(&self, base: &str) -> Option<(String, String)> {
        for name in self.names(base) {
            if let Ok(value) = env::var(&name) {
                return Some((name, value));
            }
        }
        None
    }
}

/// A program with its arguments: as configured (those that come before ours), or a whole command.
struct Tool {
    program: String,
    args: Vec<String>,
}

impl Tool {
    fn parse(value: &str) -> Option<Tool> {
        let mut words = value.split_whitespace();
        let program = words.next()?.to_string();
        let mut args = Vec::new();
        for word in words {
            args.push(word.to_string());
        }
        Some(Tool { program, args })
    }

    fn path(path: &Path) -> Tool {
        Tool {
            program: path.display().to_string(),
            args: Vec::new(),
        }
    }

    /// The command as a POSIX shell reads it.
    fn display(&self) -> String {
        let mut line = quote(&self.program);
        for arg in &self.args {
            line.push(' ');
            line.push_str(&quote(arg));
        }
        line
    }

    fn command(&self) -> Command {
        let mut command = Command::new(&self.program);
        command.args(&self.args).stdin(Stdio::null());
        command
    }
}

/// The file name of a program without `.exe` and a version suffix (`clang-cl-14` is `clang-cl`).
fn stem(program: &str) -> &str {
    let bytes = program.as_bytes();
    let mut start = bytes.len();
    while start > 0 && bytes[start - 1] != b'/' && bytes[start - 1] != b'\\' {
        start -= 1;
    }
    let mut end = bytes.len();
    if end - start > 4 && bytes[end - 4..].eq_ignore_ascii_case(b".exe") {
        end -= 4;
    }
    while end > start
        && (bytes[end - 1].is_ascii_digit() || bytes[end - 1] == b'.' || bytes[end - 1] == b'-')
    {
        end -= 1;
    }
    &program[start..end]
}

/// A decimal number of plain digits.
fn number(text: &str) -> Option<u32> {
    let mut value: u32 = 0;
    if text.is_empty() {
        return None;
    }
    for &b in text.as_bytes() {
        if !b.is_ascii_digit() {
            return None;
        }
        value = value.checked_mul(10)?.checked_add(u32::from(b - b'0'))?;
    }
    Some(value)
}

/// `text` with every `-` written as `_`.
fn underscores(text: &str) -> String {
    let mut out = String::new();
    for c in text.chars() {
        out.push(if c == '-' { '_' } else { c });
    }
    out
}

/// Whether the compiler takes MSVC-style flags: `cl` or `clang-cl`, also behind a wrapper such as
/// `sccache cl`.
fn cl_like(tool: &Tool) -> bool {
    let is_cl = |p: &str| {
        let s = stem(p);
        s.eq_ignore_ascii_case("cl") || s.eq_ignore_ascii_case("clang-cl")
    };
    is_cl(&tool.program) || tool.args.first().is_some_and(|a| is_cl(a))
}

/// Whether the archiver takes MSVC-style arguments: `lib.exe` or `llvm-lib`.
fn lib_like(tool: &Tool) -> bool {
    let s = stem(&tool.program);
    s.eq_ignore_ascii_case("lib") || s.eq_ignore_ascii_case("llvm-lib")
}

/// The file `name` in a directory of `PATH` (with `.exe` on a Windows host).
fn find_on_path(name: &str) -> Option<PathBuf> {
    let path = env::var_os("PATH")?;
    for dir in env::split_paths(&path) {
        let file = dir.join(name);
        if file.is_file() {
            return Some(file);
        }
        if cfg!(windows) && !name.ends_with(".exe") {
            let file = dir.join(format!("{name}.exe"));
            if file.is_file() {
                return Some(file);
            }
        }
    }
    None
}

/// The compiler when no variable names one, with the directory of the Visual C++ tools when it
/// came from there; `tried` collects what was looked for, for the hint.
fn find_compiler(msvc_target: bool, tried: &mut String) -> (Tool, Option<PathBuf>) {
    if msvc_target {
        tried.push_str("`cl.exe` on PATH");
        if find_on_path("cl.exe").is_some() {
            return (Tool::parse("cl.exe").expect("a name"), None);
        }
        tried.push_str(", then the Visual C++ tools that vswhere.exe lists");
        if let Some(dir) = vc_tools() {
            return (Tool::path(&dir.join("cl.exe")), Some(dir));
        }
    } else {
        for name in ["c++", "g++", "clang++"] {
            if !tried.is_empty() {
                tried.push_str(", ");
            }
            tried.push('`');
            tried.push_str(name);
            tried.push('`');
            if find_on_path(name).is_some() {
                return (Tool::parse(name).expect("a name"), None);
            }
        }
        tried.push_str(" on PATH");
    }
    fail(&format!(
        "velto_impl compiles its core with a C++20 compiler: {NEEDED}. None was found: tried \
         {tried}. {INSTALL}"
    ))
}

const INSTALL: &str = "Install one (on Debian or Ubuntu `apt-get install g++` or `apt-get install \
     clang`, on macOS the Xcode command line tools, on Windows the Visual Studio Build Tools with \
     the C++ workload), or point the CXX environment variable at it, for example `CXX=g++-12 cargo \
     build` or `CXX=clang++-15 cargo build`; flags in CXXFLAGS are passed to it too.";

/// The `bin\Host<host>\<target>` directory of the newest Visual C++ tools over every
/// installation that the Visual Studio installer's `vswhere.exe` reports.
fn vc_tools() -> Option<PathBuf> {
    let base = env::var_os("ProgramFiles(x86)").or_else(|| env::var_os("ProgramFiles"))?;
    let vswhere = Path::new(&base)
        .join("Microsoft Visual Studio")
        .join("Installer")
        .join("vswhere.exe");
    let output = Command::new(&vswhere)
        .args(["-products", "*", "-property", "installationPath", "-utf8"])
        .stdin(Stdio::null())
        .stderr(Stdio::null())
        .output()
        .ok()?;
    let arch = |triple: &str| match triple.split('-').next().unwrap_or("") {
        "aarch64" | "arm64ec" => "arm64",
        "i586" | "i686" => "x86",
        _ => "x64",
    };
    let host = format!("Host{}", arch(&env::var("HOST").unwrap_or_default()));
    let target = arch(&env::var("TARGET").unwrap_or_default());
    let mut best: Option<(Vec<u32>, PathBuf)> = None;
    for install in String::from_utf8_lossy(&output.stdout).lines() {
        let tools = Path::new(install.trim())
            .join("VC")
            .join("Tools")
            .join("MSVC");
        let Ok(entries) = fs::read_dir(&tools) else {
            continue;
        };
        for entry in entries.flatten() {
            let name = entry.file_name().to_string_lossy().to_string();
            let mut version = Vec::new();
            for part in name.split('.') {
                version.push(number(part).unwrap_or(0));
            }
            // Host tools of the machine's own kind first, else x64 ones (Windows on Arm runs them).
            for host_dir in [host.as_str(), "Hostx64"] {
                let dir = entry.path().join("bin").join(host_dir).join(target);
                if dir.join("cl.exe").is_file() {
                    let newer = match &best {
                        Some(b) => version > b.0,
                        None => true,
                    };
                    if newer {
                        best = Some((version, dir));
                    }
                    break;
                }
            }
        }
    }
    best.map(|b| b.1)
}

fn default_archiver(msvc_target: bool, tools_dir: Option<&Path>) -> Tool {
    if msvc_target {
        if find_on_path("lib.exe").is_some() {
            return Tool::parse("lib.exe").expect("a name");
        }
        if let Some(dir) = tools_dir {
            return Tool::path(&dir.join("lib.exe"));
        }
        return Tool::parse("lib.exe").expect("a name");
    }
    Tool::parse("ar").expect("a name")
}

fn compile_command(
    cxx: &Tool,
    flags: &[String],
    src: &Path,
    unit: &Path,
    object: &Path,
    msvc: bool,
) -> Tool {
    let mut args = cxx.args.clone();
    args.extend_from_slice(flags);
    if msvc {
        args.push(format!("/I{}", src.display()));
        args.push("/c".into());
        args.push(unit.display().to_string());
        args.push(format!("/Fo{}", object.display()));
    } else {
        args.push("-I".into());
        args.push(src.display().to_string());
        args.push("-c".into());
        args.push(unit.display().to_string());
        args.push("-o".into());
        args.push(object.display().to_string());
    }
    Tool {
        program: cxx.program.clone(),
        args,
    }
}

/// After a failed compile: a missing compiler, or one that fails a few lines of C++20 with the
/// same flags, is explained in one paragraph; a compiler that passes that probe has met a real
/// error, which is shown as the compiler gave it.
fn explain_failure(
    cxx: &Tool,
    flags: &[String],
    msvc: bool,
    out: &Path,
    tried: &str,
    failures: &str,
) -> ! {
    let source = out.join("velto_probe.cpp");
    fs::write(&source, PROBE).expect("writing the probe source");
    let probe = compile_command(
        cxx,
        flags,
        out,
        &source,
        &out.join(if msvc {
            "velto_probe.obj"
        } else {
            "velto_probe.o"
        }),
        msvc,
    );
    let (problem, detail) = match probe.command().output() {
        Ok(o) if o.status.success() => fail(failures),
        Ok(o) => {
            let mut said = String::from_utf8_lossy(&o.stderr).to_string();
            said.push_str(&String::from_utf8_lossy(&o.stdout));
            let first: Vec<&str> = said.lines().take(12).collect();
            (
                format!("fails to compile a short C++20 test ({})", o.status),
                format!("\nThe compiler said:\n{}", first.join("\n")),
            )
        }
        Err(e) if e.kind() == ErrorKind::NotFound => ("was not found".to_string(), String::new()),
        Err(e) => (format!("could not be run ({e})"), String::new()),
    };
    let looked = if tried.is_empty() {
        String::new()
    } else {
        format!(" (looked for {tried})")
    };
    fail(&format!(
        "velto_impl compiles its core with a C++20 compiler: {NEEDED}. The compiler `{}`{looked} \
         {problem}. {INSTALL}{detail}",
        cxx.display()
    ))
}

/// The `.cpp` sources and `.h` headers of the core, sorted.
fn core_files(src: &Path) -> (Vec<PathBuf>, Vec<PathBuf>) {
    fn walk(dir: &Path, sources: &mut Vec<PathBuf>, headers: &mut Vec<PathBuf>) {
        let mut entries: Vec<PathBuf> = Vec::new();
        match fs::read_dir(dir) {
            Ok(list) => {
                for entry in list.flatten() {
                    entries.push(entry.path());
                }
            }
            Err(e) => fail(&format!("reading {}: {e}", dir.display())),
        }
        sort_paths(&mut entries);
        for path in entries {
            if path.is_dir() {
                walk(&path, sources, headers);
            } else if path.extension().is_some_and(|x| x == "cpp") {
                sources.push(path);
            } else if path.extension().is_some_and(|x| x == "h") {
                headers.push(path);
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
    // Largest first; equal sizes keep the sorted order of `sources`.
    let mut sizes: Vec<u64> = Vec::new();
    let mut order: Vec<usize> = Vec::new();
    for (k, f) in sources.iter().enumerate() {
        let size = fs::metadata(f).map(|m| m.len()).unwrap_or(0);
        let mut at = order.len();
        for (i, &o) in order.iter().enumerate() {
            if sizes[o] < size {
                at = i;
                break;
            }
        }
        sizes.push(size);
        order.insert(at, k);
    }
    let mut loads = vec![0u64; count];
    let mut texts = vec![String::new(); count];
    for k in order {
        let mut lightest = 0;
        for g in 1..count {
            if loads[g] < loads[lightest] {
                lightest = g;
            }
        }
        loads[lightest] += sizes[k];
        texts[lightest].push_str(&format!("#include \"{}\"\n", sources[k].display()));
    }
    let mut units = Vec::new();
    for (k, text) in texts.iter().enumerate() {
        let unit = out.join(format!("velto_core_{k}.cpp"));
        // Rewriting an unchanged unit would only make the compiler's output look stale.
        if fs::read_to_string(&unit).ok().as_deref() != Some(text.as_str()) {
            fs::write(&unit, text).expect("writing a unity source");
        }
        units.push(unit);
    }
    units
}

/// Quotes `arg` for a POSIX shell when it holds anything but plain word characters.
fn quote(arg: &str) -> String {
    let mut plain = !arg.is_empty();
    for &b in arg.as_bytes() {
        plain &= b.is_ascii_alphanumeric() || b"_-+=/.,:@%".contains(&b);
    }
    if plain {
        return arg.to_string();
    }
    let mut quoted = String::from("'");
    for c in arg.chars() {
        if c == '\'' {
            quoted.push_str(r"'\''");
        } else {
            quoted.push(c);
        }
    }
    quoted.push('\'');
    quoted
}

/// One running compiler: the job's index and the jobserver token it holds (none for the one
/// token that cargo gave this script).
struct Running {
    child: Child,
    job: usize,
    token: Option<u8>,
}

/// Runs every job, as many at once as tokens allow: the one token that cargo gave this build
/// script, plus one per token taken from the jobserver. Without a jobserver, `jobs` at once.
/// Returns what failed, with the compilers' output; empty when all succeeded.
fn run_all(jobs: &[Tool], names: &[String], num_jobs: usize, out: &Path) -> String {
    let mut tokens = Tokens::new(num_jobs);
    let mut running: Vec<Running> = Vec::new();
    let mut next = 0;
    let mut implicit_free = true;
    let mut failures = String::new();
    while next < jobs.len() || !running.is_empty() {
        while next < jobs.len() {
            let token = if implicit_free {
                None
            } else if let Some(t) = tokens.take() {
                Some(t)
            } else {
                break;
            };
            match spawn(&jobs[next], &out.join(format!("velto_core_{next}.log"))) {
                Ok(child) => {
                    if token.is_none() {
                        implicit_free = false;
                    }
                    running.push(Running {
                        child,
                        job: next,
                        token,
                    });
                }
                Err(e) => {
                    if let Some(t) = token {
                        tokens.give_back(t, true);
                    }
                    failures.push_str(&format!(
                        "running the C++ compiler `{}`: {e}\n",
                        jobs[next].program
                    ));
                }
            }
            next += 1;
        }
        let mut finished = false;
        let mut k = 0;
        while k < running.len() {
            let done = running[k].child.try_wait();
            if let Ok(None) = done {
                k += 1;
                continue;
            }
            let r = running.swap_remove(k);
            match r.token {
                None => implicit_free = true,
                Some(t) => tokens.give_back(t, next < jobs.len()),
            }
            let what = &names[r.job];
            match done {
                Ok(Some(status)) if status.success() => {}
                Ok(Some(status)) => {
                    let log = out.join(format!("velto_core_{}.log", r.job));
                    failures.push_str(&format!(
                        "compiling {what} failed ({status}):\n{}\n",
                        fs::read_to_string(&log).unwrap_or_default()
                    ));
                }
                _ => failures.push_str(&format!("lost the compiler on {what}\n")),
            }
            finished = true;
        }
        if !finished && !running.is_empty() {
            // Waits a little for a job to end, or for a token when jobs wait for one.
            tokens.wait(next < jobs.len());
        }
    }
    tokens.release();
    failures
}

/// Starts a job with its output going to `log`: a pipe could fill up while the jobs are only
/// polled.
fn spawn(job: &Tool, log: &Path) -> std::io::Result<Child> {
    let file = fs::File::create(log)?;
    let file2 = file.try_clone()?;
    job.command().stdout(file).stderr(file2).spawn()
}

/// The extra tokens of a build: from cargo's jobserver when there is one, else a plain count.
/// Tokens read while no job could start yet are kept in `spare` for the next one.
struct Tokens {
    spare: Vec<u8>,
    count: usize,
    client: Option<jobserver::Client>,
}

impl Tokens {
    fn new(num_jobs: usize) -> Tokens {
        Tokens {
            spare: Vec::new(),
            count: num_jobs.saturating_sub(1),
            client: jobserver::Client::from_env(),
        }
    }

    /// An extra token if one is at hand now.
    fn take(&mut self) -> Option<u8> {
        if let Some(t) = self.spare.pop() {
            return Some(t);
        }
        match &mut self.client {
            Some(client) => client.take(0),
            None if self.count > 0 => {
                self.count -= 1;
                Some(b'+')
            }
            None => None,
        }
    }

    /// Keeps a token for the next job while jobs wait (`keep`), else returns it.
    fn give_back(&mut self, token: u8, keep: bool) {
        self.spare.push(token);
        if !keep {
            self.release();
        }
    }

    /// Waits about 5 ms, for a job to end or, when `want` says jobs wait, a token to come.
    fn wait(&mut self, want: bool) {
        if want {
            if let Some(client) = &mut self.client {
                if let Some(t) = client.take(5) {
                    self.spare.push(t);
                }
                return;
            }
        }
        std::thread::sleep(std::time::Duration::from_millis(5));
    }

    /// Returns every token this script took.
    fn release(&mut self) {
        while let Some(t) = self.spare.pop() {
            match &mut self.client {
                Some(client) => client.put(t),
                None => self.count += 1,
            }
        }
    }
}

/// The client side of the make-style jobserver that cargo hands to build scripts: a pipe (or a
/// named fifo) holding one byte per free job slot. Reading a byte takes a slot and writing it
/// back returns it. A token is taken without blocking and without a helper thread: `poll` says
/// when a byte is there, and only then is it read. Should another process take that byte first,
/// the read waits for the next token to be returned, which delays this script but loses nothing.
#[cfg(unix)]
mod jobserver {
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

    impl Client {
        /// The jobserver named by `CARGO_MAKEFLAGS`, if it is usable.
        pub fn from_env() -> Option<Client> {
            let flags = std::env::var("CARGO_MAKEFLAGS").ok()?;
            let mut auth = None;
            for f in flags.split_whitespace() {
                if let Some(a) = f
                    .strip_prefix("--jobserver-auth=")
                    .or_else(|| f.strip_prefix("--jobserver-fds="))
                {
                    auth = Some(a);
                }
            }
            let auth = auth?;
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
                let (r, w) = (super::number(r)? as i32, super::number(w)? as i32);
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
                read: ManuallyDrop::new(read),
                write: ManuallyDrop::new(write),
            })
        }

        /// A token, waiting at most `timeout_ms` for one to be there.
        pub fn take(&mut self, timeout_ms: c_int) -> Option<u8> {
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
                Ok(1) => Some(byte[0]),
                _ => None,
            }
        }

        pub fn put(&mut self, token: u8) {
            let _ = (&*self.write).write_all(&[token]);
        }
    }
}

/// Cargo's jobserver on Windows: a named semaphore (`--jobserver-auth=NAME`) whose count is the
/// free job slots. Waiting on it takes a slot, releasing it returns one.
#[cfg(windows)]
mod jobserver {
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
            let flags = std::env::var("CARGO_MAKEFLAGS").ok()?;
            let mut auth = None;
            for f in flags.split_whitespace() {
                if let Some(a) = f.strip_prefix("--jobserver-auth=") {
                    auth = Some(a);
                }
            }
            let mut name = auth?.as_bytes().to_vec();
            if name.contains(&0) {
                return None;
            }
            name.push(0);
            // SAFETY: a NUL-terminated name that outlives the call.
            let semaphore =
                unsafe { OpenSemaphoreA(SYNCHRONIZE | SEMAPHORE_MODIFY_STATE, 0, name.as_ptr()) };
            if semaphore == 0 {
                return None;
            }
            // The handle is never closed: the process ends soon after the compiles.
            Some(Client { semaphore })
        }

        pub fn take(&mut self, timeout_ms: i32) -> Option<u8> {
            // SAFETY: an open semaphore handle.
            let got = unsafe { WaitForSingleObject(self.semaphore, timeout_ms.max(0) as u32) };
            if got == WAIT_OBJECT_0 {
                Some(b'+')
            } else {
                None
            }
        }

        pub fn put(&mut self, _token: u8) {
            // SAFETY: an open semaphore handle; the previous count is not wanted.
            unsafe { ReleaseSemaphore(self.semaphore, 1, std::ptr::null_mut()) };
        }
    }
}

/// Elsewhere no jobserver is read: `NUM_JOBS` compilers at once.
#[cfg(not(any(unix, windows)))]
mod jobserver {
    pub struct Client;

    impl Client {
        pub fn from_env() -> Option<Client> {
            None
        }

        pub fn take(&mut self, _timeout_ms: i32) -> Option<u8> {
            None
        }

        pub fn put(&mut self, _token: u8) {}
    }
}
