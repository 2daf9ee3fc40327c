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
//! Every cold build compiles this script before anything else, so it is written to compile
//! quickly. Text is `&'static str`: a string built here is leaked (`Text`), as a process that runs
//! for a moment can afford, which spares the compiler the drop and unwind code of every owned
//! string. Paths are such text, text is joined with `cat` rather than formatted, strings are
//! searched byte by byte, and there are no closures, iterator chains, generic sorts or threads;
//! each of those would instantiate standard-library code that costs more to compile than all of
//! this. The compiler probe runs only once a compile has failed. Loops index their slices for
//! the same reason.
#![allow(clippy::needless_range_loop)]

use std::env;
use std::fs;
use std::path::MAIN_SEPARATOR;
use std::process::{Child, Command, Stdio};

/// Text that lives as long as the script: built once and never freed.
type Text = &'static str;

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

const INSTALL: &str = "Install one (on Debian or Ubuntu `apt-get install g++` or `apt-get install \
     clang`, on macOS the Xcode command line tools, on Windows the Visual Studio Build Tools with \
     the C++ workload), or point the CXX environment variable at it, for example `CXX=g++-12 cargo \
     build` or `CXX=clang++-15 cargo build`; flags in CXXFLAGS are passed to it too.";

fn main() {
    let root = var("CARGO_MANIFEST_DIR");
    let out = var("OUT_DIR");
    if root.is_empty() || out.is_empty() {
        fail("CARGO_MANIFEST_DIR and OUT_DIR are not set: this build script is run by cargo");
    }
    let src = join(root, "src");
    let target = var("TARGET");
    let kind = if target == var("HOST") {
        "HOST"
    } else {
        "TARGET"
    };
    let msvc_target = contains(target, "-windows-msvc");

    let mut said = "";
    for name in &["CXX", "CXXFLAGS", "AR", "CXXSTDLIB"] {
        for var in &names(name, target, kind) {
            said = cat(&[said, "cargo:rerun-if-env-changed=", var, "\n"]);
        }
    }

    let mut tried = "";
    let mut tools_dir = "";
    let cxx = match lookup("CXX", target, kind) {
        Some((var, value)) => configured(var, value),
        None => find_compiler(msvc_target, &mut tried, &mut tools_dir),
    };
    let msvc = msvc_target && cl_like(cxx);
    let ar = match lookup("AR", target, kind) {
        Some((var, value)) => configured(var, value),
        None => default_archiver(msvc_target, tools_dir),
    };
    let stdlib = match lookup("CXXSTDLIB", target, kind) {
        Some((_, name)) => trimmed(name),
        None => "",
    };

    let mut flags: Vec<Text> = Vec::new();
    if msvc {
        for flag in MSVC_FLAGS {
            flags.push(flag);
        }
        let features = cat(&[",", var("CARGO_CFG_TARGET_FEATURE"), ","]);
        flags.push(if contains(features, ",crt-static,") {
            "/MT"
        } else {
            "/MD"
        });
        // clang-cl builds for its own host unless told; cl.exe is per target already.
        if same(stem(cxx.program), "clang-cl") {
            flags.push(cat(&["--target=", target]));
        }
    } else {
        for flag in GNU_FLAGS {
            flags.push(flag);
            // Position-independent code for the shared object the proc-macro becomes; Windows
            // objects are relocatable as they are (and MinGW's g++ warns of the flag).
            if *flag == "-Og" && !contains(target, "-windows-") {
                flags.push("-fPIC");
            }
        }
    }
    if let Some((_, value)) = lookup("CXXFLAGS", target, kind) {
        words(value, &mut flags);
    }
    let flags: &[Text] = flags.leak();

    let mut sources = Vec::new();
    let mut sizes = Vec::new();
    core_files(src, &mut sources, &mut sizes, &mut said);
    print!("{said}");

    let jobs = match number(var("NUM_JOBS")) {
        Some(j) if j > 0 => j,
        _ => 2,
    };
    let units = unity_units(&sources, &sizes, jobs, out);
    let object_ext = if msvc { ".obj" } else { ".o" };
    let mut commands = Vec::new();
    let mut objects = Vec::new();
    let mut listing = "";
    for k in 0..units.len() {
        let object = join(out, cat(&["velto_core_", decimal(k), object_ext]));
        let command = compile_command(cxx, flags, src, units[k], object, msvc);
        listing = cat(&[listing, command.display(), "\n"]);
        commands.push(command);
        objects.push(object);
    }
    write(join(out, "core-commands.txt"), listing);

    let failures = run_all(&commands, &units, jobs, out);
    if !failures.is_empty() {
        explain_failure(cxx, flags, msvc, out, tried, failures);
    }

    let lib = join(
        out,
        if msvc_target {
            "velto_core.lib"
        } else {
            "libvelto_core.a"
        },
    );
    let _ = fs::remove_file(lib);
    let mut archive = ar.command();
    if lib_like(ar) {
        archive.arg("/NOLOGO").arg(cat(&["/OUT:", lib]));
    } else {
        archive.arg("crs").arg(lib);
    }
    for object in &objects {
        archive.arg(object);
    }
    match archive.status() {
        Ok(status) if status.success() => {}
        Ok(status) => fail(cat(&[
            "archiving the C++ core with `",
            ar.program,
            "` failed (",
            shown(&status),
            ")",
        ])),
        Err(e) => fail(cat(&[
            "running the archiver `",
            ar.program,
            "`: ",
            shown(&e),
        ])),
    }

    let mut link = cat(&[
        "cargo:rustc-link-search=native=",
        out,
        "\ncargo:rustc-link-lib=static=velto_core\n",
    ]);
    if !stdlib.is_empty() {
        link = cat(&[link, "cargo:rustc-link-lib=dylib=", stdlib, "\n"]);
    }
    print!("{link}");
}

