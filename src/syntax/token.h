// The token model: a flat, balanced token buffer for input and an append-only stream for output.
#ifndef VELTO_SYNTAX_TOKEN_H
#define VELTO_SYNTAX_TOKEN_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/abi.h"

namespace velto {

// Index into the host's span table; valid for the current macro call only.
using SpanId = uint32_t;
inline constexpr SpanId kCallSite = 0;
inline constexpr uint32_t kNoTree = 0xffffffffu;

enum class Kind : uint8_t { Ident, Punct, Literal, Open, Close, End };
enum class Delim : uint8_t { Paren = VELTO_PAREN, Brace = VELTO_BRACE, Bracket = VELTO_BRACKET, None = VELTO_NONE };

// One entry of a token buffer. A group is an Open entry, its contents and a Close entry, each
// pointing at the other; the buffer ends with one End entry.
struct Token {
  Kind kind = Kind::End;
  Delim delim = Delim::None; // Open and Close
  bool joint = false;        // Punct
  char32_t ch = 0;           // Punct
  std::string_view text;     // Ident (with `r#` when raw) and Literal
  SpanId span = kCallSite;   // for a group: the whole group
  SpanId span_open = kCallSite;
  SpanId span_close = kCallSite;
  uint32_t tree = kNoTree;        // the host tree this token came from
  const Token* partner = nullptr; // Open <-> Close

  bool is_ident(std::string_view s) const { return kind == Kind::Ident && text == s; }
  bool is_punct(char32_t c) const { return kind == Kind::Punct && ch == c; }
  bool is_open(Delim d) const { return kind == Kind::Open && delim == d; }
  // The token tree that starts here ends just before this entry.
  const Token* tree_end() const { return kind == Kind::Open ? partner + 1 : this + 1; }
};

// The input of one parse. Texts point into storage that outlives the buffer (the bridge's text
// array, or the source held by a test).
class TokenBuffer {
 public:
  TokenBuffer() { tokens_.emplace_back(); }
  TokenBuffer(TokenBuffer&&) = default;
  TokenBuffer& operator=(TokenBuffer&&) = default;
  TokenBuffer(const TokenBuffer&) = delete; // partners point into the storage
  TokenBuffer& operator=(const TokenBuffer&) = delete;
  // Builds the buffer from the bridge's flat array; the stream's text must outlive the buffer.
  static TokenBuffer from_stream(const velto_stream& stream);

  const Token* begin() const { return tokens_.data(); }
  const Token* end() const { return tokens_.data() + tokens_.size() - 1; } // the End entry
  size_t size() const { return tokens_.size() - 1; }
  // False when the bridge sent groups whose entries do not pair up.
  bool valid() const { return valid_; }

  // Building by hand (the test lexer): append leaves, open and close groups, then finish().
  void push_leaf(const Token& token);
  void push_open(Delim delim, SpanId whole, SpanId open, SpanId close, uint32_t tree);
  void push_close();
  // Links partners and appends End; returns false when groups are unbalanced.
  bool finish();

 private:
  std::vector<Token> tokens_;
  std::vector<size_t> open_stack_;
  std::vector<std::pair<size_t, size_t>> pairs_;
  bool building_ = false;
  bool valid_ = true;
};

// Half-open run of sibling token trees [begin, end). A run may start or end inside a group
// without delimiters, which printing then looks through.
struct Range {
  const Token* begin = nullptr;
  const Token* end = nullptr;
  bool empty() const { return begin == end; }
};

// The output of a macro call: entries in the bridge's format plus the text they point into.
class TokenStream {
 public:
  void ident(std::string_view text, SpanId span);
  void punct(char32_t ch, bool joint, SpanId span);
  // Several punctuation characters as one operator: all but the last joint.
  void op(std::string_view chars, SpanId span);
  // A new string literal with the given value.
  void string(std::string_view value, SpanId span);
  void open(Delim delim, SpanId span);
  void close();
  // An input token tree (a leaf, or a whole group from its Open entry), exactly as given.
  void reuse(const Token& token);
  // Every token tree of the run, looking through groups without delimiters that it enters or
  // leaves part way.
  void print(Range range);
  void append(const TokenStream& other);

  const std::vector<velto_token>& tokens() const { return tokens_; }
  const std::string& text() const { return text_; }
  bool empty() const { return tokens_.empty(); }
  // Spans of the first and last top-level token tree (a group counts with its whole span).
  SpanId first_span() const;
  SpanId last_span() const;
  velto_stream view() const;

 private:
  uint32_t add_text(std::string_view s);
  void push_text(uint8_t kind, std::string_view text, SpanId span);
  void push(const velto_token& t) {
    // An expansion writes a few hundred tokens; growing from nothing would copy them repeatedly.
    if (tokens_.capacity() == 0) tokens_.reserve(512);
    tokens_.push_back(t);
  }
  std::vector<velto_token> tokens_;
  std::string text_;
  std::vector<size_t> open_stack_;
};

} // namespace velto

#endif
