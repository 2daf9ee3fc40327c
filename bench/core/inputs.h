// Token streams for the core benchmark, made in C++ the way the bridge would hand them over:
// flat entries in source order, each group as an open and a close entry that name each other,
// every token with a span and a tree index of its own.
#ifndef VELTO_BENCH_CORE_INPUTS_H
#define VELTO_BENCH_CORE_INPUTS_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "abi.h"

namespace velto_bench {

// Turns short Rust snippets into the flat token arrays the core reads, and expands them through
// the entry function each input names. A caller lexes a source into a Stream, borrows it with
// view, checks it once with expands_to_code, then calls expand as often as it measures. Tokens
// refer to their text by offset, so the token vector and the text string can both grow during
// lexing. A view holds raw pointers into both, so it is taken after lexing, and its Stream must
// outlive it unchanged. Lexing appends without clearing, so each source needs a fresh Stream.
class Stream {
 public:
  // Lexes the little of Rust that the inputs use: identifiers, lifetimes, integers, strings,
  // doc comments (as `#[doc = "..."]`), punctuation and the three delimiters. Returns false on
  // anything else or on unbalanced delimiters.
  bool lex(std::string_view src) {
    size_t i = 0;
    // Indices of the open entries still waiting for a partner, innermost last.
    std::vector<size_t> open;
    while (i < src.size()) {
      char c = src[i];
      if (c == ' ' || c == '\n' || c == '\t') {
        ++i;
      } else if (src.substr(i, 3) == "///") {
        size_t end = src.find('\n', i);
        // A doc comment on the last line may end with the source instead of a newline.
        if (end == std::string_view::npos) end = src.size();
        punct('#', false);
        open.push_back(open_group(VELTO_BRACKET));
        leaf(VELTO_IDENT, "doc");
        punct('=', false);
        std::string lit = "\"";
        // The space after the slashes stays in the literal: `/// The items.` becomes `" The
        // items."`.
        lit.append(src.substr(i + 3, end - i - 3));
        lit += '"';
        leaf(VELTO_LITERAL, lit);
        close_group(open.back());
        open.pop_back();
        i = end;
      } else if (is_ident_start(c)) {
        size_t start = i;
        // Skips the raw prefix first, because `#` is no identifier character and would otherwise
        // end the name after `r`.
        if (src.substr(i, 2) == "r#") i += 2;
        while (i < src.size() && is_ident_char(src[i])) ++i;
        leaf(VELTO_IDENT, src.substr(start, i - start));
      } else if (c >= '0' && c <= '9') {
        // Letters count as part of the number, so a suffixed or hexadecimal integer stays one
        // literal.
        size_t start = i;
        while (i < src.size() && is_ident_char(src[i])) ++i;
        leaf(VELTO_LITERAL, src.substr(start, i - start));
      } else if (c == '"') {
        size_t end = src.find('"', i + 1);
        if (end == std::string_view::npos) return false;
        leaf(VELTO_LITERAL, src.substr(i, end + 1 - i));
        i = end + 1;
      } else if (c == '\'') {
        // A lifetime becomes two entries, a joint apostrophe and then an identifier: `'a` gives
        // `'` and `a`.
        punct('\'', true);
        ++i;
      } else if (c == '(' || c == '[' || c == '{') {
        open.push_back(open_group(c == '(' ? VELTO_PAREN : c == '[' ? VELTO_BRACKET : VELTO_BRACE));
        ++i;
      } else if (c == ')' || c == ']' || c == '}') {
        int want = c == ')' ? VELTO_PAREN : c == ']' ? VELTO_BRACKET : VELTO_BRACE;
        // The emptiness test must come first, since back() on an empty vector is undefined. For
        // `(]` the open entry's flag is VELTO_PAREN but VELTO_BRACKET is wanted, so lexing fails.
        if (open.empty() || tokens_[open.back()].flag != want) return false;
        close_group(open.back());
        open.pop_back();
        ++i;
      } else if (is_punct(c)) {
        // In `::` followed by a name the first colon is joint and the second is not. An apostrophe
        // next does not count, so the `&` of `&'a` stands alone.
        bool joint = i + 1 < src.size() && is_punct(src[i + 1]) && src[i + 1] != '\'';
        punct(c, joint);
        ++i;
      } else {
        return false;
      }
    }
    return open.empty();
  }

  velto_stream view() const { return velto_stream{tokens_.data(), tokens_.size(), text_.data(), text_.size()}; }

  size_t size() const { return tokens_.size(); }

 private:
  static bool is_ident_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
  static bool is_ident_char(char c) { return is_ident_start(c) || (c >= '0' && c <= '9'); }
  static bool is_punct(char c) { return std::string_view("!#$%&*+,-./:;<=>?@^|~'").find(c) != std::string_view::npos; }

  // The returned reference lasts only until the next push, which may move the vector's storage.
  velto_token& push(uint8_t kind) {
    velto_token t{};
    t.code = kind;
    t.span = t.span_open = t.span_close = next_span_++;
    t.tree = next_tree_++;
    tokens_.push_back(t);
    return tokens_.back();
  }

  void leaf(uint8_t kind, std::string_view text) {
    velto_token& t = push(kind);
    // The offset is read before the append, while the text's size is still where this token's
    // bytes will start.
    t.text = static_cast<uint32_t>(text_.size());
    t.len = static_cast<uint32_t>(text.size());
    text_.append(text);
  }

