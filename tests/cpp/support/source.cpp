/*
 * Turns Rust-like source text into the token arrays the parser reads, and turns output tokens back
 * into text for comparison. A Source first normalises its text, then a Lexer appends to the
 * Source's span, token and text arrays, and last the finished arrays are read as a view and
 * indexed by tree number. The Renderer uses that index to expand reused trees, and `describe` to
 * print their positions. Spans are indices into the span table, with the call site as its first
 * entry.
 */
#include "support/source.h"

#include <cstring>
#include <utility>

namespace velto::test {

namespace {

constexpr char32_t kOpenNone = 0xAB;  // «
constexpr char32_t kCloseNone = 0xBB; // »
constexpr char32_t kEof = 0;

// The Unicode Pattern_White_Space characters. Others, such as the no-break space U+00A0, are not
// skipped and count as identifier characters below.
bool is_space(char32_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == 0x85 || c == 0x200E ||
         c == 0x200F || c == 0x2028 || c == 0x2029;
}

// Both range checks are needed: strchr would find 0 as the string's terminator, and it narrows its
// argument to char, so U+013D would pass as `=`.
bool is_punct_char(char32_t c) { return c != 0 && c < 0x80 && std::strchr("=<>!~+-*/%^&|@.,;:#$?'", int(c)); }
bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_hex(char32_t c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Any non-ASCII character that is not whitespace counts as an identifier character: close
// enough to XID for test input.
bool ident_start(char32_t c) {
  // Both marks lie above 0x80 and would otherwise be taken for identifier characters by the next
  // line.
  if (c == kOpenNone || c == kCloseNone) return false;
  return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= 0x80 && !is_space(c));
}
bool ident_continue(char32_t c) { return ident_start(c) || is_digit(c); }

// Decodes one UTF-8 sequence at s[i]; returns its length, 0 when malformed.
size_t decode(std::string_view s, size_t i, char32_t* out) {
  auto b = static_cast<unsigned char>(s[i]);
  // The leading bits give the length; a continuation byte in first place matches none and yields
  // 0. For «, bytes C2 AB: C2 >> 5 is 6, so the length is 2, and (0x02 << 6) | 0x2B gives 0xAB.
  size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
  for (size_t k = 1; k < n; ++k) {
    auto cb = static_cast<unsigned char>(s[i + k]);
    if ((cb >> 6) != 2) return 0;
    c = (c << 6) | (cb & 0x3F);
  }
  *out = c;
  return n;
}

void encode(char32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(char(c));
  } else if (c < 0x800) {
    out.push_back(char(0xC0 | (c >> 6)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(char(0xE0 | (c >> 12)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (c >> 18)));
    out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  }
}

// Both count from 1, and columns count characters rather than bytes.
struct Pos {
  int line = 1, col = 1;
};

// Works through references to the caller's arrays, which must outlive it. `spans_` and `whole_`
// grow together, one entry per span, so that one index serves both. `i_` is a byte offset and
// `pos_` the matching line and column; `advance` moves the two together.
class Lexer {
 public:
  Lexer(std::string_view src, std::vector<SrcSpan>& spans, std::vector<bool>& whole, std::vector<velto_token>& tokens,
        std::string& text)
      : src_(src), spans_(spans), whole_(whole), tokens_(tokens), text_(text) {}

  // Lexes everything into the array; returns the first error, empty when none. Text it refuses
  // still gives the tokens before the fault, every group closed.
  std::string run() {
    // Checks the whole text before lexing. Later calls of `decode` ignore failure, and a length of
    // 0 there would leave `advance` standing still and the loops endless.
    for (size_t i = 0; i < src_.size();) {
      char32_t c;
      size_t n = decode(src_, i, &c);
      if (n == 0) return "invalid UTF-8 at byte " + std::to_string(i);
      i += n;
    }
    while (error_.empty() && !eof()) step();
    if (error_.empty() && !stack_.empty()) {
      // The innermost open group is the one named, at its opening delimiter.
      const SrcSpan& o = spans_[stack_.back().whole];
      fail(Pos{o.line, o.col}, "unclosed delimiter");
    }
    while (!groups_.empty()) push_close();
    return error_;
  }

 private:
  // The character that must close the group, and the id of the first of its three consecutive
  // spans.
  struct OpenGroup {
    char32_t close;
    SpanId whole;
  };

  bool eof() const { return i_ >= src_.size(); }

  // The character `ahead` characters past the current one; kEof past the end.
  char32_t peek(int ahead = 0) const {
    size_t i = i_;
    char32_t c = kEof;
    for (int k = 0; k <= ahead; ++k) {
      if (i >= src_.size()) return kEof;
      i += decode(src_, i, &c);
    }
    return c;
  }

  void advance() {
    if (eof()) return;
    char32_t c = kEof;
    i_ += decode(src_, i_, &c);
    if (c == '\n') {
      ++pos_.line;
      pos_.col = 1;
    } else {
      ++pos_.col;
    }
  }

  void fail(Pos at, const std::string& message) {
    // Only the first error is kept; `run` takes no further step once it is set.
    if (error_.empty()) error_ = std::to_string(at.line) + ":" + std::to_string(at.col) + ": " + message;
  }

  // The end is exclusive: it is the position just after the last character.
  SpanId new_span(Pos start, Pos end) {
    spans_.push_back(SrcSpan{start.line, start.col, end.line, end.col});
    whole_.push_back(false);
    return static_cast<SpanId>(spans_.size() - 1);
  }

  // Entries as the bridge writes them: texts appended to the stream's text, groups linked both
  // ways through `match`.
  void leaf(Kind kind, std::string_view text, Pos start, Pos end, char32_t ch = 0, bool joint = false) {
    velto_token t{};
    t.code = static_cast<uint8_t>(kind);
    t.flag = joint ? 1 : 0;
    t.ch = ch;
    // Taken before the append, so that it is the offset where this token's text begins.
    // Punctuation passes an empty text and carries its character in `ch`.
    t.text = static_cast<uint32_t>(text_.size());
    t.len = static_cast<uint32_t>(text.size());
    text_.append(text);
    t.span = t.span_open = t.span_close = new_span(start, end);
    // Leaves and groups draw from one counter, so a group's number comes before those of its
    // contents.
    t.tree = tree_++;
    tokens_.push_back(t);
  }

  void push_open(Delim delim, SpanId whole, SpanId open, SpanId close) {
    velto_token t{};
    t.code = VELTO_OPEN;
    t.flag = static_cast<uint8_t>(delim);
    t.span = whole;
    t.span_open = open;
    t.span_close = close;
    t.tree = tree_++;
    // Remembers the entry by index, since a pointer would not survive the growth of `tokens_`.
    groups_.push_back(tokens_.size());
    tokens_.push_back(t);
  }

  void push_close() {
    size_t o = groups_.back();
    groups_.pop_back();
    append_close(tokens_, o);
  }

  // A punctuation character is joint when the compiler would glue it to the next one: the next
  // character is punctuation that starts a punctuation token (not a lifetime, a char literal or
  // a comment, which the compiler treats like whitespace here).
  bool joint_next() const {
    // Called once the punctuation character is consumed, so this is the one after it. The `-` of
    // `->` is joint, while that of `- >` and the `=` of `=// x` are not.
    char32_t c = peek();
    if (!is_punct_char(c) || c == '\'') return false;
    if (c == '/' && (peek(1) == '/' || peek(1) == '*')) return false;
    return true;
  }

  // The order of the tests matters: comments come before the `/` operator, `'` before general
  // punctuation, and the prefixed literals before identifiers, or `b"x"` would become the
  // identifier `b` and a string.
  void step() {
    char32_t c = peek();
    if (is_space(c)) return advance();
    Pos start = pos_;
    size_t b = i_;
    if (c == '/' && peek(1) == '/') return line_comment(start);
    if (c == '/' && peek(1) == '*') return block_comment(start);
    switch (c) {
      case '(': return open(Delim::Paren, ')');
      case '[': return open(Delim::Bracket, ']');
      case '{': return open(Delim::Brace, '}');
      case kOpenNone: return open(Delim::None, kCloseNone);
      case ')':
      case ']':
      case '}':
      case kCloseNone: return close(c);
      default: break;
    }
    if (c == '\'') return quote(start, b);
    if (is_digit(c)) return number(start, b);
    if (c == '"') return quoted(start, b, 0, '"');
    // Looks past the hashes for a quote, which tells the raw string `r#"x"#` from the raw
    // identifier `r#struct` tested next.
    if (c == 'r' && raw_string_at(1)) return raw_string(start, b, 1);
    if (c == 'r' && peek(1) == '#' && ident_start(peek(2))) {
      // Passes `r#` while `b` stays at the `r`, so the token's text keeps the prefix and
      // `r#struct` does not read as the keyword.
      advance();
      advance();
      return ident(start, b);
    }
    if (c == 'b' && peek(1) == '\'') return quoted(start, b, 1, '\'');
    if ((c == 'b' || c == 'c') && peek(1) == '"') return quoted(start, b, 1, '"');
    if ((c == 'b' || c == 'c') && peek(1) == 'r' && raw_string_at(2)) return raw_string(start, b, 2);
    if (ident_start(c)) return ident(start, b);
    if (is_punct_char(c)) {
      advance();
      return leaf(Kind::Punct, {}, start, pos_, c, joint_next());
    }
    std::string shown;
    encode(c, shown);
    fail(start, "unexpected character `" + shown + "`");
  }

  void ident(Pos start, size_t b) {
    while (ident_continue(peek())) advance();
    leaf(Kind::Ident, src_.substr(b, i_ - b), start, pos_);
  }

  // A suffix belongs to the literal, as in `1u8`; when none follows, nothing is read.
  void suffix() {
    if (ident_start(peek()))
      while (ident_continue(peek())) advance();
  }

  void literal(Pos start, size_t b) {
    suffix();
    leaf(Kind::Literal, src_.substr(b, i_ - b), start, pos_);
  }

  void number(Pos start, size_t b) {
    char32_t base = peek(1);
    if (peek() == '0' && (base == 'x' || base == 'o' || base == 'b')) {
      advance();
      advance();
      while (is_hex(peek()) || peek() == '_') {
        // `0b1e3`'s `e3` and `0o7u8`'s `u8` are suffixes, but hex digits may be letters.
        if (base != 'x' && !is_digit(peek()) && peek() != '_') break;
        advance();
      }
      return literal(start, b);
    }
    digits();
    // A dot joins the number only if neither a second dot nor an identifier follows: `1..2` and
    // `1.max` leave `1` by itself, while `1.` and `1.5` are one literal.
    if (peek() == '.' && peek(1) != '.' && !ident_start(peek(1))) {
      advance();
      if (is_digit(peek())) {
        digits();
        exponent();
      }
      return literal(start, b);
    }
    exponent();
    literal(start, b);
  }

  void digits() {
    while (is_digit(peek()) || peek() == '_') advance();
  }

  void exponent() {
    if (peek() != 'e' && peek() != 'E') return;
    // `k` only looks ahead, and nothing is consumed until a digit is certain. For `1e-5` it goes
    // from 1 to 2 and finds `5`, so two characters are passed and the digits follow. For `1em` it
    // finds `m` and returns, leaving `em` to the suffix.
    int k = 1;
    if (peek(k) == '+' || peek(k) == '-') ++k;
    while (peek(k) == '_') ++k;
    if (!is_digit(peek(k))) return; // a suffix such as `1em`, not an exponent
    for (int j = 0; j < k; ++j) advance();
    digits();
  }

  // A `'`: a char literal, or the joint `'` of a lifetime whose name the next step lexes.
  void quote(Pos start, size_t b) {
    char32_t next = peek(1);
    // `'a'` has its closing quote two characters on and is a literal, as is anything that starts
    // with a backslash. `'a` without that quote goes on to the lifetime branch.
    if (next == '\\' || (next != kEof && next != '\'' && next != '\n' && peek(2) == '\'')) {
      return quoted(start, b, 0, '\'');
    }
    if (ident_start(next)) {
      advance();
      // Joint is set by hand: a name follows, and `joint_next` would answer false for it.
      return leaf(Kind::Punct, {}, start, pos_, '\'', true);
    }
    fail(start, "stray `'`");
  }

  // A quoted literal after `prefix` characters (`b`, `c`): escapes skip the next character.
  void quoted(Pos start, size_t b, int prefix, char32_t q) {
    // One more step than the prefix is long, to pass the opening quote too.
    for (int k = 0; k <= prefix; ++k) advance();
    for (;;) {
      char32_t c = peek();
      if (c == kEof) return fail(start, "unterminated literal");
      // Strings may run over line ends, character literals may not.
      if (c == '\n' && q == '\'') return fail(start, "unterminated character literal");
      advance();
      if (c == '\\') {
        if (eof()) return fail(start, "unterminated literal");
        advance();
      } else if (c == q) {
        break;
      }
    }
    literal(start, b);
  }

  // `#`* then `"`, starting `ahead` characters on.
  bool raw_string_at(int ahead) const {
    while (peek(ahead) == '#') ++ahead;
    return peek(ahead) == '"';
  }

  void raw_string(Pos start, size_t b, int prefix) {
    for (int k = 0; k < prefix; ++k) advance();
    int hashes = 0;
    while (peek() == '#') {
      ++hashes;
      advance();
    }
    advance(); // the opening quote
    for (;;) {
      if (eof()) return fail(start, "unterminated raw string");
      char32_t c = peek();
      advance();
      if (c != '"') continue;
      // The quote ends the string only if as many hashes follow as were opened. In `r##"a"#b"##`
      // the first inner quote has one hash after it, so 1 is not 2 and the scan goes on; the next
      // has two and ends it.
      int k = 0;
      while (k < hashes && peek(k) == '#') ++k;
      if (k == hashes) {
        for (int j = 0; j < hashes; ++j) advance();
        break;
      }
    }
    literal(start, b);
  }

  void open(Delim delim, char32_t close) {
    Pos start = pos_;
    advance();
    // These three spans must be made in this order with none between them, because `close` reaches
    // the third as `whole + 2`.
    SpanId whole = new_span(start, pos_);
    SpanId open = new_span(start, pos_);
    SpanId close_span = new_span(start, pos_); // filled in at the close
    whole_[whole] = true;
    push_open(delim, whole, open, close_span);
    stack_.push_back(OpenGroup{close, whole});
  }

  void close(char32_t c) {
    Pos start = pos_;
    std::string shown;
    encode(c, shown);
    if (stack_.empty()) return fail(start, "unexpected closing `" + shown + "`");
    // Only the innermost group may be closed, so `(]` fails at the `]`.
    if (stack_.back().close != c) return fail(start, "mismatched closing `" + shown + "`");
    advance();
    SpanId whole = stack_.back().whole;
    stack_.pop_back();
    // The whole span, so far just the opening delimiter, now reaches past the closing one. For
    // `(a)` it ends at column 4, and the closing span runs from 3 to 4.
    spans_[whole].end_line = pos_.line;
    spans_[whole].end_col = pos_.col;
    spans_[whole + 2] = SrcSpan{start.line, start.col, pos_.line, pos_.col};
    push_close();
  }

  void line_comment(Pos start) {
    // Exactly three slashes make a doc comment; four or more are an ordinary one.
    bool outer = peek(2) == '/' && peek(3) != '/';
    bool inner = peek(2) == '!';
    for (int k = 0; k < 2; ++k) advance();
    if (outer || inner) advance();
    size_t b = i_;
    while (!eof() && peek() != '\n') advance();
    std::string_view body = src_.substr(b, i_ - b);
    if (!body.empty() && body.back() == '\r') body.remove_suffix(1);
    if (outer || inner) doc(start, body, inner);
  }

  void block_comment(Pos start) {
    bool outer = peek(2) == '*' && peek(3) != '*' && peek(3) != '/';
    bool inner = peek(2) == '!';
    for (int k = 0; k < 2; ++k) advance();
    if (outer || inner) advance();
    size_t b = i_;
    int depth = 1;
    size_t body_end = 0;
    while (depth > 0) {
      if (eof()) return fail(start, "unterminated block comment");
      if (peek() == '/' && peek(1) == '*') {
        ++depth;
        advance();
      } else if (peek() == '*' && peek(1) == '/') {
        --depth;
        body_end = i_;
        advance();
      }
      // Passes the second character of a two-character mark, or the single character of ordinary
      // text.
      advance();
    }
    if (outer || inner) doc(start, src_.substr(b, body_end - b), inner);
  }

  // `#[doc = "..."]` (`#![...]` for an inner comment), every token with the comment's span.
  void doc(Pos start, std::string_view body, bool inner) {
    std::string lit = "\"";
    for (char ch : body) {
      // Quotes and backslashes are escaped so that the comment's text forms one string literal;
      // line ends stay as they are.
      if (ch == '"' || ch == '\\') lit.push_back('\\');
      lit.push_back(ch);
    }
    lit.push_back('"');
    Pos end = pos_;
    leaf(Kind::Punct, {}, start, end, '#', false);
    if (inner) leaf(Kind::Punct, {}, start, end, '!', false);
    SpanId whole = new_span(start, end);
    whole_[whole] = true;
    SpanId open = new_span(start, end);
    SpanId close = new_span(start, end);
    // This group goes on `groups_` but not on `stack_`, since the source has no delimiter to
    // match; the `push_close` below takes it off again.
    push_open(Delim::Bracket, whole, open, close);
    leaf(Kind::Ident, "doc", start, end);
    leaf(Kind::Punct, {}, start, end, '=', false);
    leaf(Kind::Literal, lit, start, end);
    push_close();
  }

  std::string_view src_;
  std::vector<SrcSpan>& spans_;
  std::vector<bool>& whole_;
  std::vector<velto_token>& tokens_;
  std::string& text_;
  std::vector<size_t> groups_; // open entries, doc comments' groups included
  size_t i_ = 0;
  Pos pos_;
  uint32_t tree_ = 0;
  // Only the delimiters written in the source, against which closing ones are checked.
  std::vector<OpenGroup> stack_;
  std::string error_;
};

std::string_view open_text(Delim d) {
  switch (d) {
    case Delim::Paren: return "(";
    case Delim::Brace: return "{";
    case Delim::Bracket: return "[";
    case Delim::None: break;
  }
  return "«";
}

std::string_view close_text(Delim d) {
  switch (d) {
    case Delim::Paren: return ")";
    case Delim::Brace: return "}";
    case Delim::Bracket: return "]";
    case Delim::None: break;
  }
  return "»";
}

std::string string_literal(std::string_view value) {
  std::string r = "\"";
  for (char ch : value) {
    // Unsigned, so that the bytes of multi-byte characters count as 0x80 and up, miss the control
    // range and are copied unchanged.
    auto u = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"': r += "\\\""; break;
      case '\\': r += "\\\\"; break;
      case '\n': r += "\\n"; break;
      case '\t': r += "\\t"; break;
      case '\r': r += "\\r"; break;
      case '\0': r += "\\0"; break;
      default:
        if (u < 0x20 || u == 0x7F) {
          static const char kHex[] = "0123456789abcdef";
          r += "\\u{";
          if (u >= 0x10) r.push_back(kHex[u >> 4]);
          r.push_back(kHex[u & 15]);
          r += "}";
        } else {
          r.push_back(ch);
        }
    }
  }
  r.push_back('"');
  return r;
}

// Builds one line of text with a space between pieces, except after joint punctuation. The result
// accumulates in a member, so an object serves a single `run`.
class Renderer {
 public:
  Renderer(const Source& input, bool with_spans) : in_(input), spans_(with_spans) {}

