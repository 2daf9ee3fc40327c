//! The flags of the core's compile, for GCC-style drivers and for `cl.exe` and `clang-cl`.

use crate::compiler::{same, stem};
use crate::text::*;

/// Every flag that the core is compiled with by a GCC-style driver, before the user's
/// `CXXFLAGS`; the probe uses the same list. The core reports errors as values and uses no
/// run-time type data. No optimisation, with g++ and clang++ alike: every user pays the compile on
/// a cold build, and -O0 compiles in a fraction of the time of -Og (clang++ 14 takes a fifth of its
/// -Og time, g++ 12 four fifths) while a use costs a tenth more (5 to 9 µs of some 50 in the
/// compiler's expansion pass), since most of a use is the compiler building the output tokens.
/// At the nesting bound the unoptimised core still ends with its error, not a crash, on a quarter
/// of the compiler's stack (`tests/build/depth.sh`).
pub const GNU_FLAGS: &[&str] = &[
    "-std=c++20",
    "-O0",
    // -fPIC here, but on Windows
    "-fvisibility=hidden",
    "-fno-exceptions",
    "-fno-rtti",
    "-w",
];

/// The same for `cl.exe` and `clang-cl`, plus the C runtime flag (`/MD`, or `/MT` for a
/// `crt-static` target, as Rust links it). /Od, no optimisation, for the reason above; no /EH
/// flag leaves exceptions off; /utf-8 reads the sources as what they are.
pub const MSVC_FLAGS: &[&str] = &["/nologo", "/std:c++20", "/Od", "/GR-", "/utf-8", "/W0"];

/// The flags of every translation unit: ours for the kind of compiler `cxx` is, then the user's
/// (`CXXFLAGS` under its names, split at whitespace).
pub fn core_flags(cxx: Words, target: Text, msvc: bool, user: Option<(Text, Text)>) -> Words {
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
            if *flag == "-O0" && !contains(target, "-windows-") {
                flags.push("-fPIC");
            }
        }
    }
    if let Some((_, value)) = user {
        words(value, flags);
    }
    flags
}

pub fn compile_command(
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