/// Ends the build script with a message that cargo shows as it is.
fn fail(message: &str) -> ! {
    eprintln!("error: {message}");
    std::process::exit(1)
}

/// An environment variable, or nothing when it is unset or not Unicode.
fn var(name: &str) -> Text {
    match env::var(name) {
        Ok(value) => value.leak(),
        Err(_) => "",
    }
}

/// The parts one after another.
fn cat(parts: &[&str]) -> Text {
    let mut text = String::new();
    for part in parts {
        text.push_str(part);
    }
    text.leak()
}

/// The text of anything displayable: one instantiation serves every type shown here.
fn shown(value: &dyn std::fmt::Display) -> Text {
    value.to_string().leak()
}

/// `dir` and `name` as a path, with the platform's separator.
fn join(dir: &str, name: &str) -> Text {
    let bytes = dir.as_bytes();
    if bytes.is_empty()
        || bytes[bytes.len() - 1] == b'/'
        || bytes[bytes.len() - 1] == MAIN_SEPARATOR as u8
    {
        return cat(&[dir, name]);
    }
    let mut separator = [0u8; 4];
    cat(&[dir, MAIN_SEPARATOR.encode_utf8(&mut separator), name])
}

fn write(path: Text, text: &str) {
    if let Err(e) = fs::write(path, text) {
        fail(cat(&["writing ", path, ": ", shown(&e)]));
    }
}

fn is_file(path: Text) -> bool {
    match fs::metadata(path) {
        Ok(m) => m.is_file(),
        Err(_) => false,
    }
}

/// Whether `needle` occurs in `text`.
fn contains(text: &str, needle: &str) -> bool {
    find(text.as_bytes(), needle.as_bytes(), 0).is_some()
}

/// Where `needle` occurs in `text` at or after `from`.
fn find(text: &[u8], needle: &[u8], from: usize) -> Option<usize> {
    let mut at = from;
    while at + needle.len() <= text.len() {
        if &text[at..at + needle.len()] == needle {
            return Some(at);
        }
        at += 1;
    }
    None
}

/// `text` with every `from`, an ASCII character, written as `to`.
fn replaced(text: Text, from: u8, to: &str) -> Text {
    let mut out = "";
    let mut start = 0;
    while let Some(at) = find(text.as_bytes(), &[from], start) {
        out = cat(&[out, &text[start..at], to]);
        start = at + 1;
    }
    if start == 0 {
        return text;
    }
    cat(&[out, &text[start..]])
}

