//! The macro declarations of velto and the bridge to its C++ core.
//!
//! Nothing here decides anything: each macro flattens the compiler's token streams into the
//! core's array format, calls the core over the C ABI and rebuilds the answer. Spans stay on this
//! side in a table whose indices the core passes around; tokens the core hands back unchanged are
//! clones of the very trees the compiler gave, so groups keep their open and close spans and
//! literals their exact form.

extern crate proc_macro;

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
use std::fmt::Write as _;
use std::panic::{catch_unwind, AssertUnwindSafe};

const IDENT: u8 = 0;
const PUNCT: u8 = 1;
const LITERAL: u8 = 2;
const OPEN: u8 = 3;
const CLOSE: u8 = 4;
const REUSE: u8 = 5;
const STRING: u8 = 6;
const NO_TREE: u32 = u32::MAX;

#[repr(C)]
#[derive(Clone, Copy)]
struct RawToken {
    kind: u8,
    flag: u8,
    reserved: u16,
    ch: u32,
    text: u32,
    len: u32,
    span: u32,
    span_open: u32,
    span_close: u32,
    tree: u32,
    partner: u32,
}

#[repr(C)]
struct RawStream {
    tokens: *const RawToken,
    len: usize,
    text: *const u8,
    text_len: usize,
}

#[repr(C)]
struct RawOutput {
    _private: [u8; 0],
}

extern "C" {
    fn velto_derive_velto(item: *const RawStream) -> *mut RawOutput;
    fn velto_derive_velto_custom(item: *const RawStream) -> *mut RawOutput;
    fn velto_velto_custom(args: *const RawStream, item: *const RawStream) -> *mut RawOutput;
    fn velto_output_view(output: *const RawOutput) -> RawStream;
    fn velto_output_free(output: *mut RawOutput);
}

/// Derives `::velto::Velto` for a `#[repr(transparent)]` or `#[repr(C)]` struct with one
/// non-trivial field: `Struct::velto(&field)` and `Struct::velto_mut(&mut field)`.
///
/// Other fields must be trivial, zero-sized with alignment 1: marked `#[trivial]` or, when no
/// field is marked, of a type named `PhantomData`, `PhantomPinned` or `()`. Use it through the
/// `velto` crate, whose documentation has the examples and says which check fires when.
#[proc_macro_derive(Velto, attributes(trivial))]
pub fn derive_velto(item: TokenStream) -> TokenStream {
    expand(|host| {
        let item = host.flatten(item);
        // SAFETY: the stream points into `item`, alive for the call.
        unsafe { velto_derive_velto(&item.raw()) }
    })
}

/// Derives the hidden implementation that lets `#[velto_custom]` write cast functions for the
/// struct, which it checks as `#[derive(Velto)]` does; it adds no public trait or method.
///
/// Use it through the `velto` crate, whose documentation has the examples.
#[proc_macro_derive(VeltoCustom, attributes(trivial))]
pub fn derive_velto_custom(item: TokenStream) -> TokenStream {
    expand(|host| {
        let item = host.flatten(item);
        // SAFETY: as above.
        unsafe { velto_derive_velto_custom(&item.raw()) }
    })
}

/// Completes a body-less declaration such as `pub fn from_str(s: &str) -> &Name;` into a
/// checked cast function.
///
/// The argument is a reference to the field of a struct with `#[derive(VeltoCustom)]` in the same
/// crate, the result a reference of the same kind to that struct; attributes, visibility,
/// qualifiers, generics and the where clause stay as written. The attribute takes no arguments.
/// Use it through the `velto` crate, whose documentation has the examples.
#[proc_macro_attribute]
pub fn velto_custom(args: TokenStream, item: TokenStream) -> TokenStream {
    expand(|host| {
        let args = host.flatten(args);
        let item = host.flatten(item);
        // SAFETY: both streams are alive for the call.
        unsafe { velto_velto_custom(&args.raw(), &item.raw()) }
    })
}

