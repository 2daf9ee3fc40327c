// The token model: a read-only view of the bridge's input array and an append-only stream for
// output.
// The lowest layer above the contract: it includes nothing of the core but abi.h and base/.
#ifndef VELTO_TOKEN_TOKEN_H
#define VELTO_TOKEN_TOKEN_H

#include "abi.h"
#include "base/str.h"
#include "base/vec.h"
#include "token/run.h"

namespace velto {

// Index into the host's span table; valid for the current macro call only.
using SpanId = uint32_t;
inline constexpr SpanId kCallSite = 0;
inline constexpr uint32_t kNoTree = 0xffffffffu;

enum class Kind : uint8_t {
  Ident = VELTO_IDENT,
  Punct = VELTO_PUNCT,
  Literal = VELTO_LITERAL,
  Open = VELTO_OPEN,
  Close = VELTO_CLOSE
};
enum class Delim : uint8_t { Paren = VELTO_PAREN, Brace = VELTO_BRACE, Bracket = VELTO_BRACKET, None = VELTO_NONE };

// One entry of the bridge's array, read where the bridge wrote it and as what it is: the
// contract's own struct, whose accessors (declared in abi.h) give its fields the core's types. A
// group is an Open entry, its contents and a Close entry, each holding the other's index in `match`.
using Token = velto_token;

} // namespace velto

inline velto::Kind velto_token::kind() const { return static_cast<velto::Kind>(code); }
inline bool velto_token::is_leaf() const { return code < VELTO_OPEN; }
inline velto::Delim velto_token::delim() const { return static_cast<velto::Delim>(flag & 3); }
inline bool velto_token::joint() const { return flag != 0; }
inline bool velto_token::is_punct(char32_t c) const { return code == VELTO_PUNCT && ch == c; }
inline bool velto_token::is_open(velto::Delim d) const { return code == VELTO_OPEN && delim() == d; }

namespace velto {

// Half-open run of sibling token trees [begin, end). A run may start or end inside a group
// without delimiters, which printing then looks through.
struct Range {
  const Token* begin = nullptr;
  const Token* end = nullptr;
  bool empty() const { return begin == end; }
};

// The input of one parse: the bridge's array and text, read in place and never copied. Both
// belong to the caller (the bridge, or a test) and outlive the view. Copies are cheap: a parse
// and the nodes' consumers each hold one to reach texts and partners.
class TokenView {
 public:
  TokenView() = default;
  // The stream as a view; false when it is malformed (never sent by the bridge): groups that do
  // not nest, a close not paired both ways with the innermost open or of another delimiter, a
  // kind that is not an input kind, a text range outside the text.
  static bool read(const velto_stream& stream, TokenView* view);

  const Token* begin() const { return tokens_; }
  const Token* end() const { return tokens_ + size_; }
  uint32_t size() const { return size_; }
  Range all() const { return Range{begin(), end()}; }

  Str text(const Token& t) const { return Str(text_ + t.text, t.len); }
  bool is_ident(const Token& t, Str word) const;
  const Token* partner(const Token& t) const { return tokens_ + t.match; }
  // The token tree that starts at `t` ends just before this entry.
  const Token* tree_end(const Token& t) const { return t.code == VELTO_OPEN ? tokens_ + t.match + 1 : &t + 1; }

 private:
  const Token* tokens_ = nullptr;
  const char* text_ = nullptr;
  uint32_t size_ = 0;
};

// The output of a macro call: entries in the bridge's format plus the text they point into. A
// push that finds no memory marks the stream failed; the entry function then answers with an
// error from storage it reserved beforehand.
class TokenStream {
 public:
  // Moving and dropping are out of line: a stream is moved or dropped in both units of the core,
  // and each would compile its own copy.
  TokenStream() = default;
  TokenStream(TokenStream&& o);
  TokenStream& operator=(TokenStream&& o);
  ~TokenStream();

  void ident(Str text, SpanId span) { push_text(VELTO_IDENT, text, span); }
  void punct(char32_t ch, bool joint, SpanId span);
  // Several punctuation characters as one operator: all but the last joint.
  void op(Str chars, SpanId span);
  // A new string literal with the given value.
  void string(Str value, SpanId span) { push_text(VELTO_STRING, value, span); }
  // A new literal spelled `text`, such as an unnamed field's index.
  void literal(Str text, SpanId span) { push_text(VELTO_LITERAL, text, span); }
  void open(Delim delim, SpanId span);
  void close();
  // An input token tree (a leaf, or a whole group from its Open entry), exactly as given.
  void reuse(const Token& token);
  // Every token tree of the run, a run of `in`, looking through groups without delimiters that it
  // enters or leaves part way.
  void print(const TokenView& in, Range range);
  // A precomputed run copied whole, every token at `span`; its delimiters pair up with the groups
  // that other runs or open()/close() leave open or close. With a crate path set, each `:: velto`
  // of the run that starts a path is written as that path.
  void run(RunView run, SpanId span);
  // From now on every run writes `path` (leaves only: new identifiers and punctuation, or reused
  // input tokens, each with its own span) where its text says `:: velto` at the start of a path,
  // so that generated code reaches the runtime crate through a path of the user's choice. An
  // empty `path` keeps `::velto`. The tokens are copied.
  void set_crate_path(const TokenStream& path);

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
    tokens_.push_in_capacity(t);
  }
  // An expansion writes a few hundred tokens: start with room for them rather than doubling up.
  bool grow();
  // run() with the crate path in place of `:: velto`: entry by entry, groups paired as they come.
  void run_with_crate_path(RunView run, SpanId span);
  void append_crate_path();
  Vec<velto_token> tokens_;
  Text text_;
  Vec<uint32_t> open_stack_;
  const char* run_text_ = nullptr; // the runs' shared text, once copied in
  uint32_t run_base_ = 0;          // where it starts in text_
  Vec<velto_token> crate_path_;    // texts point into crate_text_
  Text crate_text_;
  bool failed_ = false;
};

} // namespace velto

#endif
