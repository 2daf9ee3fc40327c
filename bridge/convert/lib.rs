//! The token bridge of velto's procedural macros; use the macros through the `velto` crate.
//!
//! Nothing here decides anything: a macro's token streams are flattened into the core's array
//! format, handed to one of its entry functions over the C ABI, and its answer is rebuilt. Spans
//! stay on this side in a table whose indices the core passes around; tokens the core hands back
//! unchanged are clones of the very trees the compiler gave, so groups keep their open and close
//! spans and literals their exact form.
//!
//! The bridge is a crate of its own, apart from the proc-macro crate that declares the macros and
//! links the core, so that cargo compiles it while the core's build script is still being
//! compiled: on a cold build nothing else can run beside that. Its interface is velto's internal
//! business and follows no semantic versioning of its own.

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

/// One entry of a flattened stream: `velto_token` of the core's C header.
#[repr(C)]
#[derive(Clone, Copy)]
pub struct RawToken {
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

/// A flattened stream: `velto_stream` of the core's C header.
#[repr(C)]
pub struct RawStream {
    tokens: *const RawToken,
    len: usize,
    text: *const u8,
    text_len: usize,
}

// The layout of `velto_token` and `velto_stream` in abi.h, checked where both sides compile.
const _: () = {
    use std::mem::{align_of, offset_of, size_of};
    assert!(size_of::<RawToken>() == 36 && align_of::<RawToken>() == 4);
    assert!(offset_of!(RawToken, kind) == 0 && offset_of!(RawToken, flag) == 1);
    assert!(offset_of!(RawToken, reserved) == 2 && offset_of!(RawToken, ch) == 4);
    assert!(offset_of!(RawToken, text) == 8 && offset_of!(RawToken, len) == 12);
    assert!(offset_of!(RawToken, span) == 16 && offset_of!(RawToken, span_open) == 20);
    assert!(offset_of!(RawToken, span_close) == 24 && offset_of!(RawToken, tree) == 28);
    assert!(offset_of!(RawToken, partner) == 32);
    let word = size_of::<usize>();
    assert!(size_of::<RawStream>() == 4 * word && align_of::<RawStream>() == align_of::<usize>());
    assert!(offset_of!(RawStream, tokens) == 0 && offset_of!(RawStream, len) == word);
    assert!(offset_of!(RawStream, text) == 2 * word && offset_of!(RawStream, text_len) == 3 * word);
};

/// The core's answer, owned by the core until `velto_output_free`.
#[repr(C)]
pub struct RawOutput {
    _private: [u8; 0],
}

/// The core's C functions, as the proc-macro crate that links the core names them. The bridge
/// takes them as pointers because it is compiled apart from the core's archive: only the crate
/// that links the archive can name its symbols (a static archive is searched once, before the
/// crates it is linked with).
pub struct Core {
    derive_velto: DeriveFn,
    derive_velto_custom: DeriveFn,
    velto_custom: AttributeFn,
    output_view: unsafe extern "C" fn(*const RawOutput) -> RawStream,
    output_free: unsafe extern "C" fn(*mut RawOutput),
}

/// An entry function of a derive: the item in, an owned answer out (null when memory ran out).
pub type DeriveFn = unsafe extern "C" fn(item: *const RawStream) -> *mut RawOutput;
/// The entry function of an attribute: its arguments and the item in.
pub type AttributeFn =
    unsafe extern "C" fn(args: *const RawStream, item: *const RawStream) -> *mut RawOutput;

impl Core {
    /// The core's functions, in the order of its C header.
    ///
    /// # Safety
    ///
    /// Each function must be the core's function of that name (`velto_derive_velto`,
    /// `velto_derive_velto_custom`, `velto_velto_custom`, `velto_output_view`,
    /// `velto_output_free`), as velto_impl's `src/abi.h` declares it: [`expand`] trusts what they
    /// return.
    ///
    /// Safe code can neither call this nor fill the fields itself, so it cannot hand [`expand`]
    /// functions of its own:
    ///
    /// ```compile_fail,E0133
    /// use velto_bridge::{Core, RawOutput, RawStream};
    /// unsafe extern "C" fn derive(_: *const RawStream) -> *mut RawOutput {
    ///     std::ptr::null_mut()
    /// }
    /// unsafe extern "C" fn attribute(_: *const RawStream, _: *const RawStream) -> *mut RawOutput {
    ///     std::ptr::null_mut()
    /// }
    /// unsafe extern "C" fn view(_: *const RawOutput) -> RawStream {
    ///     unimplemented!()
    /// }
    /// unsafe extern "C" fn free(_: *mut RawOutput) {}
    /// let _ = Core::new(derive, derive, attribute, view, free);
    /// ```
    ///
    /// ```compile_fail,E0451
    /// use velto_bridge::{Core, RawOutput, RawStream};
    /// unsafe extern "C" fn derive(_: *const RawStream) -> *mut RawOutput {
    ///     std::ptr::null_mut()
    /// }
    /// let _ = Core { derive_velto: derive };
    /// ```
    pub const unsafe fn new(
        derive_velto: DeriveFn,
        derive_velto_custom: DeriveFn,
        velto_custom: AttributeFn,
        output_view: unsafe extern "C" fn(*const RawOutput) -> RawStream,
        output_free: unsafe extern "C" fn(*mut RawOutput),
    ) -> Core {
        Core {
            derive_velto,
            derive_velto_custom,
            velto_custom,
            output_view,
            output_free,
        }
    }
}

/// Which entry function of the core a macro calls. One `expand` serves all three, so that the
/// bridge compiles its conversion and unwinding code once instead of once per macro.
#[derive(Clone, Copy)]
pub enum Entry {
    DeriveVelto,
    DeriveVeltoCustom,
    VeltoCustom,
}

/// Spans and trees of one macro call, indexed as the core refers to them.
struct Host {
    spans: Vec<Span>,
    trees: Vec<TokenTree>,
}

/// One stream in the core's array format.
struct Flat {
    tokens: Vec<RawToken>,
    text: String,
}

impl Flat {
    fn empty() -> Flat {
        Flat {
            tokens: Vec::new(),
            text: String::new(),
        }
    }