/// Spans and trees of one macro call, indexed as the core refers to them.
struct Host {
    spans: Vec<Span>,
    trees: Vec<TokenTree>,
}

/// One stream in the core's array format.
#[derive(Default)]
struct Flat {
    tokens: Vec<RawToken>,
    text: String,
}

impl Flat {
    fn raw(&self) -> RawStream {
        RawStream {
            tokens: self.tokens.as_ptr(),
            len: self.tokens.len(),
            text: self.text.as_ptr(),
            text_len: self.text.len(),
        }
    }

    fn push(&mut self, kind: u8, span: u32, tree: u32) -> &mut RawToken {
        self.tokens.push(RawToken {
            kind,
            flag: 0,
            reserved: 0,
            ch: 0,
            text: 0,
            len: 0,
            span,
            span_open: span,
            span_close: span,
            tree,
            partner: 0,
        });
        self.tokens.last_mut().unwrap()
    }

    fn push_text(&mut self, kind: u8, span: u32, tree: u32, text: impl std::fmt::Display) {
        let start = self.text.len();
        let _ = write!(self.text, "{text}");
        let len = self.text.len() - start;
        let token = self.push(kind, span, tree);
        token.text = start as u32;
        token.len = len as u32;
    }
}

fn delimiter_code(d: Delimiter) -> u8 {
    match d {
        Delimiter::Parenthesis => 0,
        Delimiter::Brace => 1,
        Delimiter::Bracket => 2,
        Delimiter::None => 3,
    }
}

fn delimiter_of(code: u8) -> Delimiter {
    match code {
        0 => Delimiter::Parenthesis,
        1 => Delimiter::Brace,
        2 => Delimiter::Bracket,
        _ => Delimiter::None,
    }
}

impl Host {
    fn new() -> Host {
        Host { spans: vec![Span::call_site()], trees: Vec::new() }
    }

    fn span(&mut self, span: Span) -> u32 {
        self.spans.push(span);
        (self.spans.len() - 1) as u32
    }

    fn tree(&mut self, tree: TokenTree) -> u32 {
        self.trees.push(tree);
        (self.trees.len() - 1) as u32
    }

    /// Pre-order flattening with an explicit stack, so deep nesting cannot exhaust ours.
    fn flatten(&mut self, stream: TokenStream) -> Flat {
        let mut flat = Flat::default();
        let mut stack = vec![(stream.into_iter(), usize::MAX)];
        while let Some((iter, open)) = stack.last_mut() {
            let Some(tree) = iter.next() else {
                let open = *open;
                stack.pop();
                if open != usize::MAX {
                    let close = flat.tokens.len();
                    let mut entry = flat.tokens[open];
                    entry.kind = CLOSE;
                    entry.tree = NO_TREE;
                    entry.partner = open as u32;
                    flat.tokens[open].partner = close as u32;
                    flat.tokens.push(entry);
                }
                continue;
            };
            match &tree {
                TokenTree::Group(group) => {
                    let whole = self.span(group.span());
                    let span_open = self.span(group.span_open());
                    let span_close = self.span(group.span_close());
                    let delimiter = delimiter_code(group.delimiter());
                    let inner = group.stream().into_iter();
                    let index = self.tree(tree);
                    let at = flat.tokens.len();
                    let entry = flat.push(OPEN, whole, index);
                    entry.flag = delimiter;
                    entry.span_open = span_open;
                    entry.span_close = span_close;
                    stack.push((inner, at));
                }
                TokenTree::Ident(ident) => {
                    let span = self.span(ident.span());
                    flat.push_text(IDENT, span, self.trees.len() as u32, ident);
                    self.tree(tree);
                }
                TokenTree::Punct(punct) => {
                    let span = self.span(punct.span());
                    let ch = punct.as_char() as u32;
                    let joint = punct.spacing() == Spacing::Joint;
                    let index = self.tree(tree);
                    let entry = flat.push(PUNCT, span, index);
                    entry.ch = ch;
                    entry.flag = joint as u8;
                }
                TokenTree::Literal(literal) => {
                    let span = self.span(literal.span());
                    flat.push_text(LITERAL, span, self.trees.len() as u32, literal);
                    self.tree(tree);
                }
            }
        }
        flat
    }

