//! What the IDE path needs: Rust source as token trees, the proc-macro server's flat token-tree
//! encoding of them (its JSON protocol, API version 5 and later), and a request-response client.

use crate::json::{self, Json};
use std::io::{BufRead, BufReader, Write};
use std::process::{Child, ChildStdin, ChildStdout, Command, Stdio};

/// The oldest server API whose flat trees carry literal kinds and identifier rawness, the layout
/// written and read here.
pub const MIN_API_VERSION: u32 = 5;

use velto_lex::closing;
pub use velto_lex::Tree;

/// Lexes source text into token trees (the tooling's shared lexer), doc comments as `#[doc]`
/// attributes.
pub fn lex(text: &str) -> Result<Vec<Tree>, String> {
    velto_lex::trees(text).map_err(|e| e.to_string())
}

/// The trees as one line of tokens: groups as their delimiters, a lifetime as `'` and its name,
/// the form in which the server's output and the compiler's expansion are compared.
pub fn flatten(trees: &[Tree], out: &mut Vec<String>) {
    for tree in trees {
        match tree {
            Tree::Group(open, inner) => {
                if *open != ' ' {
                    out.push(open.to_string());
                }
                flatten(inner, out);
                if *open != ' ' {
                    out.push(closing(*open).to_string());
                }
            }
            Tree::Ident(text) | Tree::Literal(text) => out.push(text.clone()),
            Tree::Punct(c, _) => out.push(c.to_string()),
        }
    }
}

/// A literal's kind code, content and suffix in the flat encoding.
fn split_literal(text: &str) -> (u32, String, Option<String>) {
    let chars: Vec<char> = text.chars().collect();
    let (prefix, mut k) = match (chars.first(), chars.get(1)) {
        (Some('b'), Some('"' | '\'' | 'r')) => ('b', 1),
        (Some('c'), Some('"' | 'r')) => ('c', 1),
        _ => (' ', 0),
    };
    let raw = chars.get(k) == Some(&'r');
    if raw {
        k += 1;
    }
    let hashes = chars[k..].iter().take_while(|&&c| c == '#').count();
    k += hashes;
    let quote = chars.get(k).copied();
    if let Some(q @ ('"' | '\'')) = quote {
        let close = (k + 1..chars.len())
            .rev()
            .find(|&e| chars[e] == q)
            .unwrap_or(k);
        let content: String = chars[k + 1..close].iter().collect();
        let suffix: String = chars[close + 1 + hashes..].iter().collect();
        let kind = match (prefix, raw, q) {
            ('b', _, '\'') => 1,
            (_, _, '\'') => 2,
            (' ', false, _) => 5,
            (' ', true, _) => 6 | (hashes as u32) << 8,
            ('b', false, _) => 7,
            ('b', true, _) => 8 | (hashes as u32) << 8,
            (_, false, _) => 9,
            (_, true, _) => 10 | (hashes as u32) << 8,
        };
        return (kind, content, (!suffix.is_empty()).then_some(suffix));
    }
    // A number: its suffix starts at the first letter that is not part of the digits.
    let is_float = text.contains('.') || (!text.starts_with("0x") && text.contains(['e', 'E']));
    let digits_end = text
        .char_indices()
        .find(|&(n, c)| {
            c.is_ascii_alphabetic()
                && !(text.starts_with("0x") && c.is_ascii_hexdigit())
                && !(n == 1 && "xob".contains(c))
                && !(is_float && "eE".contains(c))
        })
        .map_or(text.len(), |(n, _)| n);
    let suffix = &text[digits_end..];
    let kind = if is_float || suffix.starts_with('f') {
        4
    } else {
        3
    };
    (
        kind,
        text[..digits_end].to_string(),
        (!suffix.is_empty()).then(|| suffix.to_string()),
    )
}

fn join_literal(kind: u32, content: &str, suffix: &str) -> String {
    let hashes = "#".repeat((kind >> 8) as usize);
    match kind & 0xff {
        1 => format!("b'{content}'{suffix}"),
        2 => format!("'{content}'{suffix}"),
        5 => format!("\"{content}\"{suffix}"),
        6 => format!("r{hashes}\"{content}\"{hashes}{suffix}"),
        7 => format!("b\"{content}\"{suffix}"),
        8 => format!("br{hashes}\"{content}\"{hashes}{suffix}"),
        9 => format!("c\"{content}\"{suffix}"),
        10 => format!("cr{hashes}\"{content}\"{hashes}{suffix}"),
        _ => format!("{content}{suffix}"),
    }
}

/// The server's flat token tree: every group in `subtree` (open span, close span, delimiter,
/// first and end child index into `token_tree`), leaves in their own tables, strings in `text`.
#[derive(Debug, Default, PartialEq, Eq)]
pub struct Flat {
    pub subtree: Vec<u32>,
    pub literal: Vec<u32>,
    pub punct: Vec<u32>,
    pub ident: Vec<u32>,
    pub token_tree: Vec<u32>,
    pub text: Vec<String>,
}

fn delimiter_code(open: char) -> u32 {
    match open {
        '(' => 1,
        '{' => 2,
        '[' => 3,
        _ => 0,
    }
}

