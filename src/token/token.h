// The token model: a flat, balanced token buffer for input and an append-only stream for output.
// The lowest layer above the contract: it includes nothing of the core but abi.h and base/.
#ifndef VELTO_TOKEN_TOKEN_H
#define VELTO_TOKEN_TOKEN_H

#include <stdint.h>

#include "abi.h"
#include "base/str.h"
#include "base/vec.h"
#include "token/run.h"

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
  Str text;                  // Ident (with `r#` when raw) and Literal
  SpanId span = kCallSite;   // for a group: the whole group
  SpanId span_open = kCallSite;
  SpanId span_close = kCallSite;
  uint32_t tree = kNoTree;        // the host tree this token came from
  const Token* partner = nullptr; // Open <-> Close

  bool is_ident(Str s) const { return kind == Kind::Ident && text == s; }
  bool is_punct(char32_t c) const { return kind == Kind::Punct && ch == c; }
  bool is_open(Delim d) const { return kind == Kind::Open && delim == d; }
  // The token tree that starts here ends just before this entry.
  const Token* tree_end() const { return kind == Kind::Open ? partner + 1 : this + 1; }
};

// The input of one parse. Texts point into storage that outlives the buffer (the bridge's text
// array, or the source held by a test).
class TokenBuffer {
 public:
  TokenBuffer() { valid_ = tokens_.push(Token()); }
  TokenBuffer(TokenBuffer&&) = default;
  TokenBuffer& operator=(TokenBuffer&&) = default;
  TokenBuffer(const TokenBuffer&) = delete; // partners point into the storage
  TokenBuffer& operator=(const TokenBuffer&) = delete;
  // Builds the buffer from the bridge's flat array; the stream's text must outlive the buffer.
  static TokenBuffer from_stream(const velto_stream& stream);

  const Token* begin() const { return tokens_.data(); }
  const Token* end() const { return tokens_.data() + tokens_.size() - 1; } // the End entry
  uint32_t size() const { return tokens_.size() - 1; }
  // False when the bridge sent groups whose entries do not pair up, or memory ran out.
  bool valid() const { return valid_; }

  // Building by hand (the test lexer): append leaves, open and close groups, then finish().
  void push_leaf(const Token& token);
  void push_open(Delim delim, SpanId whole, SpanId open, SpanId close, uint32_t tree);
  void push_close();
  // Links partners and appends End; returns false when groups are unbalanced.
  bool finish();

 private:
  struct Pair {
    uint32_t open, close;
  };
  Vec<Token> tokens_;
  Vec<uint32_t> open_stack_;
  Vec<Pair> pairs_;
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

// The output of a macro call: entries in the bridge's format plus the text they point into. A
// push that finds no memory marks the stream failed; the entry function then answers with an
// error from storage it reserved beforehand.
class TokenStream {
 public:
  void ident(Str text, SpanId span) { push_text(VELTO_IDENT, text, span); }
  void punct(char32_t ch, bool joint, SpanId span) {
    velto_token t{};
    t.kind = VELTO_PUNCT;
    t.flag = joint ? 1 : 0;
    t.ch = ch;
    t.span = span;
    push(t);
  }
  // Several punctuation characters as one operator: all but the last joint.
  void op(Str chars, SpanId span);
  // A new string literal with the given value.
  void string(Str value, SpanId span) { push_text(VELTO_STRING, value, span); }
  void open(Delim delim, SpanId span);
  void close();
  // An input token tree (a leaf, or a whole group from its Open entry), exactly as given.
  void reuse(const Token& token) {
    velto_token t{};
    t.kind = VELTO_REUSE;
    t.tree = token.tree;
    t.span = token.span;
    t.span_open = token.span_open;
    t.span_close = token.span_close;
    push(t);
  }
  // Every token tree of the run, looking through groups without delimiters that it enters or
  // leaves part way.
  void print(Range range);
  // A precomputed run copied whole, every token at `span`; its delimiters pair up with the groups
  // that other runs or open()/close() leave open or close.
  void run(RunView run, SpanId span);

  const Vec<velto_token>& tokens() const { return tokens_; }
  Str text() const { return text_.view(); }
  bool empty() const { return tokens_.empty(); }
  bool failed() const { return failed_; }
  // A step ran out of memory: the answer becomes the reserved fallback.
  void mark_failed() { failed_ = true; }
  // Drops everything written but keeps the storage, for an answer that replaces it.
  void reset();
  // Room for `tokens` entries, `text` bytes and a few open groups.
  bool reserve(uint32_t tokens, uint32_t text);
  // Spans of the first and last top-level token tree (a group counts with its whole span).
  SpanId first_span() const { return tokens_.empty() ? kCallSite : tokens_.front().span; }
  SpanId last_span() const { return tokens_.empty() ? kCallSite : tokens_.back().span; }
  velto_stream view() const { return velto_stream{tokens_.data(), tokens_.size(), text_.data(), text_.size()}; }

 private:
  void push_text(uint8_t kind, Str text, SpanId span);
  void push(const velto_token& t) {
    if (tokens_.size() == tokens_.capacity() && !grow()) return;
    (void)tokens_.push(t);
  }
  // An expansion writes a few hundred tokens: start with room for them rather than doubling up.
  bool grow();
  Vec<velto_token> tokens_;
  Text text_;
  Vec<uint32_t> open_stack_;
  const char* run_text_ = nullptr; // the runs' shared text, once copied in
  uint32_t run_base_ = 0;          // where it starts in text_
  bool failed_ = false;
};

} // namespace velto

#endif
