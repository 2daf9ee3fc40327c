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
//!   `NUM_JOBS` compilers at once. The sources are compiled in as many unity units as there are
//!   job slots free when the script starts: one in a busy build, where a second would only parse
//!   the shared headers again.
//!
//! The exact command of every translation unit goes to `$OUT_DIR/core-commands.txt`, one
//! shell-quoted command per line, so that the compile can be re-run and timed on its own.
//!
//! One module per concern: `compiler` (which compiler and archiver, and the hint when none
//! works), `flags`, `msvc` (the Visual C++ lookup and archiver), `units` (the sources and the unity
//! units), `run` (the compilers within the job slots), `jobserver` (cargo's job slots) and `text`
//! (text, files and command lines).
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

mod compiler;
mod flags;
mod jobserver;
mod msvc;
mod run;
mod text;
mod units;

use compiler::*;
use msvc::default_archiver;
use run::{free_slots, run_all};
use std::fs;
use text::*;
use units::{core_files, unity_units};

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

    let flags = flags::core_flags(cxx, target, msvc, flags_setting);

    let sources = list();
    let sizes = list();
    core_files(src, sources, sizes);
    // The folder, not each file in it: cargo then rebuilds when any file under it changes or is
    // added, and a failed build's output shows the explanation within a screen instead of after a
    // line per file. The folder holds the core's C++ and nothing else.
    say(cat(&[said, "cargo:rerun-if-changed=", src, "\n"]));

    let jobs = match number(var("NUM_JOBS")) {
        0 => 2,
        j => j,
    };
    let mut client = jobserver::Client::from_env();
    let tokens = list();
    let slots = free_slots(&mut client, jobs, tokens);
    let units = unity_units(sources, sizes, slots, out);
    let commands = list();
    let logs = list();
    let objects = list();
    let mut listing = "";
    for k in 0..units.len() {
        let name = cat(&["velto_core_", decimal(k)]);
        let object = join(out, cat(&[name, if msvc { ".obj" } else { ".o" }]));
        let command = flags::compile_command(cxx, flags, src, units[k], object, msvc);
        listing = cat(&[listing, display(command), "\n"]);
        commands.push(command);
        logs.push(join(out, cat(&[name, ".log"])));
        objects.push(object);
    }
    write(join(out, "core-commands.txt"), listing);

    let failures = run_all(commands, units, logs, client, tokens, jobs);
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