impl Flat {
    /// Encodes `trees` as the children of an invisible root group; every span is `span`.
    pub fn encode(trees: &[Tree], span: u32) -> Flat {
        let mut flat = Flat::default();
        let mut work: std::collections::VecDeque<(usize, &[Tree])> = Default::default();
        flat.subtree.extend([span, span, 0, 0, 0]);
        work.push_back((0, trees));
        while let Some((group, children)) = work.pop_front() {
            let first = flat.token_tree.len() as u32;
            flat.subtree[group * 5 + 3] = first;
            flat.subtree[group * 5 + 4] = first + children.len() as u32;
            for child in children {
                let tagged = match child {
                    Tree::Group(open, inner) => {
                        let index = flat.subtree.len() / 5;
                        flat.subtree
                            .extend([span, span, delimiter_code(*open), 0, 0]);
                        work.push_back((index, inner));
                        (index as u32) << 2
                    }
                    Tree::Literal(text) => {
                        let (kind, content, suffix) = split_literal(text);
                        let content = flat.intern(&content);
                        let suffix = suffix.map_or(u32::MAX, |s| flat.intern(&s));
                        flat.literal.extend([span, content, kind, suffix]);
                        ((flat.literal.len() / 4 - 1) as u32) << 2 | 1
                    }
                    Tree::Punct(c, joint) => {
                        flat.punct.extend([span, *c as u32, u32::from(*joint)]);
                        ((flat.punct.len() / 3 - 1) as u32) << 2 | 2
                    }
                    Tree::Ident(text) => {
                        let raw = text.strip_prefix("r#");
                        let name = flat.intern(raw.unwrap_or(text));
                        flat.ident.extend([span, name, u32::from(raw.is_some())]);
                        ((flat.ident.len() / 3 - 1) as u32) << 2 | 3
                    }
                };
                flat.token_tree.push(tagged);
            }
        }
        flat
    }

    fn intern(&mut self, text: &str) -> u32 {
        match self.text.iter().position(|t| t == text) {
            Some(k) => k as u32,
            None => {
                self.text.push(text.to_string());
                (self.text.len() - 1) as u32
            }
        }
    }

    /// The children of the root group, as trees.
    pub fn decode(&self) -> Result<Vec<Tree>, String> {
        self.group(0, 0)
    }

    fn group(&self, index: usize, depth: usize) -> Result<Vec<Tree>, String> {
        let bad = || format!("malformed flat tree at group {index}");
        let group = self.subtree.get(index * 5..index * 5 + 5).ok_or_else(bad)?;
        let children = self
            .token_tree
            .get(group[3] as usize..group[4] as usize)
            .ok_or_else(bad)?;
        if depth > 256 {
            return Err(bad());
        }
        let text = |k: u32| self.text.get(k as usize).cloned().ok_or_else(bad);
        let mut out = Vec::new();
        for &tagged in children {
            let k = (tagged >> 2) as usize;
            out.push(match tagged & 3 {
                0 => {
                    let kind = self.subtree.get(k * 5 + 2).ok_or_else(bad)?;
                    let open = ['\0', '(', '{', '[']
                        .get(*kind as usize)
                        .copied()
                        .ok_or_else(bad)?;
                    let inner = self.group(k, depth + 1)?;
                    if open == '\0' {
                        Tree::Group(' ', inner)
                    } else {
                        Tree::Group(open, inner)
                    }
                }
                1 => {
                    let l = self.literal.get(k * 4..k * 4 + 4).ok_or_else(bad)?;
                    let suffix = if l[3] == u32::MAX {
                        String::new()
                    } else {
                        text(l[3])?
                    };
                    Tree::Literal(join_literal(l[2], &text(l[1])?, &suffix))
                }
                2 => {
                    let p = self.punct.get(k * 3..k * 3 + 3).ok_or_else(bad)?;
                    Tree::Punct(char::from_u32(p[1]).ok_or_else(bad)?, p[2] == 1)
                }
                _ => {
                    let id = self.ident.get(k * 3..k * 3 + 3).ok_or_else(bad)?;
                    let name = text(id[1])?;
                    Tree::Ident(if id[2] == 1 {
                        format!("r#{name}")
                    } else {
                        name
                    })
                }
            });
        }
        Ok(out)
    }

    pub fn to_json(&self) -> String {
        let numbers = |v: &[u32]| {
            let items: Vec<String> = v.iter().map(u32::to_string).collect();
            format!("[{}]", items.join(","))
        };
        let texts: Vec<String> = self.text.iter().map(|t| json_string(t)).collect();
        format!(
            r#"{{"subtree":{},"literal":{},"punct":{},"ident":{},"token_tree":{},"text":[{}]}}"#,
            numbers(&self.subtree),
            numbers(&self.literal),
            numbers(&self.punct),
            numbers(&self.ident),
            numbers(&self.token_tree),
            texts.join(",")
        )
    }

