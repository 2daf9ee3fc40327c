//! Turns the written-out macro output into the token codes of the tokenwise macros (see `bench/tokenwise`), through
//! the tooling's shared lexer (`tests/lex`). A token between the input marks of `shapes` gets the
//! prefix `^`: the tokenwise macros give it a span of the input.

use crate::shapes::{INPUT_END, INPUT_START};
use velto_lex::{tokens, Kind};

/// String values travel as one code; spaces and backslashes are escaped.
fn string_code(value: &str) -> String {
    format!("s{}", value.replace('\\', "\\\\").replace(' ', "\\s"))
}

/// The value of a plain string literal: the text between its quotes, each backslash taking the
/// next character as it is (the outputs escape only quotes and backslashes).
fn string_value(literal: &str) -> String {
    let inner = &literal[1..literal.rfind('"').expect("a closing quote")];
    let mut value = String::new();
    let mut chars = inner.chars();
    while let Some(c) = chars.next() {
        value.push(if c == '\\' {
            chars.next().unwrap_or(c)
        } else {
            c
        });
    }
    value
}

pub fn codes(text: &str) -> String {
    // The marks become line ends, which end a doc comment as the mark did and are otherwise
    // space; each keeps its byte, so token offsets tell which mark stands before them.
    let marks: Vec<(usize, bool)> = text
        .match_indices([INPUT_START, INPUT_END])
        .map(|(at, m)| (at, m.starts_with(INPUT_START)))
        .collect();
    let plain = text.replace([INPUT_START, INPUT_END], "\n");
    let tokens = tokens(&plain).unwrap_or_else(|e| panic!("generated output does not lex: {e}"));
    let mut out: Vec<String> = Vec::new();
    let mut mark = 0;
    let mut marked = false;
    for token in tokens {
        while mark < marks.len() && marks[mark].0 < token.offset {
            marked = marks[mark].1;
            mark += 1;
        }
        let before = out.len();
        match token.kind {
            // A doc comment is the attribute `#[doc = "..."]`.
            Kind::Doc { inner: false } => out.extend([
                "p#".into(),
                "[".into(),
                "idoc".into(),
                "p=".into(),
                string_code(token.text),
                "]".into(),
            ]),
            Kind::Ident => out.push(format!("i{}", token.text)),
            Kind::Literal if token.text.starts_with('"') => {
                out.push(string_code(&string_value(token.text)))
            }
            Kind::Literal if token.text.bytes().all(|b| b.is_ascii_digit()) => {
                out.push(format!("n{}", token.text))
            }
            Kind::Open | Kind::Close => out.push(token.text.to_string()),
            Kind::Punct { joint } => {
                out.push(format!("{}{}", if joint { 'j' } else { 'p' }, token.text))
            }
            _ => panic!("unexpected token {:?} in generated output", token.text),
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
