//! Rust source text as the compiler hands it to a procedural macro: identifiers, punctuation with
//! its spacing, literals as written, delimiters, and doc comments, either flat ([`tokens`]) or as
//! token trees ([`trees`]). The tooling's one lexer: the end-to-end IDE test and the benchmark
//! generator share it. It covers what their texts use (every literal form, raw identifiers,
//! lifetimes, nested block comments), not the rarer corners of the language (shebangs, frontmatter,
//! reserved prefixes, the validity of escapes).

use std::fmt;

#[derive(Debug, Clone, Copy, PartialEq, Eq)]
pub enum Kind {
    /// An identifier or keyword; `r#` included in the text of a raw one.
    Ident,
    /// One punctuation character; `joint` when the next character continues it (`::`, `->`) and
    /// for the quote of a lifetime, which the compiler hands over as `'` joint with its name.
    Punct {
        joint: bool,
    },
    /// A literal as written: quotes, prefix and suffix included.
    Literal,
    /// An opening or closing delimiter: `(`, `[`, `{` and their partners.
    Open,
    Close,
    /// A doc comment; the text is its content (after `///` or `//!`, inside `/** */` or `/*! */`),
    /// which the compiler turns into `#[doc = "..."]` (`#![doc = "..."]` when `inner`).
    Doc {
        inner: bool,
    },
}

#[derive(Debug, Clone, Copy, PartialEq, Eq)]
pub struct Token<'a> {
    pub kind: Kind,
    pub text: &'a str,
    /// Byte offset of the token in the source.
    pub offset: usize,
}

#[derive(Debug, Clone, PartialEq, Eq)]
pub struct Error {
    /// Byte offset where the problem starts.
    pub offset: usize,
    pub message: String,
}

impl fmt::Display for Error {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "{} at byte {}", self.message, self.offset)
    }
}

impl std::error::Error for Error {}

pub fn is_ident_start(c: char) -> bool {
    c == '_' || c.is_alphabetic()
}

pub fn is_ident_char(c: char) -> bool {
    c == '_' || c.is_alphanumeric()
}

/// The characters of Rust's punctuation tokens, the quote of a lifetime aside.
pub fn is_op_char(c: char) -> bool {
    "=<>!~+-*/%^&|@.,;:#$?".contains(c)
}

pub fn closing(open: char) -> char {
    match open {
        '(' => ')',
        '[' => ']',
        _ => '}',
    }
}

struct Lexer<'a> {
    text: &'a str,
    at: usize,
}

impl<'a> Lexer<'a> {
    fn peek(&self, ahead: usize) -> Option<char> {
        self.text[self.at..].chars().nth(ahead)
    }