  std::string run(const TokenStream& out) {
    const std::string_view text = sv(out.text());
    auto text_of = [&](const velto_token& t) {
      // `substr` throws for a start past the end, hence the check; a length that runs over is
      // merely cut short.
      return t.text <= text.size() ? std::string_view(text).substr(t.text, t.len) : std::string_view("<bad text>");
    };
    for (const velto_token& t : out.tokens()) {
      auto delim = static_cast<Delim>(t.flag & 3);
      switch (t.code) {
        case VELTO_IDENT:
        case VELTO_LITERAL: add(std::string(text_of(t)), t.span); break;
        case VELTO_STRING: add(string_literal(text_of(t)), t.span); break;
        case VELTO_PUNCT: add(punct(t.ch), t.span, t.flag != 0); break;
        case VELTO_OPEN: add(std::string(open_text(delim)), t.span_open); break;
        case VELTO_CLOSE: add(std::string(close_text(delim)), t.span_close); break;
        case VELTO_REUSE:
          // The output names an input tree by number only, so its tokens and spans come from the
          // source it was lexed from.
          if (const Token* in = in_.tree(t.tree))
            reused(*in);
          else
            add("<no tree " + std::to_string(t.tree) + ">", t.span);
          break;
        default: add("<bad kind " + std::to_string(t.code) + ">", t.span); break;
      }
    }
    return result_;
  }

