//! Compiles the C++ core under `src/` into a static library and links it into the proc-macro.
//!
//! No registry crates: this is a small compiler driver of our own, with the conventions of the
//! usual C/C++ build helpers.
//!
//! - Compiler: `CXX_<target>`, `CXX_<target_with_underscores>`, `HOST_CXX` (`TARGET_CXX` when
//!   cross-compiling), `CXX`. The value is split at whitespace into a program and its leading
//!   arguments, so `CXX="ccache g++"` works. Without one: `c++`, `g++`, then `clang++` on `PATH`;
//!   for `*-windows-msvc`, `cl.exe` on `PATH`, else (on a Windows host) the newest Visual C++
//!   tools of the installations that `vswhere.exe` lists. `cl.exe` and `clang-cl` get MSVC-style
//!   flags.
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
//! this. Lists are leaked too (`list`), and what owns a resource (a `Command`, a child, a log file,
//! a directory entry, an I/O error) is wrapped in `ManuallyDrop` and never dropped: a value with a
//! destructor brings the standard library's drop code for its type along (a `Command`'s alone came
//! to a tenth of what this script compiles to) and unwind cleanup around every call made while it
//! lives. The few descriptors and handles this leaves open close when the script ends, moments
//! later. A command is a slice of words (`Words`) rather than a struct, which would need derived
//! impls for the compiler to check against every other impl of their traits. The compiler probe
//! runs only once a compile has failed. Loops index their slices for the same reason.
// Lints whose suggestions (iterator adaptors, `vec!`, `unwrap_or_default`) would each
// instantiate standard-library code for the compiler to build, the very cost avoided here.
#![allow(
    clippy::needless_range_loop,
    clippy::manual_unwrap_or,
    clippy::manual_unwrap_or_default,
    clippy::question_mark,
    clippy::vec_init_then_push
)]

use std::env;
use std::fs;
use std::mem::ManuallyDrop;
use std::path::MAIN_SEPARATOR_STR;
use std::process::{Child, Command, ExitStatus, Stdio};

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
    let cxx_setting = setting("CXX", target, kind, &mut said);
    let flags_setting = setting("CXXFLAGS", target, kind, &mut said);
    let ar_setting = setting("AR", target, kind, &mut said);
    let stdlib_setting = setting("CXXSTDLIB", target, kind, &mut said);

    let mut tried = "";
    let mut tools_dir = "";
    let cxx = match cxx_setting {
        Some((name, value)) => configured(name, value),
        None => find_compiler(msvc_target, &mut tried, &mut tools_dir),
    };
    let msvc = msvc_target && cl_like(cxx);
    let ar = match ar_setting {
        Some((name, value)) => configured(name, value),
        None => default_archiver(msvc_target, tools_dir),
    };
    let stdlib = match stdlib_setting {
        Some((_, value)) => trimmed(value),
        None => "",
    };

    let flags = list();
    if msvc {
        push_all(flags, MSVC_FLAGS);
        let features = cat(&[",", var("CARGO_CFG_TARGET_FEATURE"), ","]);
        flags.push(if contains(features, ",crt-static,") {
            "/MT"
        } else {
            "/MD"
        });
        // clang-cl builds for its own host unless told; cl.exe is per target already.
        if same(stem(cxx[0]), "clang-cl") {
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
    if let Some((_, value)) = flags_setting {
        words(value, flags);
    }
    let flags: Words = flags;

    let sources = list();
    let sizes = list();
    core_files(src, sources, sizes, &mut said);
    say(said);

    let jobs = match number(var("NUM_JOBS")) {
        0 => 2,
        j => j,
    };
    let units = unity_units(sources, sizes, jobs, out);
    let commands = list();
    let logs = list();
    let objects = list();
    let mut listing = "";
    for k in 0..units.len() {
        let name = cat(&["velto_core_", decimal(k)]);
        let object = join(out, cat(&[name, if msvc { ".obj" } else { ".o" }]));
        let command = compile_command(cxx, flags, src, units[k], object, msvc);
        listing = cat(&[listing, display(command), "\n"]);
        commands.push(command);
        logs.push(join(out, cat(&[name, ".log"])));
        objects.push(object);
    }
    write(join(out, "core-commands.txt"), listing);

    let failures = run_all(commands, units, logs, jobs);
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
    archive(ar, lib, objects);

    let mut link = cat(&[
        "cargo:rustc-link-search=native=",
        out,
        "\ncargo:rustc-link-lib=static=velto_core\n",
    ]);
    if !stdlib.is_empty() {
        link = cat(&[link, "cargo:rustc-link-lib=dylib=", stdlib, "\n"]);
    }
    say(link);
}

/// Archives `objects` as `lib` with the archiver `ar`.
fn archive(ar: Words, lib: Text, objects: &[Text]) {
    if let Err(e) = fs::remove_file(lib) {
        dropped(e);
    }
    let mut archive = command(ar);
    if lib_like(ar) {
        archive.arg("/NOLOGO").arg(cat(&["/OUT:", lib]));
    } else {
        archive.arg("crs").arg(lib);
    }
    for k in 0..objects.len() {
        archive.arg(objects[k]);
    }
    match archive.status() {
        Ok(status) if status.success() => {}
        Ok(status) => fail(cat(&[
            "archiving the C++ core with `",
            ar[0],
            "` failed (",
            shown(&status),
            ")",
        ])),
        Err(e) => {
            let why = failed(e);
            fail(cat(&["running the archiver `", ar[0], "`: ", why]))
        }
    }
}

/// A new list that is never freed. A function that holds no value with a destructor needs no
/// unwind cleanup around each of its calls, which is much of what this script costs to compile.
fn list<T>() -> &'static mut Vec<T> {
    Box::leak(Box::new(Vec::new()))
}