    fn rest(&self) -> &'a str {
        &self.text[self.at..]
    }

    fn error(&self, offset: usize, message: impl Into<String>) -> Error {
        Error {
            offset,
            message: message.into(),
        }
    }

    /// Skips whitespace and comments; returns a doc comment when it meets one.
    fn skip_trivia(&mut self) -> Result<Option<Token<'a>>, Error> {
        loop {
            let rest = self.rest();
            let trimmed = rest.trim_start();
            self.at += rest.len() - trimmed.len();
            if trimmed.starts_with("//") {
                let len = trimmed.find('\n').unwrap_or(trimmed.len());
                let start = self.at;
                self.at += len;
                let line = &trimmed[..len];
                let doc = if line.starts_with("///") && !line.starts_with("////") {
                    Some(false)
                } else if line.starts_with("//!") {
                    Some(true)
                } else {
                    None
                };
                if let Some(inner) = doc {
                    let body = &line[3..];
                    let body = body.strip_suffix('\r').unwrap_or(body);
                    return Ok(Some(Token {
                        kind: Kind::Doc { inner },
                        text: body,
                        offset: start,
                    }));
                }
            } else if trimmed.starts_with("/*") {
                let start = self.at;
                let len = block_comment_len(trimmed)
                    .ok_or_else(|| self.error(start, "unterminated block comment"))?;
                self.at += len;
                let comment = &trimmed[..len];
                let doc = if comment.starts_with("/**")
                    && !comment.starts_with("/***")
                    && comment != "/**/"
                {
                    Some(false)
                } else if comment.starts_with("/*!") {
                    Some(true)
                } else {
                    None
                };
                if let Some(inner) = doc {
                    return Ok(Some(Token {
                        kind: Kind::Doc { inner },
                        text: &comment[3..len - 2],
                        offset: start,
                    }));
                }
            } else {
                return Ok(None);
            }
        }
    }

    fn next(&mut self) -> Result<Option<Token<'a>>, Error> {
        if let Some(doc) = self.skip_trivia()? {
            return Ok(Some(doc));
        }
        let Some(c) = self.peek(0) else {
            return Ok(None);
        };
        let start = self.at;
        let token = |kind, end: usize| Token {
            kind,
            text: &self.text[start..end],
            offset: start,
        };
        let rest = self.rest();
        let kind;
        let len;
        if let Some(n) = literal_len(rest) {
            kind = Kind::Literal;
            len = n;
        } else if rest.starts_with("r#") && rest[2..].starts_with(is_ident_start) {
            kind = Kind::Ident;
            len = 2 + ident_len(&rest[2..]);
        } else if is_ident_start(c) {
            kind = Kind::Ident;
            len = ident_len(rest);
        } else if "([{".contains(c) {
            kind = Kind::Open;
            len = 1;
        } else if ")]}".contains(c) {
            kind = Kind::Close;
            len = 1;
        } else if c == '\'' && rest[1..].starts_with(is_ident_start) {
            // A lifetime or label: the quote, joint, then the name as an identifier.
            kind = Kind::Punct { joint: true };
            len = 1;
        } else if is_op_char(c) {
            let after = &rest[1..];
            let joint = after.starts_with(is_op_char)
                && !after.starts_with("//")
                && !after.starts_with("/*");
            kind = Kind::Punct { joint };
            len = 1;
        } else if c == '\'' {
            return Err(self.error(start, "unterminated character literal"));
        } else if c == '"' {
            return Err(self.error(start, "unterminated string literal"));
        } else {
            return Err(self.error(start, format!("unexpected `{c}`")));
        }
        self.at += len;
        Ok(Some(token(kind, start + len)))
    }
}

fn ident_len(text: &str) -> usize {
    text.find(|c: char| !is_ident_char(c)).unwrap_or(text.len())
}

/// The length of the (possibly nested) block comment at the start of `text`.
fn block_comment_len(text: &str) -> Option<usize> {
    let bytes = text.as_bytes();
    let mut depth = 0usize;
    let mut k = 0;
    while k + 1 < bytes.len() {
        match (bytes[k], bytes[k + 1]) {
            (b'/', b'*') => {
                depth += 1;
                k += 2;
            }
            (b'*', b'/') => {
                depth -= 1;
                k += 2;
                if depth == 0 {
                    return Some(k);
                }
            }
            _ => k += 1,
        }
    }
    None
}

/// The length of the literal at the start of `text`, if one starts there: a number, or a
/// string, byte string, C string or character, raw or not, with its suffix.
fn literal_len(text: &str) -> Option<usize> {
    let bytes = text.as_bytes();
    let at = |k: usize| bytes.get(k).copied();
    let mut k = 0;
    if matches!(at(0), Some(b'b' | b'c')) {
        k = 1;
    }
    if at(k) == Some(b'r') && matches!(at(k + 1), Some(b'"' | b'#')) {
        let hashes = bytes[k + 1..].iter().take_while(|&&b| b == b'#').count();
        k += 1 + hashes;
        if at(k) != Some(b'"') {
            return None;
        }
        let close = format!("\"{}", "#".repeat(hashes));
        let end = text[k + 1..].find(&close)? + k + 1 + close.len();
        return Some(suffix_end(text, end));
    }
    match at(k) {
        Some(b'"') => quoted_end(text, k, b'"'),
        // A character, not a lifetime: `'a'` or `'\n'`, but `'a` alone is a lifetime.
        Some(b'\'') => {
            let after = &text[k + 1..];
            let first = after.chars().next()?;
            if first == '\\' || after[first.len_utf8()..].starts_with('\'') {
                quoted_end(text, k, b'\'')
            } else {
                None
            }
        }
        Some(d) if k == 0 && d.is_ascii_digit() => {
            let mut k = 0;
            let hex = text.starts_with("0x");
            while let Some(b) = at(k) {
                let exponent_sign = !hex
                    && matches!(b, b'+' | b'-')
                    && matches!(at(k.wrapping_sub(1)), Some(b'e' | b'E'))
                    && k >= 2
                    && at(k - 2).is_some_and(|p| p.is_ascii_digit() || p == b'_');
                let point = b == b'.'
                    && at(k + 1).is_some_and(|n| n.is_ascii_digit())
                    && !text[..k].contains('.');
                if b.is_ascii_alphanumeric() || b == b'_' || exponent_sign || point {
                    k += 1;
                } else {
                    break;
                }
            }
            Some(k)
        }
        _ => None,
    }
}