/// `text` after `prefix`, if it starts with it.
fn after(text: Text, prefix: &str) -> Option<Text> {
    if text.len() >= prefix.len() && &text.as_bytes()[..prefix.len()] == prefix.as_bytes() {
        return Some(&text[prefix.len()..]);
    }
    None
}

/// Adds the words of `text`, split at whitespace, to `list`.
fn words(text: Text, list: &mut Vec<Text>) {
    let bytes = text.as_bytes();
    let mut start = 0;
    while start < bytes.len() {
        if space(bytes[start]) {
            start += 1;
            continue;
        }
        let mut end = start;
        while end < bytes.len() && !space(bytes[end]) {
            end += 1;
        }
        list.push(&text[start..end]);
        start = end;
    }
}

/// ASCII whitespace, which is all the whitespace that these variables and tools use.
fn space(b: u8) -> bool {
    b == b' ' || b == b'\t' || b == b'\n' || b == b'\r' || b == 0x0b || b == 0x0c
}

/// `text` without the whitespace it starts and ends with.
fn trimmed(text: Text) -> Text {
    let bytes = text.as_bytes();
    let (mut start, mut end) = (0, bytes.len());
    while start < end && space(bytes[start]) {
        start += 1;
    }
    while end > start && space(bytes[end - 1]) {
        end -= 1;
    }
    &text[start..end]
}

/// A decimal number of plain digits.
fn number(text: &str) -> Option<usize> {
    let mut value: usize = 0;
    if text.is_empty() {
        return None;
    }
    for &b in text.as_bytes() {
        if !b.is_ascii_digit() {
            return None;
        }
        value = value.checked_mul(10)?.checked_add(usize::from(b - b'0'))?;
    }
    Some(value)
}

/// `n` in decimal.
fn decimal(n: usize) -> Text {
    const DIGITS: &str = "0123456789";
    let last = &DIGITS[n % 10..n % 10 + 1];
    if n < 10 {
        return last;
    }
    cat(&[decimal(n / 10), last])
}

/// The names under which the variable `base` is looked up, most specific first: `kind` is `HOST`,
/// or `TARGET` when cross-compiling.
fn names(base: Text, target: Text, kind: Text) -> [Text; 4] {
    [
        cat(&[base, "_", target]),
        cat(&[base, "_", replaced(target, b'-', "_")]),
        cat(&[kind, "_", base]),
        base,
    ]
}

/// The first of `names(base, ..)` that is set, with its value.
fn lookup(base: Text, target: Text, kind: Text) -> Option<(Text, Text)> {
    for name in &names(base, target, kind) {
        if let Ok(value) = env::var(name) {
            return Some((name, value.leak()));
        }
    }
    None
}

/// A program with its arguments: as configured (those that come before ours), or a whole command.
#[derive(Clone, Copy)]
struct Tool {
    program: Text,
    args: &'static [Text],
}

impl Tool {
    fn named(program: Text) -> Tool {
        Tool { program, args: &[] }
    }

    /// The command as a POSIX shell reads it.
    fn display(self) -> Text {
        let mut line = quote(self.program);
        for arg in self.args {
            line = cat(&[line, " ", quote(arg)]);
        }
        line
    }

    fn command(self) -> Command {
        let mut command = Command::new(self.program);
        for arg in self.args {
            command.arg(arg);
        }
        command.stdin(Stdio::null());
        command
    }
}

/// The tool that the variable `var` names: its value split at whitespace.
fn configured(var: Text, value: Text) -> Tool {
    let mut args = Vec::new();
    words(value, &mut args);
    if args.is_empty() {
        fail(cat(&[var, " is set but empty"]));
    }
    let args: &[Text] = args.leak();
    Tool {
        program: args[0],
        args: &args[1..],
    }
}

/// The file name of a program without `.exe` and a version suffix (`clang-cl-14` is `clang-cl`).
fn stem(program: Text) -> Text {
    let bytes = program.as_bytes();
    let mut start = bytes.len();
    while start > 0 && bytes[start - 1] != b'/' && bytes[start - 1] != b'\\' {
        start -= 1;
    }
    let mut end = bytes.len();
    if end - start > 4 && same(&program[end - 4..], ".exe") {
        end -= 4;
    }
    while end > start
        && (bytes[end - 1].is_ascii_digit() || bytes[end - 1] == b'.' || bytes[end - 1] == b'-')
    {
        end -= 1;
    }
    &program[start..end]
}