/// Ends the build script with a message that cargo shows as it is.
fn fail(message: &str) -> ! {
    eprintln!("error: {message}");
    std::process::exit(1)
}

/// Writes `text` to standard output, where cargo reads the script's instructions.
fn say(text: &str) {
    print!("{text}");
}

/// An environment variable, if it is set and Unicode.
fn get(name: &str) -> Option<Text> {
    match env::var(name) {
        Ok(value) => Some(value.leak()),
        Err(_) => None,
    }
}

/// An environment variable, or nothing when it is unset or not Unicode.
fn var(name: &str) -> Text {
    match get(name) {
        Some(value) => value,
        None => "",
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

/// The text of anything displayable: one instantiation serves every type shown here, and
/// `format!` costs less to compile than `to_string`, which brings `String`'s `fmt::Write` along.
fn shown(value: &dyn std::fmt::Display) -> Text {
    format!("{value}").leak()
}

/// Text from a tool's output, which should be UTF-8 but need not be.
fn lossy(bytes: &[u8]) -> Text {
    String::from_utf8_lossy(bytes).into_owned().leak()
}

/// Why an I/O call failed, as text. An I/O error is never dropped here: its drop code is large
/// for the little it frees in a process that ends in a moment.
fn failed(e: std::io::Error) -> Text {
    let error = ManuallyDrop::new(e);
    format!("{}", &*error).leak()
}

/// Lets go of an I/O error that needs no words, without dropping it (see `failed`).
fn dropped(e: std::io::Error) {
    let _ = ManuallyDrop::new(e);
}

/// `dir` and `name` as a path, with the platform's separator.
fn join(dir: &str, name: &str) -> Text {
    let bytes = dir.as_bytes();
    if bytes.is_empty()
        || bytes[bytes.len() - 1] == b'/'
        || bytes[bytes.len() - 1] == MAIN_SEPARATOR_STR.as_bytes()[0]
    {
        return cat(&[dir, name]);
    }
    cat(&[dir, MAIN_SEPARATOR_STR, name])
}

fn write(path: Text, text: &str) {
    if let Err(e) = fs::write(path, text) {
        fail(cat(&["writing ", path, ": ", failed(e)]));
    }
}

/// The whole of a file as text, or nothing when it cannot be read. A compiler's log need not be
/// UTF-8 (cl.exe writes in the console's code page), so what is not comes as U+FFFD.
fn read(path: Text) -> Option<Text> {
    match fs::read(path) {
        Ok(bytes) => Some(lossy(&bytes)),
        Err(e) => {
            dropped(e);
            None
        }
    }
}

fn is_file(path: Text) -> bool {
    match fs::metadata(path) {
        Ok(m) => m.is_file(),
        Err(e) => {
            dropped(e);
            false
        }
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

/// Where the line of `text` that starts at `from` ends: at a newline or the end of `text`.
fn line_end(text: &str, from: usize) -> usize {
    match find(text.as_bytes(), b"\n", from) {
        Some(at) => at,
        None => text.len(),
    }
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

/// Adds `words` to `list`.
fn push_all(list: &mut Vec<Text>, words: &[Text]) {
    for word in words {
        list.push(word);
    }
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

/// A decimal number of plain digits; 0 for anything else, or a number too large for `usize`,
/// which every caller takes as no number.
fn number(text: &str) -> usize {
    let mut value: usize = 0;
    for &b in text.as_bytes() {
        let digit = b.wrapping_sub(b'0') as usize;
        if digit > 9 || value > (usize::MAX - digit) / 10 {
            return 0;
        }
        value = value * 10 + digit;
    }
    value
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

/// The variable `base` under the names it is looked up by, most specific first (`kind` is
/// `HOST`, or `TARGET` when cross-compiling): the first of them that is set, with its value. Adds
/// to `said` a line for each name that asks cargo to rerun the script when it changes.
fn setting(base: Text, target: Text, kind: Text, said: &mut Text) -> Option<(Text, Text)> {
    let names = [
        cat(&[base, "_", target]),
        cat(&[base, "_", replaced(target, b'-', "_")]),
        cat(&[kind, "_", base]),
        base,
    ];
    let mut found = None;
    for name in &names {
        *said = cat(&[said, "cargo:rerun-if-env-changed=", name, "\n"]);
        if found.is_none() {
            if let Some(value) = get(name) {
                found = Some((*name, value));
            }
        }
    }
    found
}

/// A program and its arguments, the program first: a configured tool (with the arguments that
/// come before ours) or a whole command. A slice, not a struct of its own, so that it is `Copy`
/// without the trait impls that a derive would add for the compiler to check.
type Words = &'static [Text];

/// A program with no arguments of its own.
fn named(program: Text) -> Words {
    let words = list();
    words.push(program);
    words
}

/// The command as a POSIX shell reads it.
fn display(command: Words) -> Text {
    let mut line = quote(command[0]);
    for k in 1..command.len() {
        line = cat(&[line, " ", quote(command[k])]);
    }
    line
}

fn command(words: &[Text]) -> ManuallyDrop<Command> {
    let mut command = ManuallyDrop::new(Command::new(words[0]));
    for k in 1..words.len() {
        command.arg(words[k]);
    }
    command.stdin(Stdio::null());
    command
}

/// The tool that the variable `name` names: its value split at whitespace.
fn configured(name: Text, value: Text) -> Words {
    let tool = list();
    words(value, tool);
    if tool.is_empty() {
        fail(cat(&[name, " is set but empty"]));
    }
    tool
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
fn cl_like(tool: Words) -> bool {
    let mut s = stem(tool[0]);
    if !same(s, "cl") && !same(s, "clang-cl") && tool.len() > 1 {
        s = stem(tool[1]);
    }
    same(s, "cl") || same(s, "clang-cl")
}

/// Whether the archiver takes MSVC-style arguments: `lib.exe` or `llvm-lib`.
fn lib_like(tool: Words) -> bool {
    let s = stem(tool[0]);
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
fn find_compiler(msvc_target: bool, tried: &mut Text, tools_dir: &mut Text) -> Words {
    if msvc_target {
        *tried = "`cl.exe` on PATH";
        if on_path("cl.exe") {
            return named("cl.exe");
        }
        *tried = vswhere::TRIED;
        let dir = vswhere::vc_tools();
        if !dir.is_empty() {
            *tools_dir = dir;
            return named(join(dir, "cl.exe"));
        }
    } else {
        let names: &[Text] = &["c++", "g++", "clang++"];
        for name in names {
            *tried = cat(&[tried, if tried.is_empty() { "`" } else { ", `" }, name, "`"]);
            if on_path(name) {
                return named(name);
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

/// The Visual Studio installer's `vswhere.exe`, which lists the installations of Visual C++. It
/// exists only on a Windows host; elsewhere a compiler for an MSVC target comes from `CXX` or
/// `PATH`, so this is compiled for Windows hosts alone.
#[cfg(windows)]
mod vswhere {
    use super::*;

    /// Runs a command to its end: `Ok` of how it ended (empty when it succeeded), its standard
    /// error and its output, or `Err` of why it could not be run.
    fn output(words: &[Text]) -> Result<[Text; 3], Text> {
        let o = match command(words).output() {
            Ok(o) => ManuallyDrop::new(o),
            Err(e) => return Err(failed(e)),
        };
        let status = if o.status.success() {
            ""
        } else {
            shown(&o.status)
        };
        Ok([status, lossy(&o.stderr), lossy(&o.stdout)])
    }

    /// The names of the entries of `dir` that are UTF-8; none when it cannot be read. The walk
    /// over the sources reads its directories itself, since a shared listing would be compiled on
    /// every host for this module's sake.
    fn dir_names(dir: Text) -> Words {
        let entries = list();
        let mut read = match fs::read_dir(dir) {
            Ok(read) => ManuallyDrop::new(read),
            Err(e) => {
                dropped(e);
                return entries;
            }
        };
        for entry in &mut *read {
            let entry = match entry {
                Ok(entry) => ManuallyDrop::new(entry),
                Err(e) => {
                    dropped(e);
                    continue;
                }
            };
            if let Ok(name) = entry.file_name().into_string() {
                entries.push(name.leak());
            }
        }
        entries
    }

    /// What the lookup of the compiler tries, for the hint when it finds none.
    pub const TRIED: &str = "`cl.exe` on PATH, then the Visual C++ tools that vswhere.exe lists";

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
    /// installation that the Visual Studio installer's `vswhere.exe` reports, or nothing.
    pub fn vc_tools() -> Text {
        let mut base = var("ProgramFiles(x86)");
        if base.is_empty() {
            base = var("ProgramFiles");
        }
        if base.is_empty() {
            return "";
        }
        let vswhere = join(
            join(join(base, "Microsoft Visual Studio"), "Installer"),
            "vswhere.exe",
        );
        let asked = [
            vswhere,
            "-products",
            "*",
            "-property",
            "installationPath",
            "-utf8",
        ];
        let Ok([_, _, listed]) = output(&asked) else {
            return "";
        };
        // Host tools of the machine's own kind first, else x64 ones (Windows on Arm runs them).
        let hosts: &[Text] = &[cat(&["Host", vc_arch(var("HOST"))]), "Hostx64"];
        let target = vc_arch(var("TARGET"));
        let mut best = "";
        let mut best_version = "";
        let mut start = 0;
        while start < listed.len() {
            let end = line_end(listed, start);
            let install = trimmed(&listed[start..end]);
            start = end + 1;
            if install.is_empty() {
                continue;
            }
            let tools = join(join(join(install, "VC"), "Tools"), "MSVC");
            for version in dir_names(tools) {
                for host in hosts {
                    let dir = join(join(join(join(tools, version), "bin"), host), target);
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
        best
    }

    /// Whether the version `a` is newer than `b`: their numbers between dots compared in turn, a
    /// part that is no number counting as 0, and a longer version newer than its own prefix.
    fn newer(a: Text, b: Text) -> bool {
        let (mut i, mut j) = (0, 0);
        while i <= a.len() && j <= b.len() {
            let a_end = match find(a.as_bytes(), b".", i) {
                Some(dot) => dot,
                None => a.len(),
            };
            let b_end = match find(b.as_bytes(), b".", j) {
                Some(dot) => dot,
                None => b.len(),
            };
            let x = number(&a[i..a_end]);
            let y = number(&b[j..b_end]);
            if x != y {
                return x > y;
            }
            i = a_end + 1;
            j = b_end + 1;
        }
        i <= a.len()
    }
}

/// A host without `vswhere.exe`: only `PATH` is searched for `cl.exe`.
#[cfg(not(windows))]
mod vswhere {
    pub const TRIED: &str = "`cl.exe` on PATH";

    pub fn vc_tools() -> super::Text {
        ""
    }
}

fn default_archiver(msvc_target: bool, tools_dir: Text) -> Words {
    if !msvc_target {
        return named("ar");
    }
    if !on_path("lib.exe") && !tools_dir.is_empty() {
        return named(join(tools_dir, "lib.exe"));
    }
    named("lib.exe")
}

fn compile_command(
    cxx: Words,
    flags: Words,
    src: Text,
    unit: Text,
    object: Text,
    msvc: bool,
) -> Words {
    let words = list();
    push_all(words, cxx);
    push_all(words, flags);
    if msvc {
        push_all(
            words,
            &[cat(&["/I", src]), "/c", unit, cat(&["/Fo", object])],
        );
    } else {
        push_all(words, &["-I", src, "-c", unit, "-o", object]);
    }
    words
}

/// After a failed compile: a missing compiler, or one that fails a few lines of C++20 with the
/// same flags, is explained in one paragraph; a compiler that passes that probe has met a real
/// error, which is shown as the compiler gave it.
fn explain_failure(
    cxx: Words,
    flags: Words,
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
    let log = join(out, "velto_probe.log");
    let children = list();
    let error = spawn(
        compile_command(cxx, flags, out, source, object, msvc),
        log,
        children,
    );
    let problem;
    let mut detail = "";
    if let Some(child) = &mut children[0] {
        let outcome = loop {
            if let Some(outcome) = ended(child) {
                break outcome;
            }
            std::thread::sleep(std::time::Duration::from_millis(5));
        };
        let Ok(status) = outcome else {
            fail(cat(&[failures, "lost the compiler on the C++20 test"]))
        };
        if status.success() {
            fail(failures);
        }
        let said = match read(log) {
            Some(said) => said,
            None => "",
        };
        // The first twelve lines.
        let (mut end, mut lines) = (0, 0);
        while lines < 12 && end < said.len() {
            end = line_end(said, end) + 1;
            lines += 1;
        }
        if end > said.len() {
            end = said.len();
        }
        problem = cat(&["fails to compile a short C++20 test (", shown(&status), ")"]);
        detail = cat(&["\nThe compiler said:\n", trimmed(&said[..end])]);
    } else if found(cxx[0]) {
        // Told apart by looking, not by the error's kind, whose code is large for what it adds.
        problem = cat(&["could not be run (", error, ")"]);
    } else {
        problem = "was not found";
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
        display(cxx),
        "`",
        looked,
        " ",
        problem,
        ". ",
        INSTALL,
        detail,
    ]))
}

/// Adds the `.cpp` sources under `dir` to `sources`, with their sizes, largest first and equal
/// sizes by path, so that the units do not depend on the order in which directories are listed;
/// asks cargo (in `said`) to watch them and the `.h` headers.
fn core_files(dir: Text, sources: &mut Vec<Text>, sizes: &mut Vec<usize>, said: &mut Text) {
    let mut read = match fs::read_dir(dir) {
        Ok(read) => ManuallyDrop::new(read),
        Err(e) => fail(cat(&["reading ", dir, ": ", failed(e)])),
    };
    for entry in &mut *read {
        let entry = match entry {
            Ok(entry) => ManuallyDrop::new(entry),
            Err(e) => {
                dropped(e);
                continue;
            }
        };
        let name = match entry.file_name().into_string() {
            Ok(name) => name.leak(),
            Err(name) => fail(cat(&[
                "a file under ",
                dir,
                " has a name that is not UTF-8: ",
                &name.to_string_lossy(),
            ])),
        };
        let path = join(dir, name);
        let meta = match fs::metadata(path) {
            Ok(meta) => meta,
            Err(e) => {
                dropped(e);
                continue;
            }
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
            // Sorted by hand as it comes: the standard sort's generic code would be a large share
            // of what this script takes to compile.
            let size = meta.len() as usize;
            let mut at = sources.len();
            sources.push(path);
            sizes.push(size);
            while at > 0
                && (sizes[at - 1] < size || (sizes[at - 1] == size && sources[at - 1] > path))
            {
                sources.swap(at - 1, at);
                sizes.swap(at - 1, at);
                at -= 1;
            }
        }
    }
}

/// Each translation unit costs a compiler start and the parsing of the shared headers, so the
/// sources are compiled in a few unity units, one per job, balanced by size.
fn unity_units(sources: &[Text], sizes: &[usize], jobs: usize, out: Text) -> Words {
    let mut count = if jobs < sources.len() {
        jobs
    } else {
        sources.len()
    };
    if count == 0 {
        count = 1;
    }
    let loads = list();
    let texts = list();
    for _ in 0..count {
        loads.push(0);
        texts.push("");
    }
    // In the order of `sources`, largest first, each to the lightest unit so far.
    for k in 0..sources.len() {
        let mut lightest = 0;
        for g in 1..count {
            if loads[g] < loads[lightest] {
                lightest = g;
            }
        }
        loads[lightest] += sizes[k];
        texts[lightest] = cat(&[texts[lightest], "#include \"", sources[k], "\"\n"]);
    }
    let units = list();
    for k in 0..count {
        let unit = join(out, cat(&["velto_core_", decimal(k), ".cpp"]));
        // Rewriting an unchanged unit would only make the compiler's output look stale.
        let unchanged = match read(unit) {
            Some(old) => old == texts[k],
            None => false,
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

/// Runs every command, its output going to its log, as many at once as job slots allow: the one
/// slot that cargo gave this build script, plus one per token taken from cargo's jobserver, or
/// `num_jobs` slots without a jobserver. Returns what failed, with the compilers' output; empty
/// when all succeeded.
fn run_all(commands: &[Words], units: &[Text], logs: &[Text], num_jobs: usize) -> Text {
    let mut client = jobserver::Client::from_env();
    // Tokens taken and not given back yet: the running compilers need one fewer than there are
    // of them, and those of compilers that ended are kept while others wait to start. A token is
    // the byte read from the jobserver, held as a `usize` like the other lists' numbers.
    let tokens: &mut Vec<usize> = list();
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
fn spawn(words: Words, log: Text, children: &mut Vec<Option<ManuallyDrop<Child>>>) -> Text {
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
fn ended(child: &mut Child) -> Option<Result<ExitStatus, ()>> {
    match child.try_wait() {
        Ok(None) => None,
        Ok(Some(status)) => Some(Ok(status)),
        Err(e) => {
            dropped(e);
            Some(Err(()))
        }
    }
}

/// The value of the last `--jobserver-auth=` (or, from older cargo, `--jobserver-fds=`) in
/// `CARGO_MAKEFLAGS`, or nothing.
#[cfg(any(unix, windows))]
fn jobserver_auth() -> Text {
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
mod jobserver {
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