    fn raw(&self) -> RawStream {
        RawStream {
            tokens: self.tokens.as_ptr(),
            len: self.tokens.len(),
            text: self.text.as_ptr(),
            text_len: self.text.len(),
        }
    }

    /// Appends a token whose text is the tree as the compiler prints it.
    fn push_text(&mut self, mut token: RawToken, text: &dyn std::fmt::Display) {
        let start = self.text.len();
        let _ = write!(self.text, "{text}");
        token.text = start as u32;
        token.len = (self.text.len() - start) as u32;
        self.tokens.push(token);
    }
}

/// An entry with every field the kind does not use left zero.
const fn entry(kind: u8, flag: u8, span: u32, tree: u32) -> RawToken {
    RawToken {
        kind,
        flag,
        reserved: 0,
        ch: 0,
        text: 0,
        len: 0,
        span,
        span_open: span,
        span_close: span,
        tree,
        partner: 0,
    }
}

// Input streams of a typical derive hold a few dozen tokens: start there rather than regrow from
// empty. The bridge runs unoptimised in a user's dev build, so the loops below avoid helper calls
// (spans and trees are indexed through slices, whose bounds checks are inline).
const TYPICAL_TOKENS: usize = 64;

impl Host {
    fn new() -> Host {
        let mut spans = Vec::with_capacity(2 * TYPICAL_TOKENS);
        spans.push(Span::call_site());
        Host {
            spans,
            trees: Vec::with_capacity(TYPICAL_TOKENS),
        }
    }

    /// Pre-order flattening with an explicit stack, so deep nesting cannot exhaust ours.
    fn flatten(&mut self, stream: TokenStream) -> Flat {
        let mut flat = Flat {
            tokens: Vec::with_capacity(TYPICAL_TOKENS),
            text: String::with_capacity(4 * TYPICAL_TOKENS),
        };
        let mut stack = vec![(stream.into_iter(), usize::MAX)];
        while let Some((iter, open)) = stack.last_mut() {
            let Some(tree) = iter.next() else {
                let open = *open;
                stack.pop();
                if open != usize::MAX {
                    let close = flat.tokens.len();
                    let tokens = &mut flat.tokens[..];
                    let mut entry = tokens[open];
                    tokens[open].partner = close as u32;
                    entry.kind = CLOSE;
                    entry.tree = NO_TREE;
                    entry.partner = open as u32;
                    flat.tokens.push(entry);
                }
                continue;
            };
            let span = self.spans.len() as u32;
            let index = self.trees.len() as u32;
            match &tree {
                TokenTree::Group(group) => {
                    let delimiter = match group.delimiter() {
                        Delimiter::Parenthesis => 0,
                        Delimiter::Brace => 1,
                        Delimiter::Bracket => 2,
                        Delimiter::None => 3,
                    };
                    self.spans.push(group.span());
                    self.spans.push(group.span_open());
                    self.spans.push(group.span_close());
                    let mut token = entry(OPEN, delimiter, span, index);
                    token.span_open = span + 1;
                    token.span_close = span + 2;
                    stack.push((group.stream().into_iter(), flat.tokens.len()));
                    flat.tokens.push(token);
                }
                TokenTree::Ident(ident) => {
                    self.spans.push(ident.span());
                    flat.push_text(entry(IDENT, 0, span, index), ident);
                }
                TokenTree::Punct(punct) => {
                    self.spans.push(punct.span());
                    let mut token = entry(
                        PUNCT,
                        matches!(punct.spacing(), Spacing::Joint) as u8,
                        span,
                        index,
                    );
                    token.ch = punct.as_char() as u32;
                    flat.tokens.push(token);
                }
                TokenTree::Literal(literal) => {
                    self.spans.push(literal.span());
                    flat.push_text(entry(LITERAL, 0, span, index), literal);
                }
            }
            self.trees.push(tree);
        }
        flat
    }