  void punct(char c, bool joint) {
    velto_token& t = push(VELTO_PUNCT);
    t.ch = static_cast<uint32_t>(c);
    t.flag = joint ? 1 : 0;
  }

  // Takes three spans: if the group comes first in the stream, 1 is the whole group, 2 its opening
  // and 3 its closing delimiter. Returns an index rather than a reference because the contents
  // pushed next may move the storage.
  size_t open_group(int delim) {
    velto_token& t = push(VELTO_OPEN);
    t.flag = static_cast<uint8_t>(delim);
    t.span_open = next_span_++;
    t.span_close = next_span_++;
    return tokens_.size() - 1;
  }

  void close_group(size_t at) {
    // Copying the open entry gives the close entry the same delimiter flag and spans.
    velto_token t = tokens_[at];
    t.code = VELTO_CLOSE;
    // A close entry has no tree of its own, so next_tree_ does not advance.
    t.tree = UINT32_MAX;
    t.match = static_cast<uint32_t>(at);
    // The size before the push is the index the close entry will get. For `(str)` the open entry
    // is 0 and `str` is 1, so the open entry's match becomes 2 and the close entry's 0.
    tokens_[at].match = static_cast<uint32_t>(tokens_.size());
    tokens_.push_back(t);
  }

  std::vector<velto_token> tokens_;
  std::string text_;
  uint32_t next_span_ = 1; // 0 is the call site
  uint32_t next_tree_ = 0;
};

enum class Entry { Velto, VeltoCustom, Cast };

struct Input {
  const char* name;
  Entry entry;
  const char* source;
};

// A small, a typical and a large derive input, and a cast-function declaration.
inline const Input kInputs[] = {
    {"derive_velto/small", Entry::Velto, "#[repr(transparent)] struct Name(str);"},
    {"derive_velto/typical", Entry::Velto, R"(
/// A borrowed view of items that can be printed.
#[repr(transparent)]
pub struct View<'a, T: Clone + 'a>
where
    T: core::fmt::Debug,
{
    marker: PhantomData<&'a T>,
    /// The items.
    pub items: [T],
})"},
    {"derive_velto/large", Entry::Velto, R"(
/// A record of many markers around one buffer.
///
/// Every marker is zero-sized, so the record has the buffer's layout.
#[allow(clippy::type_complexity)]
#[repr(C, packed)]
#[doc(alias = "frame")]
pub(crate) struct Frame<'a, 'b: 'a, T: Clone + core::fmt::Debug + 'a, U: ?Sized + 'b = str, const N: usize = 16>
where
    T: Default + PartialEq<T>,
    U: AsRef<[u8]>,
    for<'c> &'c T: IntoIterator<Item = &'c u8>,
{
    #[trivial]
    a: PhantomData<&'a T>,
    #[trivial]
    b: PhantomData<&'b U>,
    #[trivial]
    pin: core::marker::PhantomPinned,
    #[trivial]
    unit: (),
    #[trivial]
    f: PhantomData<fn(&'a T, [u8; N]) -> Option<(T, usize)>>,
    #[trivial]
    g: PhantomData<<T as IntoIterator>::IntoIter>,
    /// The buffer itself.
    pub(crate) buffer: [core::mem::MaybeUninit<u8>],
    #[trivial]
    h: PhantomData<dyn Fn(&U) -> bool + Send + Sync + 'static>,
    #[trivial]
    i: PhantomData<*const [T; N]>,
    #[trivial]
    j: PhantomData<(&'a mut T, &'b U, ::core::cell::Cell<u32>)>,
})"},
    {"derive_velto_custom/typical", Entry::VeltoCustom, R"(
/// A borrowed view of items that can be printed.
#[repr(transparent)]
pub struct View<'a, T: Clone + 'a>
where
    T: core::fmt::Debug,
{
    marker: PhantomData<&'a T>,
    /// The items.
    pub items: [T],
})"},
    {"velto_custom/cast", Entry::Cast, R"(
/// Views checked items.
#[inline(always)]
pub const fn from_items<'a, T: Clone>(items: &'a [T]) -> &'a View<'a, T>
where
    T: core::fmt::Debug;)"},
};

// Only Entry::Cast passes args on; the two derives ignore it. The caller frees the returned
// output.
inline velto_output* expand(Entry entry, const velto_stream& args, const velto_stream& item) {
  return entry == Entry::Velto         ? velto_derive_velto(&item)
         : entry == Entry::VeltoCustom ? velto_derive_velto_custom(&item)
                                       : velto_velto_custom(&args, &item);
}

// Whether the input expands to code: an output holding no tokens, or a compile error, means the
// input (or the core) is wrong and the input's figures would mean nothing.
inline bool expands_to_code(Entry entry, const velto_stream& args, const velto_stream& item) {
  velto_output* out = expand(entry, args, item);
  if (!out) return false;
  velto_stream view = velto_output_view(out);
  bool ok = view.len != 0;
  // The scan stops at the first `compile_error`, as ok turns false. REUSE entries are not looked
  // into, so only identifiers written out in the output count.
  for (size_t i = 0; i < view.len && ok; ++i) {
    const velto_token& t = view.tokens[i];
    if (t.code == VELTO_IDENT && t.len != 0 && t.text + t.len <= view.text_len)
      ok = std::string_view(view.text + t.text, t.len) != "compile_error";
  }
  // Freed only now because the scan reads the output through view.
  velto_output_free(out);
  return ok;
}

} // namespace velto_bench

#endif