    pub fn from_json(value: &Json) -> Result<Flat, String> {
        let numbers = |key: &str| -> Result<Vec<u32>, String> {
            let items = value
                .get(key)
                .ok_or_else(|| format!("flat tree without `{key}`"))?;
            items
                .as_array()
                .iter()
                .map(|n| match n {
                    Json::Number(n) => n.parse().map_err(|_| format!("`{n}` in `{key}`")),
                    other => Err(format!("{other:?} in `{key}`")),
                })
                .collect()
        };
        let text = value.get("text").ok_or("flat tree without `text`")?;
        Ok(Flat {
            subtree: numbers("subtree")?,
            literal: numbers("literal")?,
            punct: numbers("punct")?,
            ident: numbers("ident")?,
            token_tree: numbers("token_tree")?,
            text: text
                .as_array()
                .iter()
                .map(|t| {
                    t.as_str()
                        .map(str::to_string)
                        .ok_or("a text that is not a string")
                })
                .collect::<Result<_, _>>()?,
        })
    }
}

pub fn json_string(text: &str) -> String {
    let mut out = String::from("\"");
    for c in text.chars() {
        match c {
            '"' => out.push_str("\\\""),
            '\\' => out.push_str("\\\\"),
            c if (c as u32) < 0x20 => out.push_str(&format!("\\u{:04x}", c as u32)),
            c => out.push(c),
        }
    }
    out.push('"');
    out
}

/// The proc-macro server as a child process speaking newline-delimited JSON.
pub struct Server {
    child: Child,
    input: ChildStdin,
    output: BufReader<ChildStdout>,
}

impl Server {
    pub fn start(path: &std::path::Path) -> Result<Server, String> {
        let mut child = Command::new(path)
            // The server refuses to run without this acknowledgement of its unstable interface.
            .env("RUST_ANALYZER_INTERNALS_DO_NOT_USE", "this is unstable")
            .stdin(Stdio::piped())
            .stdout(Stdio::piped())
            .stderr(Stdio::inherit())
            .spawn()
            .map_err(|e| format!("cannot start {}: {e}", path.display()))?;
        let input = child.stdin.take().expect("piped stdin");
        let output = BufReader::new(child.stdout.take().expect("piped stdout"));
        Ok(Server {
            child,
            input,
            output,
        })
    }

    /// Sends one request line and reads one response line.
    pub fn request(&mut self, line: &str) -> Result<Json, String> {
        writeln!(self.input, "{line}")
            .and_then(|()| self.input.flush())
            .map_err(|e| e.to_string())?;
        let mut response = String::new();
        self.output
            .read_line(&mut response)
            .map_err(|e| e.to_string())?;
        if response.is_empty() {
            return Err("the server closed its output".into());
        }
        json::parse(response.trim_end())
    }
}

impl Drop for Server {
    fn drop(&mut self) {
        let _ = self.child.kill();
        let _ = self.child.wait();
    }
}

#[cfg(test)]
mod tests {
    use super::*;

    fn tokens(text: &str) -> Vec<String> {
        let mut out = Vec::new();
        flatten(&lex(text).unwrap(), &mut out);
        out
    }

    #[test]
    fn lexes_lifetimes_literals_and_joint_punctuation() {
        let trees = lex("impl<'a> X for &'a str { const S: &str = r#\"q\"#; fn f() -> u8 { b'x' as u8 + 1u8 } }")
            .unwrap();
        // As the compiler hands them over: `<` is alone before a lifetime, whose quote is joint.
        assert_eq!(trees[1], Tree::Punct('<', false));
        assert_eq!(trees[2], Tree::Punct('\'', true));
        assert_eq!(trees[3], Tree::Ident("a".into()));
        assert_eq!(
            tokens("x::<'a>(\"s\\\"\", 'c', 0.5f32, 1..2)"),
            [
                "x",
                ":",
                ":",
                "<",
                "'",
                "a",
                ">",
                "(",
                "\"s\\\"\"",
                ",",
                "'c'",
                ",",
                "0.5f32",
                ",",
                "1",
                ".",
                ".",
                "2",
                ")"
            ]
        );
        assert!(lex("(]").is_err());
        assert!(lex("(").is_err());
        assert!(lex(")").is_err());
    }

    #[test]
    fn flat_trees_round_trip_through_json() {
        let source = "#[repr(C)] pub struct r#S<'a> { x: [u8; 0x1f], y: &'a str } \
                      fn f() { g(\"a\\\"b\", br##\"raw\"##, 'q', 2.5e3, 7i64, c\"z\"); }";
        let trees = lex(source).unwrap();
        let flat = Flat::encode(&trees, 0);
        let back = Flat::from_json(&json::parse(&flat.to_json()).unwrap()).unwrap();
        assert_eq!(back, flat);
        assert_eq!(back.decode().unwrap(), trees);
        // `br##"raw"##` is a raw byte string with two hashes and the content `raw`.
        let k = flat.text.iter().position(|t| t == "raw").unwrap() as u32;
        assert!(flat
            .literal
            .chunks(4)
            .any(|l| l[1] == k && l[2] == (8 | 2 << 8)));
        let k = flat.text.iter().position(|t| t == "i64").unwrap() as u32;
        assert!(flat.literal.chunks(4).any(|l| l[2] == 3 && l[3] == k));
    }
}
