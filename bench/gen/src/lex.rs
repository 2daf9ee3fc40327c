//! Turns the written-out macro output into the floor's token codes (see `bench/floor`): enough of
//! Rust's lexical grammar for the text that `shapes` writes, nothing more. A token between the
//! input marks of `shapes` gets the prefix `^`: the floor gives it a span of the input.

use crate::shapes::{INPUT_END, INPUT_START};

fn is_delim(c: char) -> bool {
    "()[]{}".contains(c)
}

fn is_punct(c: char) -> bool {
    c.is_ascii_punctuation() && !is_delim(c) && c != '_' && c != '"'
}

/// String values travel as one code; spaces and backslashes are escaped.
fn string_code(value: &str) -> String {
    format!("s{}", value.replace('\\', "\\\\").replace(' ', "\\s"))
}

pub fn codes(text: &str) -> String {
    let chars: Vec<char> = text.chars().collect();
    let mut out: Vec<String> = Vec::new();
    let mut marked = false;
    let mut i = 0;
    while i < chars.len() {
        let c = chars[i];
        let before = out.len();
        if c == INPUT_START || c == INPUT_END {
            marked = c == INPUT_START;
            i += 1;
        } else if c.is_whitespace() {
            i += 1;
        } else if c == '/' && chars.get(i + 1) == Some(&'/') && chars.get(i + 2) == Some(&'/') {
            // A doc comment is the attribute `#[doc = "..."]`.
            let start = i + 3;
            let mut end = start;
            while end < chars.len() && chars[end] != '\n' && chars[end] != INPUT_END {
                end += 1;
            }
            let value: String = chars[start..end].iter().collect();
            out.extend([
                "p#".into(),
                "[".into(),
                "idoc".into(),
                "p=".into(),
                string_code(&value),
                "]".into(),
            ]);
            i = end;
        } else if c.is_alphabetic() || c == '_' {
            let start = i;
            if c == 'r' && chars.get(i + 1) == Some(&'#') {
                i += 2;
            }
            while i < chars.len() && (chars[i].is_alphanumeric() || chars[i] == '_') {
                i += 1;
            }
            out.push(format!("i{}", chars[start..i].iter().collect::<String>()));
        } else if c.is_ascii_digit() {
            let start = i;
            while i < chars.len() && chars[i].is_ascii_digit() {
                i += 1;
            }
            out.push(format!("n{}", chars[start..i].iter().collect::<String>()));
        } else if c == '"' {
            let mut value = String::new();
            i += 1;
            while i < chars.len() && chars[i] != '"' {
                if chars[i] == '\\' {
                    i += 1;
                }
                value.push(chars[i]);
                i += 1;
            }
            i += 1;
            out.push(string_code(&value));
        } else if c == '\'' {
            // A lifetime: a joint quote before its name.
            out.push("j'".into());
            i += 1;
        } else if is_delim(c) {
            out.push(c.to_string());
            i += 1;
        } else if is_punct(c) {
            let joint = chars.get(i + 1).is_some_and(|&n| is_punct(n) && n != '\'');
            out.push(format!("{}{c}", if joint { 'j' } else { 'p' }));
            i += 1;
        } else {
            panic!("unexpected character {c:?} in generated output");
        }
        if marked {
            for code in &mut out[before..] {
                code.insert(0, '^');
            }
        }
    }
    out.join(" ")
}

#[cfg(test)]
mod tests {
    use super::codes;

    #[test]
    fn lexes_the_kinds_of_token_the_outputs_use() {
        let cases = [
            ("impl<'a> X", "iimpl p< j' ia p> iX"),
            ("::velto::Velto", "j: p: ivelto j: p: iVelto"),
            ("fn f() -> & *x", "ifn if ( ) j- p> p& p* ix"),
            ("[T; 4]", "[ iT p; n4 ]"),
            ("\"S1\"", "sS1"),
            ("/// A b\\c\nx", "p# [ idoc p= s\\sA\\sb\\\\c ] ix"),
            ("r#match", "ir#match"),
            ("a \u{1}b<'c>\u{2} d", "ia ^ib ^p< ^j' ^ic ^p> id"),
        ];
        for (text, want) in cases {
            assert_eq!(codes(text), want, "{text}");
        }
    }
}