    /// Rebuilds the core's answer; groups are assembled with an explicit stack over one vector of
    /// finished trees, each group taking its own tail. `None` for an answer that breaks the
    /// format (unbalanced groups, a text range off the buffer, an unknown kind).
    fn unflatten(&self, tokens: &[RawToken], text: &[u8]) -> Option<TokenStream> {
        // One check of the whole text per call, not per token, and no unchecked conversion: the
        // core's text is copies of the compiler's and fixed ASCII, but nothing proves its ranges;
        // `str::get` keeps each range on char boundaries whatever the core writes.
        let text = std::str::from_utf8(text).ok()?;
        let spans = &self.spans[..];
        let trees = &self.trees[..];
        let call_site = spans[0];
        let mut out: Vec<TokenTree> = Vec::with_capacity(tokens.len());
        let mut open: Vec<(usize, Delimiter, Span)> = Vec::new();
        for t in tokens {
            let at = t.span as usize;
            let span = if at < spans.len() {
                spans[at]
            } else {
                call_site
            };
            let tree = match t.kind {
                PUNCT => {
                    let spacing = if t.flag != 0 {
                        Spacing::Joint
                    } else {
                        Spacing::Alone
                    };
                    let ch = if t.ch < 0x80 {
                        t.ch as u8 as char
                    } else {
                        char::from_u32(t.ch)?
                    };
                    let mut punct = Punct::new(ch, spacing);
                    punct.set_span(span);
                    TokenTree::Punct(punct)
                }
                IDENT => {
                    let start = t.text as usize;
                    let name = text.get(start..start + t.len as usize)?;
                    let bytes = name.as_bytes();
                    TokenTree::Ident(if bytes.len() > 2 && bytes[0] == b'r' && bytes[1] == b'#' {
                        Ident::new_raw(name.get(2..)?, span)
                    } else {
                        Ident::new(name, span)
                    })
                }
                REUSE => {
                    let at = t.tree as usize;
                    if at >= trees.len() {
                        return None;
                    }
                    trees[at].clone()
                }
                OPEN => {
                    let delimiter = match t.flag {
                        0 => Delimiter::Parenthesis,
                        1 => Delimiter::Brace,
                        2 => Delimiter::Bracket,
                        _ => Delimiter::None,
                    };
                    open.push((out.len(), delimiter, span));
                    continue;
                }
                CLOSE => {
                    let (start, delimiter, span) = open.pop()?;
                    let mut group =
                        Group::new(delimiter, out.split_off(start).into_iter().collect());
                    group.set_span(span);
                    TokenTree::Group(group)
                }
                STRING => {
                    let start = t.text as usize;
                    let mut literal = Literal::string(text.get(start..start + t.len as usize)?);
                    literal.set_span(span);
                    TokenTree::Literal(literal)
                }
                LITERAL => {
                    let start = t.text as usize;
                    let mut literal: Literal =
                        text.get(start..start + t.len as usize)?.parse().ok()?;
                    literal.set_span(span);
                    TokenTree::Literal(literal)
                }
                _ => return None,
            };
            out.push(tree);
        }
        if !open.is_empty() {
            return None;
        }
        Some(out.into_iter().collect())
    }
}

/// Runs one call of the core and converts its answer; whatever goes wrong on the way comes back
/// as a compile error, never as a panic in the compiler. `args` are an attribute's arguments.
pub fn expand(
    core: &Core,
    entry: Entry,
    args: Option<TokenStream>,
    item: TokenStream,
) -> TokenStream {
    let result = catch_unwind(AssertUnwindSafe(|| {
        let mut host = Host::new();
        // The attribute's arguments first: the core's span and tree indices count from them.
        let args = match args {
            Some(args) => host.flatten(args),
            None => Flat::empty(),
        };
        let item = host.flatten(item);
        // SAFETY: the functions are the core's (`Core::new`); both streams point into `args` and
        // `item`, alive for the call.
        let output = unsafe {
            match entry {
                Entry::DeriveVelto => (core.derive_velto)(&item.raw()),
                Entry::DeriveVeltoCustom => (core.derive_velto_custom)(&item.raw()),
                Entry::VeltoCustom => (core.velto_custom)(&args.raw(), &item.raw()),
            }
        };
        if output.is_null() {
            return None;
        }
        // SAFETY: a non-null output stays valid until freed below; its arrays are owned by it.
        let stream = unsafe {
            let view = (core.output_view)(output);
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
            (core.output_free)(output);
            rebuilt
        };
        stream.ok().flatten()
    }));
    match result {
        Ok(Some(stream)) => stream,
        _ => internal_error(),
    }
}

/// The core's internal error, token for token: the C++ test
/// `ErrorRender.TheBridgesInternalErrorIsTheCoresShape` reads this text and checks it.
fn internal_error() -> TokenStream {
    "::core::compile_error! { \"velto: internal error while expanding this macro\" }"
        .parse()
        .unwrap_or_default()
}