/// The end of the string or character literal whose opening `quote` is at `k`, its suffix
/// included; a backslash escapes the character after it.
fn quoted_end(text: &str, mut k: usize, quote: u8) -> Option<usize> {
    let bytes = text.as_bytes();
    k += 1;
    loop {
        match *bytes.get(k)? {
            b'\\' => k += 2,
            b if b == quote => return Some(suffix_end(text, k + 1)),
            _ => k += 1,
        }
    }
}

fn suffix_end(text: &str, k: usize) -> usize {
    k + ident_len(&text[k..])
}

/// The tokens of `text`, in order.
pub fn tokens(text: &str) -> Result<Vec<Token<'_>>, Error> {
    let mut lexer = Lexer { text, at: 0 };
    let mut out = Vec::new();
    while let Some(token) = lexer.next()? {
        out.push(token);
    }
    Ok(out)
}

#[derive(Debug, Clone, PartialEq, Eq)]
pub enum Tree {
    /// A delimited group; `' '` stands for the invisible root.
    Group(char, Vec<Tree>),
    Ident(String),
    Punct(char, bool),
    /// The literal as written, with quotes, prefix and suffix.
    Literal(String),
}

/// `text` as token trees, with doc comments as the compiler turns them into attributes:
/// `#[doc = r"..."]`, or `#![doc = r"..."]` for an inner one.
pub fn trees(text: &str) -> Result<Vec<Tree>, Error> {
    let mut stack: Vec<(char, usize, Vec<Tree>)> = vec![(' ', 0, Vec::new())];
    for token in tokens(text)? {
        let c = token.text.chars().next().unwrap_or(' ');
        match token.kind {
            Kind::Open => stack.push((c, token.offset, Vec::new())),
            Kind::Close => {
                let (open, at, inner) =
                    stack
                        .pop()
                        .filter(|_| !stack.is_empty())
                        .ok_or_else(|| Error {
                            offset: token.offset,
                            message: format!("unbalanced `{c}`"),
                        })?;
                if closing(open) != c {
                    return Err(Error {
                        offset: at,
                        message: format!("`{open}` closed by `{c}`"),
                    });
                }
                top(&mut stack).push(Tree::Group(open, inner));
            }
            Kind::Ident => top(&mut stack).push(Tree::Ident(token.text.into())),
            Kind::Literal => top(&mut stack).push(Tree::Literal(token.text.into())),
            Kind::Punct { joint } => top(&mut stack).push(Tree::Punct(c, joint)),
            Kind::Doc { inner } => {
                let out = top(&mut stack);
                out.push(Tree::Punct('#', inner));
                if inner {
                    out.push(Tree::Punct('!', false));
                }
                out.push(Tree::Group(
                    '[',
                    vec![
                        Tree::Ident("doc".into()),
                        Tree::Punct('=', false),
                        Tree::Literal(raw_string(token.text)),
                    ],
                ));
            }
        }
    }
    match stack.pop() {
        Some((_, _, trees)) if stack.is_empty() => Ok(trees),
        Some((open, at, _)) => Err(Error {
            offset: at,
            message: format!("unclosed `{open}`"),
        }),
        None => unreachable!("the root is popped last"),
    }
}

fn top(stack: &mut [(char, usize, Vec<Tree>)]) -> &mut Vec<Tree> {
    &mut stack.last_mut().expect("the root").2
}

/// `value` as a raw string literal with as few hashes as it needs.
fn raw_string(value: &str) -> String {
    let mut hashes = 0;
    while value.contains(&format!("\"{}", "#".repeat(hashes))) {
        hashes += 1;
    }
    let h = "#".repeat(hashes);
    format!("r{h}\"{value}\"{h}")
}

#[cfg(test)]
mod tests {
    use super::*;

    /// Each token as a short code: `i` identifier, `p`/`j` alone/joint punctuation, `l` literal,
    /// `d`/`D` outer/inner doc comment, delimiters as themselves.
    fn codes(text: &str) -> String {
        let tokens = tokens(text).unwrap_or_else(|e| panic!("{text:?}: {e}"));
        let codes: Vec<String> = tokens
            .iter()
            .map(|t| match t.kind {
                Kind::Ident => format!("i{}", t.text),
                Kind::Punct { joint } => format!("{}{}", if joint { 'j' } else { 'p' }, t.text),
                Kind::Literal => format!("l{}", t.text),
                Kind::Open | Kind::Close => t.text.to_string(),
                Kind::Doc { inner } => format!("{}[{}]", if inner { 'D' } else { 'd' }, t.text),
            })
            .collect();
        codes.join(" ")
    }

