//! Text, paths and files, and commands as lists of words. Text is `&'static str`: a string built
//! here is leaked, as a process that runs for a moment can afford, which spares the compiler the
//! drop and unwind code of every owned string (see `build.rs`).

use std::env;
use std::fs;
use std::mem::ManuallyDrop;
use std::path::MAIN_SEPARATOR_STR;
use std::process::{Command, Stdio};

/// Text that lives as long as the script: built once and never freed.
pub type Text = &'static str;

/// A new list that is never freed. A function that holds no value with a destructor needs no
/// unwind cleanup around each of its calls, which is much of what this script costs to compile.
pub fn list<T>() -> &'static mut Vec<T> {
    Box::leak(Box::new(Vec::new()))
}

/// Ends the build script with a message that cargo shows as it is.
pub fn fail(message: &str) -> ! {
    eprintln!("error: {message}");
    std::process::exit(1)
}

/// Writes `text` to standard output, where cargo reads the script's instructions.
pub fn say(text: &str) {
    print!("{text}");
}

/// An environment variable, if it is set and Unicode.
pub fn get(name: &str) -> Option<Text> {
    match env::var(name) {
        Ok(value) => Some(value.leak()),
        Err(_) => None,
    }
}

/// An environment variable, or nothing when it is unset or not Unicode.
pub fn var(name: &str) -> Text {
    match get(name) {
        Some(value) => value,
        None => "",
    }
}

/// The parts one after another.
pub fn cat(parts: &[&str]) -> Text {
    let mut text = String::new();
    for part in parts {
        text.push_str(part);
    }
    text.leak()
}

/// The text of anything displayable: one instantiation serves every type shown here, and
/// `format!` costs less to compile than `to_string`, which brings `String`'s `fmt::Write` along.
pub fn shown(value: &dyn std::fmt::Display) -> Text {
    format!("{value}").leak()
}

/// Text from a tool's output, which should be UTF-8 but need not be.
pub fn lossy(bytes: &[u8]) -> Text {
    String::from_utf8_lossy(bytes).into_owned().leak()
}

/// Why an I/O call failed, as text. An I/O error is never dropped here: its drop code is large
/// for the little it frees in a process that ends in a moment.
pub fn failed(e: std::io::Error) -> Text {
    let error = ManuallyDrop::new(e);
    format!("{}", &*error).leak()
}

/// Lets go of an I/O error that needs no words, without dropping it (see `failed`).
pub fn dropped(e: std::io::Error) {
    let _ = ManuallyDrop::new(e);
}

/// `dir` and `name` as a path, with the platform's separator.
pub fn join(dir: &str, name: &str) -> Text {
    let bytes = dir.as_bytes();
    if bytes.is_empty()
        || bytes[bytes.len() - 1] == b'/'
        || bytes[bytes.len() - 1] == MAIN_SEPARATOR_STR.as_bytes()[0]
    {
        return cat(&[dir, name]);
    }
    cat(&[dir, MAIN_SEPARATOR_STR, name])
}

pub fn write(path: Text, text: &str) {
    if let Err(e) = fs::write(path, text) {
        fail(cat(&["writing ", path, ": ", failed(e)]));
    }
}

/// The whole of a file as text, or nothing when it cannot be read. A compiler's log need not be
/// UTF-8 (cl.exe writes in the console's code page), so what is not comes as U+FFFD.
pub fn read(path: Text) -> Option<Text> {
    match fs::read(path) {
        Ok(bytes) => Some(lossy(&bytes)),
        Err(e) => {
            dropped(e);
            None
        }
    }
}

pub fn is_file(path: Text) -> bool {
    match fs::metadata(path) {
        Ok(m) => m.is_file(),
        Err(e) => {
            dropped(e);
            false
        }
    }
}

/// Whether `needle` occurs in `text`.
pub fn contains(text: &str, needle: &str) -> bool {
    find(text.as_bytes(), needle.as_bytes(), 0).is_some()
}

/// Where `needle` occurs in `text` at or after `from`.
pub fn find(text: &[u8], needle: &[u8], from: usize) -> Option<usize> {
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
pub fn line_end(text: &str, from: usize) -> usize {
    match find(text.as_bytes(), b"\n", from) {
        Some(at) => at,
        None => text.len(),
    }
}

/// `text` with every `from`, an ASCII character, written as `to`.
pub fn replaced(text: Text, from: u8, to: &str) -> Text {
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
pub fn after(text: Text, prefix: &str) -> Option<Text> {
    if text.len() >= prefix.len() && &text.as_bytes()[..prefix.len()] == prefix.as_bytes() {
        return Some(&text[prefix.len()..]);
    }
    None
}

/// Adds `words` to `list`.
pub fn push_all(list: &mut Vec<Text>, words: &[Text]) {
    for word in words {
        list.push(word);
    }
}

/// Adds the words of `text`, split at whitespace, to `list`.
pub fn words(text: Text, list: &mut Vec<Text>) {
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
pub fn space(b: u8) -> bool {
    b == b' ' || b == b'\t' || b == b'\n' || b == b'\r' || b == 0x0b || b == 0x0c
}

/// `text` without the whitespace it starts and ends with.
pub fn trimmed(text: Text) -> Text {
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
pub fn number(text: &str) -> usize {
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
pub fn decimal(n: usize) -> Text {
    const DIGITS: &str = "0123456789";
    let last = &DIGITS[n % 10..n % 10 + 1];
    if n < 10 {
        return last;
    }
    cat(&[decimal(n / 10), last])
}

/// A program and its arguments, the program first: a configured tool (with the arguments that
/// come before ours) or a whole command. A slice, not a struct of its own, so that it is `Copy`
/// without the trait impls that a derive would add for the compiler to check.
pub type Words = &'static [Text];

/// A program with no arguments of its own.
pub fn named(program: Text) -> Words {
    let words = list();
    words.push(program);
    words
}

/// The command as a POSIX shell reads it.
pub fn display(command: Words) -> Text {
    let mut line = quote(command[0]);
    for k in 1..command.len() {
        line = cat(&[line, " ", quote(command[k])]);
    }
    line
}

pub fn command(words: &[Text]) -> ManuallyDrop<Command> {
    let mut command = ManuallyDrop::new(Command::new(words[0]));
    for k in 1..words.len() {
        command.arg(words[k]);
    }
    command.stdin(Stdio::null());
    command
}

/// Quotes `arg` for a POSIX shell when it holds anything but plain word characters.
pub fn quote(arg: Text) -> Text {
    let mut plain = !arg.is_empty();
    for &b in arg.as_bytes() {
        plain &= b.is_ascii_alphanumeric() || find(b"_-+=/.,:@%", &[b], 0).is_some();
    }
    if plain {
        return arg;
    }
    cat(&["'", replaced(arg, b'\'', r"'\''"), "'"])
}