 private:
  static std::string punct(char32_t ch) {
    std::string s;
    encode(ch, s);
    return s;
  }

  // An input tree, walked flat: a group's entries run from its Open to its Close.
  void reused(const Token& tree) {
    const TokenView& view = in_.view();
    // `tree` must be an element of the view's own array, because the walk goes on from its address
    // through the entries that follow.
    for (const Token* p = &tree; p < view.tree_end(tree); ++p) {
      switch (p->kind()) {
        case Kind::Ident:
        case Kind::Literal: add(str(view.text(*p)), p->span); break;
        case Kind::Punct: add(punct(p->ch), p->span, p->joint()); break;
        case Kind::Open: add(std::string(open_text(p->delim())), p->span_open); break;
        case Kind::Close: add(std::string(close_text(p->delim())), p->span_close); break;
      }
    }
  }

  void add(std::string piece, SpanId span, bool joint = false) {
    // `glue_` describes the previous piece, so it is read here and replaced only at the end: `-`
    // then `>` gives `->`, or `-@1:1>@1:2` with spans.
    if (!result_.empty() && !glue_) result_.push_back(' ');
    result_ += piece;
    if (spans_) result_ += "@" + in_.describe(span);
    glue_ = joint;
  }

  const Source& in_;
  bool spans_;
  bool glue_ = false;
  std::string result_;
};

// What the compiler does to a source file before it lexes it: a leading byte order mark goes,
// and CRLF line ends become LF (literals spanning lines then hold `\n` alone).
std::string normalized(std::string text) {
  if (text.size() >= 3 && text[0] == '\xEF' && text[1] == '\xBB' && text[2] == '\xBF') text.erase(0, 3);
  if (text.find('\r') == std::string::npos) return text;
  std::string out;
  out.reserve(text.size());
  // Drops a carriage return only when a line feed follows; a lone one stays in the text.
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] != '\r' || i + 1 >= text.size() || text[i + 1] != '\n') out.push_back(text[i]);
  return out;
}

} // namespace

