//! Which C++ compiler and archiver: the variables that name them, the lookup on `PATH`, and what a
//! failed compile is explained with.

use crate::flags::compile_command;
use crate::msvc::vswhere;
use crate::run::{ended, spawn};
use crate::text::*;
use std::env;

/// The oldest compilers whose C++20 support covers the core.
pub const NEEDED: &str = "GCC (g++) 10 or newer, or Clang (clang++) 13 or newer, or MSVC 19.29 (Visual Studio 2019 16.11) or newer";

/// What the core needs of the compiler, in a few lines: the C++20 mode itself (`consteval` is
/// no keyword before it) and nothing of the standard library, which the core does not use.
pub const PROBE: &str = r#"struct Probe { int first; int second; };
consteval int one() { return 1; }
int probe(const int* values, unsigned long count) {
  Probe p{.first = one(), .second = 2};
  return static_cast<int>(count) + p.first + p.second + (count != 0 ? values[0] : 0);
}
"#;

pub const INSTALL: &str =
    "Install one (on Debian or Ubuntu `apt-get install g++` or `apt-get install \
     clang`, on macOS the Xcode command line tools, on Windows the Visual Studio Build Tools with \
     the C++ workload), or point the CXX environment variable at it, for example `CXX=g++-12 cargo \
     build` or `CXX=clang++-15 cargo build`; flags in CXXFLAGS are passed to it too.";

/// The variable `base` under the names it is looked up by, most specific first (`kind` is
/// `HOST`, or `TARGET` when cross-compiling): the first of them that is set, with its value. Adds
/// to `said` a line for each name that asks cargo to rerun the script when it changes.
pub fn setting(base: Text, target: Text, kind: Text, said: &mut Text) -> Option<(Text, Text)> {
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

/// The tool that the variable `name` names: its value split at whitespace.
pub fn configured(name: Text, value: Text) -> Words {
    let tool = list();
    words(value, tool);
    if tool.is_empty() {
        fail(cat(&[name, " is set but empty"]));
    }
    tool
}

/// The file name of a program without `.exe` and a version suffix (`clang-cl-14` is `clang-cl`).
pub fn stem(program: Text) -> Text {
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
pub fn same(text: &str, lower: &str) -> bool {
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
pub fn cl_like(tool: Words) -> bool {
    let mut s = stem(tool[0]);
    if !same(s, "cl") && !same(s, "clang-cl") && tool.len() > 1 {
        s = stem(tool[1]);
    }
    same(s, "cl") || same(s, "clang-cl")
}

/// Whether the archiver takes MSVC-style arguments: `lib.exe` or `llvm-lib`.
pub fn lib_like(tool: Words) -> bool {
    let s = stem(tool[0]);
    same(s, "lib") || same(s, "llvm-lib")
}

/// Whether the file `name` is in a directory of `PATH` (with `.exe` on a Windows host).
pub fn on_path(name: Text) -> bool {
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
pub fn found(program: Text) -> bool {
    if contains(program, "/") || contains(program, "\\") {
        is_file(program) || is_file(cat(&[program, ".exe"]))
    } else {
        on_path(program)
    }
}

/// The compiler when no variable names one; `tools_dir` is set to the directory of the Visual
/// C++ tools when it came from there, and `tried` collects what was looked for, for the hint.
pub fn find_compiler(msvc_target: bool, tried: &mut Text, tools_dir: &mut Text) -> Words {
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

/// After a failed compile: a missing compiler, or one that fails a few lines of C++20 with the
/// same flags, is explained in one paragraph; a compiler that passes that probe has met a real
/// error, which is shown as the compiler gave it.
pub fn explain_failure(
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