/// Whether `text` is `lower`, an ASCII name in lower case, in any case.
fn same(text: &str, lower: &str) -> bool {
    let (a, b) = (text.as_bytes(), lower.as_bytes());
    if a.len() != b.len() {
        return false;
    }
    for k in 0..a.len() {
        if a[k].to_ascii_lowercase() != b[k] {
            return false;
        }
    }
    true
}

/// Whether the compiler takes MSVC-style flags: `cl` or `clang-cl`, also behind a wrapper such as
/// `sccache cl`.
fn cl_like(tool: Tool) -> bool {
    let mut s = stem(tool.program);
    if !same(s, "cl") && !same(s, "clang-cl") && !tool.args.is_empty() {
        s = stem(tool.args[0]);
    }
    same(s, "cl") || same(s, "clang-cl")
}

/// Whether the archiver takes MSVC-style arguments: `lib.exe` or `llvm-lib`.
fn lib_like(tool: Tool) -> bool {
    let s = stem(tool.program);
    same(s, "lib") || same(s, "llvm-lib")
}

/// Whether the file `name` is in a directory of `PATH` (with `.exe` on a Windows host).
fn on_path(name: Text) -> bool {
    let Some(path) = env::var_os("PATH") else {
        return false;
    };
    for dir in env::split_paths(&path) {
        let Some(dir) = dir.to_str() else {
            continue;
        };
        if is_file(join(dir, name))
            || (cfg!(windows)
                && !name.ends_with(".exe")
                && is_file(join(dir, cat(&[name, ".exe"]))))
        {
            return true;
        }
    }
    false
}

/// Whether `program` names a file, or a file on `PATH` when it names no directory.
fn found(program: Text) -> bool {
    if contains(program, "/") || contains(program, "\\") {
        is_file(program) || is_file(cat(&[program, ".exe"]))
    } else {
        on_path(program)
    }
}

/// The compiler when no variable names one; `tools_dir` is set to the directory of the Visual
/// C++ tools when it came from there, and `tried` collects what was looked for, for the hint.
fn find_compiler(msvc_target: bool, tried: &mut Text, tools_dir: &mut Text) -> Tool {
    if msvc_target {
        *tried = "`cl.exe` on PATH";
        if on_path("cl.exe") {
            return Tool::named("cl.exe");
        }
        *tried = "`cl.exe` on PATH, then the Visual C++ tools that vswhere.exe lists";
        if let Some(dir) = vc_tools() {
            *tools_dir = dir;
            return Tool::named(join(dir, "cl.exe"));
        }
    } else {
        for name in &["c++", "g++", "clang++"] {
            *tried = cat(&[tried, if tried.is_empty() { "`" } else { ", `" }, name, "`"]);
            if on_path(name) {
                return Tool::named(name);
            }
        }
        *tried = cat(&[tried, " on PATH"]);
    }
    fail(cat(&[
        "velto_impl compiles its core with a C++20 compiler: ",
        NEEDED,
        ". None was found: tried ",
        tried,
        ". ",
        INSTALL,
    ]))
}

/// The Visual C++ tools' name for the architecture of a target triple.
fn vc_arch(triple: Text) -> Text {
    let first = match find(triple.as_bytes(), b"-", 0) {
        Some(dash) => &triple[..dash],
        None => triple,
    };
    if first == "aarch64" || first == "arm64ec" {
        "arm64"
    } else if first == "i586" || first == "i686" {
        "x86"
    } else {
        "x64"
    }
}