Source::Source(std::string text) : text_(normalized(std::move(text))) {
  // Comes before the lexer runs, so that the first index is taken and no token's span can be
  // mistaken for the call site.
  spans_.push_back(SrcSpan{}); // the call site
  whole_.push_back(false);
  Lexer lexer(text_, spans_, whole_, tokens_, token_text_);
  error_ = lexer.run();
  // The stream is taken only after the lexer is done, because growing arrays would move under its
  // pointers. An error from the lexer is kept in preference to this one.
  if (!TokenView::read(stream(), &view_) && error_.empty()) error_ = "malformed token array";
  // Read through the lexer's own entries, not through Token: one type per object written.
  for (size_t i = 0; i < view_.size(); ++i) {
    uint32_t tree = tokens_[i].tree;
    if (tree == kNoTree) continue;
    // Numbers skipped by the resize hold null, which is also what `tree` answers past the end.
    if (trees_.size() <= tree) trees_.resize(tree + 1, nullptr);
    trees_[tree] = view_.begin() + i;
  }
}

std::string Source::describe(SpanId span) const {
  if (span == kCallSite) return "cs";
  if (span >= spans_.size()) return "?" + std::to_string(span);
  const SrcSpan& s = spans_[span];
  std::string r = std::to_string(s.line) + ":" + std::to_string(s.col);
  // Only spans of whole groups show their end. The stored column is exclusive, so one is taken
  // off: `[a, b]` ends at column 7 and prints as `1:1-1:6`.
  if (whole_[span]) r += "-" + std::to_string(s.end_line) + ":" + std::to_string(s.end_col - 1);
  return r;
}

const Token* Source::tree(uint32_t index) const { return index < trees_.size() ? trees_[index] : nullptr; }

std::string render(const TokenStream& out, const Source& input) { return Renderer(input, false).run(out); }

std::string render_spans(const TokenStream& out, const Source& input) { return Renderer(input, true).run(out); }

} // namespace velto::test