    fn span_at(&self, index: u32) -> Span {
        self.spans.get(index as usize).copied().unwrap_or_else(Span::call_site)
    }

    /// Rebuilds the core's answer; groups are assembled with an explicit stack.
    fn unflatten(&self, tokens: &[RawToken], text: &[u8]) -> TokenStream {
        let text_of = |t: &RawToken| {
            let start = t.text as usize;
            let bytes = text.get(start..start + t.len as usize).unwrap_or_default();
            std::str::from_utf8(bytes).unwrap_or_default()
        };
        let mut stack: Vec<(Vec<TokenTree>, Delimiter, Span)> =
            vec![(Vec::new(), Delimiter::None, Span::call_site())];
        for t in tokens {
            let span = self.span_at(t.span);
            let tree = match t.kind {
                IDENT => {
                    let name = text_of(t);
                    TokenTree::Ident(match name.strip_prefix("r#") {
                        Some(raw) => Ident::new_raw(raw, span),
                        None => Ident::new(name, span),
                    })
                }
                PUNCT => {
                    let spacing = if t.flag != 0 { Spacing::Joint } else { Spacing::Alone };
                    let mut punct = Punct::new(char::from_u32(t.ch).unwrap_or('?'), spacing);
                    punct.set_span(span);
                    TokenTree::Punct(punct)
                }
                STRING => {
                    let mut literal = Literal::string(text_of(t));
                    literal.set_span(span);
                    TokenTree::Literal(literal)
                }
                LITERAL => {
                    let mut literal: Literal = text_of(t).parse().expect("literal from the core");
                    literal.set_span(span);
                    TokenTree::Literal(literal)
                }
                OPEN => {
                    stack.push((Vec::new(), delimiter_of(t.flag), span));
                    continue;
                }
                CLOSE => {
                    let (trees, delimiter, span) = stack.pop().expect("balanced groups from the core");
                    let mut group = Group::new(delimiter, trees.into_iter().collect());
                    group.set_span(span);
                    TokenTree::Group(group)
                }
                REUSE => self.trees[t.tree as usize].clone(),
                _ => panic!("unknown token kind from the core"),
            };
            stack.last_mut().expect("balanced groups from the core").0.push(tree);
        }
        assert!(stack.len() == 1, "balanced groups from the core");
        stack.pop().unwrap().0.into_iter().collect()
    }
}

/// Runs one call of the core and converts its answer; whatever goes wrong on the way comes back
/// as a compile error, never as a panic in the compiler.
fn expand(call: impl FnOnce(&mut Host) -> *mut RawOutput) -> TokenStream {
    let result = catch_unwind(AssertUnwindSafe(|| {
        let mut host = Host::new();
        let output = call(&mut host);
        if output.is_null() {
            return None;
        }
        // SAFETY: a non-null output stays valid until freed below; its arrays are owned by it.
        let stream = unsafe {
            let view = velto_output_view(output);
            let tokens = if view.len == 0 {
                &[][..]
            } else {
                std::slice::from_raw_parts(view.tokens, view.len)
            };
            let text = if view.text_len == 0 {
                &[][..]
            } else {
                std::slice::from_raw_parts(view.text, view.text_len)
            };
            let rebuilt = catch_unwind(AssertUnwindSafe(|| host.unflatten(tokens, text)));
            velto_output_free(output);
            rebuilt
        };
        stream.ok()
    }));
    match result {
        Ok(Some(stream)) => stream,
        _ => internal_error(),
    }
}

fn internal_error() -> TokenStream {
    "::core::compile_error! { \"velto: internal error while expanding this macro\" }"
        .parse()
        .unwrap_or_default()
}