/// The `bin\Host<host>\<target>` directory of the newest Visual C++ tools over every
/// installation that the Visual Studio installer's `vswhere.exe` reports.
fn vc_tools() -> Option<Text> {
    let mut base = var("ProgramFiles(x86)");
    if base.is_empty() {
        base = var("ProgramFiles");
    }
    if base.is_empty() {
        return None;
    }
    let vswhere = join(
        join(join(base, "Microsoft Visual Studio"), "Installer"),
        "vswhere.exe",
    );
    let mut command = Command::new(vswhere);
    for arg in &["-products", "*", "-property", "installationPath", "-utf8"] {
        command.arg(arg);
    }
    let output = command
        .stdin(Stdio::null())
        .stderr(Stdio::null())
        .output()
        .ok()?;
    let listed: Text = String::from_utf8_lossy(&output.stdout).into_owned().leak();
    let hosts = [cat(&["Host", vc_arch(var("HOST"))]), "Hostx64"];
    let target = vc_arch(var("TARGET"));
    let mut best = "";
    let mut best_version: &[usize] = &[];
    let mut start = 0;
    while start < listed.len() {
        let end = match find(listed.as_bytes(), b"\n", start) {
            Some(end) => end,
            None => listed.len(),
        };
        let install = trimmed(&listed[start..end]);
        start = end + 1;
        if install.is_empty() {
            continue;
        }
        let tools = join(join(join(install, "VC"), "Tools"), "MSVC");
        let Ok(entries) = fs::read_dir(tools) else {
            continue;
        };
        for entry in entries {
            let Ok(entry) = entry else {
                continue;
            };
            let Ok(name) = entry.file_name().into_string() else {
                continue;
            };
            let name: Text = name.leak();
            let mut version = Vec::new();
            let mut from = 0;
            while let Some(dot) = find(name.as_bytes(), b".", from) {
                version.push(number(&name[from..dot]).unwrap_or(0));
                from = dot + 1;
            }
            version.push(number(&name[from..]).unwrap_or(0));
            let version: &[usize] = version.leak();
            // Host tools of the machine's own kind first, else x64 ones (Windows on Arm runs them).
            for host_dir in &hosts {
                let dir = join(join(join(join(tools, name), "bin"), host_dir), target);
                if is_file(join(dir, "cl.exe")) {
                    if best.is_empty() || newer(version, best_version) {
                        best = dir;
                        best_version = version;
                    }
                    break;
                }
            }
        }
    }
    if best.is_empty() {
        None
    } else {
        Some(best)
    }
}

/// Whether the version `a` is newer than `b`, part by part.
fn newer(a: &[usize], b: &[usize]) -> bool {
    let mut k = 0;
    while k < a.len() && k < b.len() {
        if a[k] != b[k] {
            return a[k] > b[k];
        }
        k += 1;
    }
    a.len() > b.len()
}

fn default_archiver(msvc_target: bool, tools_dir: Text) -> Tool {
    if !msvc_target {
        return Tool::named("ar");
    }
    if !on_path("lib.exe") && !tools_dir.is_empty() {
        return Tool::named(join(tools_dir, "lib.exe"));
    }
    Tool::named("lib.exe")
}

fn compile_command(
    cxx: Tool,
    flags: &[Text],
    src: Text,
    unit: Text,
    object: Text,
    msvc: bool,
) -> Tool {
    let mut args = Vec::new();
    for arg in cxx.args {
        args.push(*arg);
    }
    for flag in flags {
        args.push(*flag);
    }
    if msvc {
        for arg in &[cat(&["/I", src]), "/c", unit, cat(&["/Fo", object])] {
            args.push(arg);
        }
    } else {
        for arg in &["-I", src, "-c", unit, "-o", object] {
            args.push(arg);
        }
    }
    Tool {
        program: cxx.program,
        args: args.leak(),
    }
}

