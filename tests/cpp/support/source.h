// Test support: Rust source text lexed into a token array as the bridge hands it over, with a span
// table, and
// renderings of output streams for comparison with expected text.
#ifndef VELTO_TESTS_SUPPORT_SOURCE_H
#define VELTO_TESTS_SUPPORT_SOURCE_H

#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "token/token.h"

namespace velto {

// The core's texts as the tests compare and print them.
inline std::string str(Str s) { return std::string(s.data(), s.size()); }
inline std::string_view sv(Str s) { return std::string_view(s.data(), s.size()); }
inline Str as_str(std::string_view s) { return Str(s.data(), s.size()); }
inline std::ostream& operator<<(std::ostream& os, Str s) { return os << sv(s); }
inline std::ostream& operator<<(std::ostream& os, const Text& s) { return os << sv(s.view()); }
template <class S, class = std::enable_if_t<std::is_same_v<S, std::string>>>
bool operator==(Str a, const S& b) {
  return sv(a) == b;
}
inline void PrintTo(Str s, std::ostream* os) { *os << '"' << sv(s) << '"'; }
inline void PrintTo(const Text& s, std::ostream* os) { PrintTo(s.view(), os); }

} // namespace velto

namespace velto::test {

// Appends the close entry of the group opened at `open`, as the bridge writes it: the open
// entry's delimiter and spans, no tree, and the two entries linked to each other.
inline void append_close(std::vector<velto_token>& tokens, size_t open) {
  velto_token t = tokens[open];
  t.code = VELTO_CLOSE;
  t.tree = kNoTree;
  t.match = static_cast<uint32_t>(open);
  tokens[open].match = static_cast<uint32_t>(tokens.size());
  tokens.push_back(t);
}

// A span of the test source: 1-based line and column of its first character, and the position
// just past its last character.
struct SrcSpan {
  int line = 0, col = 0, end_line = 0, end_col = 0;
};

// Lexes `text` as the compiler hands it to a procedural macro: identifiers (raw too), lifetimes
// (a joint `'` then an identifier), literals with suffixes, punctuation with joint or alone
// spacing, delimited groups, comments dropped, and doc comments turned into `#[doc = "..."]`
// (`#![doc = "..."]` for inner ones). The invisible group the compiler uses for `$t:ty` and the
// like is written «...» in the test source. As the compiler does with a file, a leading byte
// order mark is dropped and CRLF line ends read as LF. Span 0 is the call site.
class Source {
 public:
  explicit Source(std::string text);
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  // The array and its text as the bridge would send them, and the core's view of them.
  velto_stream stream() const {
    return velto_stream{tokens_.data(), tokens_.size(), token_text_.data(), token_text_.size()};
  }
  const TokenView& view() const { return view_; }
  Range all() const { return view_.all(); }
  Str text(const Token& t) const { return view_.text(t); }
  const std::vector<SrcSpan>& spans() const { return spans_; }

  // "cs" for the call site; "L:C" for a span that starts and ends on one token; "L:C-L:C" for a
  // span from one position to another (the whole span of a group): where its opening delimiter
  // stands to where its closing one stands (for a doc comment's group, the comment's first and
  // last characters). Columns count characters, not bytes.
  std::string describe(SpanId span) const;
  // The input token whose host tree index is `tree`, or nullptr.
  const Token* tree(uint32_t index) const;

 private:
  std::string text_;
  std::vector<SrcSpan> spans_;
  std::vector<bool> whole_; // the span is a group's whole span
  std::vector<velto_token> tokens_;
  std::string token_text_; // every token's text, doc attribute literals included
  TokenView view_;
  std::vector<const Token*> trees_;
  std::string error_;
};

// The output as text: tokens separated by one space, except that a joint punctuation character
// is followed directly by the next one (so `::` made of joint + alone reads `::`, two alone
// colons read `: :`). New string literals show as Rust source ("..." with escapes), reused
// tokens as their source text, groups as their delimiters around their contents (an invisible
// group as «...»).
std::string render(const TokenStream& out, const Source& input);
// The same with each token's span after it: `ident@1:5`, `"msg"@cs`; a group shows its open span
// after the opening delimiter and its close span after the closing one (for a group made by the
// core both are its one span), e.g. `{@cs "x"@cs }@cs`.
std::string render_spans(const TokenStream& out, const Source& input);

} // namespace velto::test

#endif