    #[test]
    fn lexes_each_kind_of_token() {
        let cases = [
            // Identifiers, raw identifiers, lifetimes and labels.
            ("impl<'a> X", "iimpl p< j' ia p> iX"),
            ("r#match r#fn", "ir#match ir#fn"),
            ("'outer: loop {}", "j' iouter p: iloop { }"),
            ("_ _x", "i_ i_x"),
            // Spacing: joint before more punctuation only, never before a comment, a literal,
            // an identifier or a delimiter.
            ("::velto::Velto", "j: p: ivelto j: p: iVelto"),
            ("fn f() -> & *x", "ifn if ( ) j- p> p& p* ix"),
            ("a+/* c */=b", "ia p+ p= ib"),
            ("&'c' &_ #![x]", "p& l'c' p& i_ j# p! [ ix ]"),
            ("x.0.1 ..= $y?", "ix p. l0.1 j. j. p= p$ iy p?"),
            // Literals, with prefixes, escapes and suffixes.
            (
                "\"s\\\"\" 'c' '\\'' b'x' c\"z\" 0.5f32 7i64 0x1f 1..2 2.5e3 1e-3 1_000u8",
                "l\"s\\\"\" l'c' l'\\'' lb'x' lc\"z\" l0.5f32 l7i64 l0x1f l1 j. p. l2 l2.5e3 l1e-3 \
                 l1_000u8",
            ),
            ("r#\"q\"# br##\"a\"#b\"## cr\"x\"sfx", "lr#\"q\"# lbr##\"a\"#b\"## lcr\"x\"sfx"),
            ("'\u{e9}' \"\u{e9}t\u{e9}\"", "l'\u{e9}' l\"\u{e9}t\u{e9}\""),
            // Comments and doc comments.
            ("a // b\n/* c /* d */ e */ f", "ia if"),
            ("/// A b\\c\nx", "d[ A b\\c] ix"),
            ("//! inner\n/** block */ /*! in */", "D[ inner] d[ block ] D[ in ]"),
            ("//// not doc\n/**/ /***/ x", "ix"),
        ];
        for (text, want) in cases {
            assert_eq!(codes(text), want, "{text}");
        }
    }

    #[test]
    fn offsets_point_into_the_source() {
        let text = "a  /* x */ 'b: \u{e9}t\u{e9} \"s\"";
        for t in tokens(text).unwrap() {
            assert_eq!(&text[t.offset..t.offset + t.text.len()], t.text, "{t:?}");
        }
    }

    #[test]
    fn refuses_what_is_not_rust() {
        let cases = [
            ("a /* b", "unterminated block comment", 2),
            ("x \"open", "unterminated string literal", 2),
            ("r\"open", "unterminated string literal", 1),
            ("'", "unterminated character literal", 0),
            ("a ` b", "unexpected ``", 2),
        ];
        for (text, message, offset) in cases {
            let e = tokens(text).expect_err(text);
            assert!(e.message.starts_with(message), "{text}: {e}");
            assert_eq!(e.offset, offset, "{text}: {e}");
        }
        for (text, message) in [
            ("(]", "`(` closed by `]`"),
            ("(", "unclosed `(`"),
            (")", "unbalanced `)`"),
        ] {
            assert_eq!(trees(text).unwrap_err().message, message, "{text}");
        }
    }

    #[test]
    fn trees_nest_groups_and_turn_doc_comments_into_attributes() {
        use Tree::*;
        assert_eq!(
            trees("/// A \"q\"\nf(x[0], {});").unwrap(),
            [
                Punct('#', false),
                Group(
                    '[',
                    vec![
                        Ident("doc".into()),
                        Punct('=', false),
                        Literal("r#\" A \"q\"\"#".into())
                    ]
                ),
                Ident("f".into()),
                Group(
                    '(',
                    vec![
                        Ident("x".into()),
                        Group('[', vec![Literal("0".into())]),
                        Punct(',', false),
                        Group('{', vec![]),
                    ]
                ),
                Punct(';', false),
            ]
        );
        assert_eq!(
            trees("//! m").unwrap()[..2],
            [Punct('#', true), Punct('!', false)]
        );
    }
}