/// After a failed compile: a missing compiler, or one that fails a few lines of C++20 with the
/// same flags, is explained in one paragraph; a compiler that passes that probe has met a real
/// error, which is shown as the compiler gave it.
fn explain_failure(
    cxx: Tool,
    flags: &[Text],
    msvc: bool,
    out: Text,
    tried: Text,
    failures: Text,
) -> ! {
    let source = join(out, "velto_probe.cpp");
    write(source, PROBE);
    let object = join(
        out,
        if msvc {
            "velto_probe.obj"
        } else {
            "velto_probe.o"
        },
    );
    let problem;
    let mut detail = "";
    match compile_command(cxx, flags, out, source, object, msvc)
        .command()
        .output()
    {
        Ok(o) if o.status.success() => fail(failures),
        Ok(o) => {
            let said = cat(&[
                &String::from_utf8_lossy(&o.stderr),
                &String::from_utf8_lossy(&o.stdout),
            ]);
            // The first twelve lines.
            let mut end = 0;
            for _ in 0..12 {
                end = match find(said.as_bytes(), b"\n", end) {
                    Some(at) => at + 1,
                    None => said.len(),
                };
            }
            problem = cat(&[
                "fails to compile a short C++20 test (",
                shown(&o.status),
                ")",
            ]);
            detail = cat(&["\nThe compiler said:\n", trimmed(&said[..end])]);
        }
        // Told apart by looking, not by the error's kind, whose code is large for what it adds.
        Err(e) if found(cxx.program) => problem = cat(&["could not be run (", shown(&e), ")"]),
        Err(_) => problem = "was not found",
    }
    let looked = if tried.is_empty() {
        ""
    } else {
        cat(&[" (looked for ", tried, ")"])
    };
    fail(cat(&[
        "velto_impl compiles its core with a C++20 compiler: ",
        NEEDED,
        ". The compiler `",
        cxx.display(),
        "`",
        looked,
        " ",
        problem,
        ". ",
        INSTALL,
        detail,
    ]))
}

/// Adds the `.cpp` sources under `dir` to `sources`, sorted, with their sizes, and asks cargo
/// (in `said`) to watch them and the `.h` headers.
fn core_files(dir: Text, sources: &mut Vec<Text>, sizes: &mut Vec<usize>, said: &mut Text) {
    let list = match fs::read_dir(dir) {
        Ok(list) => list,
        Err(e) => fail(cat(&["reading ", dir, ": ", shown(&e)])),
    };
    let mut entries: Vec<Text> = Vec::new();
    for entry in list {
        let Ok(entry) = entry else {
            continue;
        };
        match entry.file_name().into_string() {
            Ok(name) => entries.push(join(dir, &name)),
            Err(name) => fail(cat(&[
                "a file under ",
                dir,
                " has a name that is not UTF-8: ",
                &name.to_string_lossy(),
            ])),
        }
    }
    // Sorted by hand: the standard sort's generic code would be a large share of what this script
    // takes to compile.
    for i in 1..entries.len() {
        let mut j = i;
        while j > 0 && entries[j - 1] > entries[j] {
            entries.swap(j - 1, j);
            j -= 1;
        }
    }
    for path in entries {
        let Ok(meta) = fs::metadata(path) else {
            continue;
        };
        if meta.is_dir() {
            core_files(path, sources, sizes, said);
            continue;
        }
        let source = path.ends_with(".cpp");
        if source || path.ends_with(".h") {
            *said = cat(&[said, "cargo:rerun-if-changed=", path, "\n"]);
        }
        if source {
            sizes.push(meta.len() as usize);
            sources.push(path);
        }
    }
}

/// Each translation unit costs a compiler start and the parsing of the shared headers, so the
/// sources are compiled in a few unity units, one per job, balanced by size.
fn unity_units(sources: &[Text], sizes: &[usize], jobs: usize, out: Text) -> Vec<Text> {
    let count = jobs.min(sources.len()).max(1);
    // Largest first; equal sizes keep the sorted order of `sources`.
    let mut order: Vec<usize> = Vec::new();
    for k in 0..sources.len() {
        order.push(k);
        let mut at = k;
        while at > 0 && sizes[order[at - 1]] < sizes[k] {
            order.swap(at - 1, at);
            at -= 1;
        }
    }
    let mut loads = Vec::new();
    let mut texts = Vec::new();
    for _ in 0..count {
        loads.push(0);
        texts.push("");
    }
    for k in order {
        let mut lightest = 0;
        for g in 1..count {
            if loads[g] < loads[lightest] {
                lightest = g;
            }
        }
        loads[lightest] += sizes[k];
        texts[lightest] = cat(&[texts[lightest], "#include \"", sources[k], "\"\n"]);
    }
    let mut units = Vec::new();
    for k in 0..count {
        let unit = join(out, cat(&["velto_core_", decimal(k), ".cpp"]));
        // Rewriting an unchanged unit would only make the compiler's output look stale.
        let unchanged = match fs::read_to_string(unit) {
            Ok(old) => old == texts[k],
            Err(_) => false,
        };
        if !unchanged {
            write(unit, texts[k]);
        }
        units.push(unit);
    }
    units
}

