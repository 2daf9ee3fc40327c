//! The tokenwise macros of the benchmark: velto's output built token by token through the
//! compiler's own constructors. Each macro reads every token of its input (the text of identifiers
//! and literals included), takes the number of the struct or function it was called on, and builds
//! the output that the benchmark generator prepared for that number, one constructor call per
//! token (`Ident::new`, `Punct::new`, `Literal::string`, `Group::new`). It parses and checks
//! nothing, but it rebuilds every token of its output, those velto hands back from its input
//! included: what it measures is the price of that construction, not a lower bound for a macro
//! with this output. Tokens that velto takes from its input carry input spans there, which
//! changes what the compiler does with them later (lints, for one, skip code made by a macro);
//! these macros give those tokens the span of the item's name, so that the compiler's work after
//! expansion stays the same.
//!
//! The prepared table is text, one output per entry, in the codes written by the generator:
//! `i<ident>`, `p<char>` (alone), `j<char>` (joint), `s<string value>` (a space written `\s`, a
//! backslash `\\`), `n<integer>`, and the six delimiters standing alone; a `^` before a code asks
//! for the input span. Its index holds, per
//! entry, the start and end byte offsets as two little-endian u32s; entry `3 * k + m` is the output
//! of macro `m` (0 `Velto`, 1 `VeltoCustom`, 2 `velto_custom`) for item number `k`.

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};

const TABLE: &str = include_str!(env!("VELTO_TOKENWISE_TABLE_PATH"));
const INDEX: &[u8] = include_bytes!(concat!(env!("VELTO_TOKENWISE_TABLE_PATH"), ".idx"));

#[proc_macro_derive(Velto, attributes(trivial))]
pub fn derive_velto(item: TokenStream) -> TokenStream {
    answer(read(item, "struct"), 0)
}

#[proc_macro_derive(VeltoCustom, attributes(trivial))]
pub fn derive_velto_custom(item: TokenStream) -> TokenStream {
    answer(read(item, "struct"), 1)
}

#[proc_macro_attribute]
pub fn velto_custom(args: TokenStream, item: TokenStream) -> TokenStream {
    read(args, "");
    answer(read(item, "fn"), 2)
}

/// Visits every token of the stream and returns the trailing number and the span of the
/// identifier that follows the keyword `after`.
fn read(stream: TokenStream, after: &str) -> Option<(usize, Span)> {
    let mut key = None;
    let mut take_next = false;
    let mut stack = vec![stream.into_iter()];
    while let Some(iter) = stack.last_mut() {
        let Some(tree) = iter.next() else {
            stack.pop();
            continue;
        };
        match tree {
            TokenTree::Group(group) => {
                std::hint::black_box(group.delimiter());
                stack.push(group.stream().into_iter());
            }
            TokenTree::Ident(ident) => {
                let text = ident.to_string();
                if take_next && key.is_none() {
                    key = number_suffix(&text).map(|k| (k, ident.span()));
                }
                take_next = text == after;
            }
            TokenTree::Punct(punct) => {
                std::hint::black_box(punct.as_char());
                take_next = false;
            }
            TokenTree::Literal(literal) => {
                std::hint::black_box(literal.to_string());
                take_next = false;
            }
        }
    }
    key
}

fn number_suffix(name: &str) -> Option<usize> {
    let digits = name.len() - name.bytes().rev().take_while(u8::is_ascii_digit).count();
    name[digits..].parse().ok()
}

fn entry(index: usize) -> Option<&'static str> {
    let at = index.checked_mul(8)?;
    let bytes = INDEX.get(at..at + 8)?;
    let start = u32::from_le_bytes(bytes[..4].try_into().ok()?) as usize;
    let end = u32::from_le_bytes(bytes[4..].try_into().ok()?) as usize;
    TABLE.get(start..end)
}

fn answer(key: Option<(usize, Span)>, macro_index: usize) -> TokenStream {
    match key.and_then(|(k, span)| Some((entry(3 * k + macro_index)?, span))) {
        Some((codes, span)) => build(codes, span),
        None => "::core::compile_error! { \"velto_tokenwise: no prepared output for this item\" }"
            .parse()
            .unwrap(),
    }
}

fn build(codes: &str, input_span: Span) -> TokenStream {
    let mut stack: Vec<(Delimiter, Span, Vec<TokenTree>)> =
        vec![(Delimiter::None, Span::call_site(), Vec::new())];
    for code in codes.split_ascii_whitespace() {
        let (span, code) = match code.strip_prefix('^') {
            Some(code) => (input_span, code),
            None => (Span::call_site(), code),
        };
        let (tag, rest) = code.split_at(1);
        let tree = match tag {
            "i" => TokenTree::Ident(match rest.strip_prefix("r#") {
                Some(raw) => Ident::new_raw(raw, span),
                None => Ident::new(rest, span),
            }),
            "p" | "j" => {
                let spacing = if tag == "j" {
                    Spacing::Joint
                } else {
                    Spacing::Alone
                };
                let mut punct = Punct::new(rest.chars().next().unwrap(), spacing);
                punct.set_span(span);
                TokenTree::Punct(punct)
            }
            "s" | "n" => {
                let mut literal = match tag {
                    "n" => Literal::u64_unsuffixed(rest.parse().unwrap()),
                    _ if rest.contains('\\') => Literal::string(&unescape(rest)),
                    _ => Literal::string(rest),
                };
                literal.set_span(span);
                TokenTree::Literal(literal)
            }
            "(" | "[" | "{" => {
                let delimiter = match tag {
                    "(" => Delimiter::Parenthesis,
                    "[" => Delimiter::Bracket,
                    _ => Delimiter::Brace,
                };
                stack.push((delimiter, span, Vec::new()));
                continue;
            }
            _ => {
                let (delimiter, open_span, trees) = stack.pop().unwrap();
                let mut group = Group::new(delimiter, trees.into_iter().collect());
                group.set_span(open_span);
                TokenTree::Group(group)
            }
        };
        stack.last_mut().unwrap().2.push(tree);
    }
    stack.pop().unwrap().2.into_iter().collect()
}

fn unescape(code: &str) -> String {
    let mut out = String::with_capacity(code.len());
    let mut chars = code.chars();
    while let Some(c) = chars.next() {
        if c != '\\' {
            out.push(c);
        } else if let Some(next) = chars.next() {
            out.push(if next == 's' { ' ' } else { next });
        }
    }
    out
}
