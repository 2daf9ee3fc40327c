#!/usr/bin/env python3
"""Writes the seed corpora under fuzz/seeds/ from the Rust text of the C++ tests.

    python3 fuzz/seeds/harvest.py

Every string literal of tests/cpp/*.cpp that holds a struct, enum or union becomes a seed of
both derive targets; every one that is a body-less fn declaration a seed of the attribute
target (empty arguments, and once with refused ones). A few seeds are added by hand: the token
array form of a valid struct, nesting past the depth bound, and the crate path's forms.
"""
import hashlib
import pathlib
import re

ROOT = pathlib.Path(__file__).resolve().parents[2]
OUT = ROOT / "fuzz" / "seeds"


def literals():
    for path in sorted((ROOT / "tests" / "cpp").glob("*.cpp")):
        text = path.read_text()
        for m in re.finditer(r'R"\((.*?)\)"|"((?:[^"\\\n]|\\.)*)"', text, re.S):
            if m.group(1) is not None:
                yield m.group(1)
                continue
            try:
                yield m.group(2).encode().decode("unicode_escape").encode("latin-1").decode()
            except (UnicodeError, ValueError):
                pass


def unique(items):
    return list(dict.fromkeys(items))


def write(target, seeds, expanding):
    """Seeds in `expanding` expand successfully; their names say so for the check of the smoke run."""
    folder = OUT / target
    folder.mkdir(parents=True, exist_ok=True)
    for old in folder.iterdir():
        if re.fullmatch(r"(expands-)?[0-9a-f]{16}", old.name):  # regression seeds stay
            old.unlink()
    for seed in unique(seeds + expanding):
        data = seed if isinstance(seed, bytes) else seed.encode("latin-1" if "\xff" in seed else "utf-8")
        prefix = "expands-" if seed in expanding else ""
        (folder / (prefix + hashlib.sha1(data).hexdigest()[:16])).write_bytes(data)


def arrays(ops):
    """The harness's token-array form: a 0x00 byte, then each operation with its argument bytes."""
    return bytes([0] + [b for op in ops for b in op])


WORDS = ["struct", "enum", "union", "pub", "crate", "in", "self", "super", "Self", "fn", "const", "async",
         "unsafe", "extern", "where", "for", "impl", "dyn", "mut", "as", "move", "static", "type", "repr",
         "transparent", "C", "packed", "align", "trivial", "PhantomData", "PhantomPinned", "core", "marker",
         "velto", "u8", "str", "T", "U", "a", "_", "r#type", "doc", "cfg", "Fn", "FnMut", "Sized", "from"]
PUNCTS = "=<>!~+-*/%^&|@.,;:#$?'"


def word(w):
    return (0, WORDS.index(w))


def punct(c, joint=False):
    return (2, PUNCTS.index(c) << 1 | joint)


def group(delim, *inner):
    return [(4, delim)] + [op for part in inner for op in (part if isinstance(part, list) else [part])] + [(5,)]


PAREN, BRACE, BRACKET = 0, 1, 2
REPR = [punct("#")] + group(BRACKET, word("repr"), group(PAREN, word("transparent")))
STRUCT = arrays(REPR + [word("struct"), word("T")] + group(PAREN, word("u8")) + [punct(";")])
DECL = arrays([word("fn"), word("from"), *group(PAREN, word("a"), punct(":"), punct("&"), word("str")),
               punct("-", True), punct(">"), punct("&"), word("T"), punct(";")])


def deep(n):
    return [
        "#[repr(transparent)] struct D(" + "&" * n + "u8);",
        "#[repr(transparent)] struct D<T>(T) where T: " + "Fn(" * n + ")" * n + ";",
        "#[repr(transparent)] struct D([u8; " + "(" * n + "1" + ")" * n + "]);",
    ]


def main():
    texts = unique(literals())
    items = [t for t in texts if re.search(r"\b(struct|enum|union)\b", t) and "compile_error" not in t
             and not t.lstrip().startswith("::")]
    decls = [t for t in texts if re.search(r"\bfn\b", t) and t.rstrip().endswith(";") and "compile_error" not in t]
    derive = items + deep(300)
    derive_ok = ["#[repr(transparent)] struct Name(str);", STRUCT,
                 '#[velto(crate = "::f::velto")] #[repr(transparent)] struct Name(str);',
                 "#[velto(crate = f::velto)] #[repr(transparent)] struct Name(str);"]
    write("derive_velto", derive, derive_ok)
    write("derive_velto_custom", derive, derive_ok)
    custom = decls + ["x\xff" + decls[0], "\xff" + decls[0]]
    write("velto_custom", custom, ["pub fn from_str(s: &str) -> &Name;", "\xffpub fn from_str(s: &str) -> &Name;", DECL,
                                   'crate = "::f::velto"\xffpub fn from_str(s: &str) -> &Name;',
                                   "crate = f::velto,\xffpub fn from_str(s: &str) -> &Name;"])


if __name__ == "__main__":
    main()