/// Quotes `arg` for a POSIX shell when it holds anything but plain word characters.
fn quote(arg: Text) -> Text {
    let mut plain = !arg.is_empty();
    for &b in arg.as_bytes() {
        plain &= b.is_ascii_alphanumeric() || find(b"_-+=/.,:@%", &[b], 0).is_some();
    }
    if plain {
        return arg;
    }
    cat(&["'", replaced(arg, b'\'', r"'\''"), "'"])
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
fn run_all(jobs: &[Tool], names: &[Text], num_jobs: usize, out: Text) -> Text {
    let mut tokens = Tokens::new(num_jobs);
    let mut running: Vec<Running> = Vec::new();
    let mut next = 0;
    let mut implicit_free = true;
    let mut failures = "";
    while next < jobs.len() || !running.is_empty() {
        while next < jobs.len() {
            let token = if implicit_free {
                None
            } else if let Some(t) = tokens.take() {
                Some(t)
            } else {
                break;
            };
            match spawn(
                jobs[next],
                join(out, cat(&["velto_core_", decimal(next), ".log"])),
            ) {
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
                    failures = cat(&[
                        failures,
                        "running the C++ compiler `",
                        jobs[next].program,
                        "`: ",
                        shown(&e),
                        "
",
                    ]);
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
            let what = names[r.job];
            match done {
                Ok(Some(status)) if status.success() => {}
                Ok(Some(status)) => {
                    let log = join(out, cat(&["velto_core_", decimal(r.job), ".log"]));
                    let said = match fs::read_to_string(log) {
                        Ok(said) => said.leak(),
                        Err(_) => "",
                    };
                    failures = cat(&[
                        failures,
                        "compiling ",
                        what,
                        " failed (",
                        shown(&status),
                        "):
",
                        said,
                        "
",
                    ]);
                }
                _ => failures = cat(&[failures, "lost the compiler on ", what, "\n"]),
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
fn spawn(job: Tool, log: Text) -> std::io::Result<Child> {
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

/// The value of the last `--jobserver-auth=` (or, from older cargo, `--jobserver-fds=`) in
/// `CARGO_MAKEFLAGS`.
#[cfg(any(unix, windows))]
fn jobserver_auth() -> Option<Text> {
    let mut flags = Vec::new();
    words(var("CARGO_MAKEFLAGS"), &mut flags);
    let mut auth = None;
    for flag in &flags {
        if let Some(a) = after(flag, "--jobserver-auth=") {
            auth = Some(a);
        } else if let Some(a) = after(flag, "--jobserver-fds=") {
            auth = Some(a);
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

    fn open(path: &str) -> Option<File> {
        std::fs::OpenOptions::new()
            .read(true)
            .write(true)
            .open(path)
            .ok()
    }

    /// A descriptor inherited from cargo, if it is an open pipe; anything else is left alone.
    fn pipe(fd: &str) -> Option<File> {
        let number = super::number(fd)? as c_int;
        let meta = std::fs::metadata(super::cat(&["/dev/fd/", fd])).ok()?;
        if !meta.file_type().is_fifo() {
            return None;
        }
        // SAFETY: an open descriptor of the jobserver pipe, inherited from cargo; it is never
        // closed here (ManuallyDrop below).
        Some(unsafe { File::from_raw_fd(number) })
    }

    impl Client {
        /// The jobserver named by `CARGO_MAKEFLAGS`, if it is usable.
        pub fn from_env() -> Option<Client> {
            let auth = super::jobserver_auth()?;
            let (read, write) = if let Some(path) = super::after(auth, "fifo:") {
                (open(path)?, open(path)?)
            } else {
                let comma = super::find(auth.as_bytes(), b",", 0)?;
                (pipe(&auth[..comma])?, pipe(&auth[comma + 1..])?)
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
            // One byte: a pipe takes it whole or not at all.
            let _ = (&*self.write).write(&[token]);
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
            let mut name = super::jobserver_auth()?.as_bytes().to_vec();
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
