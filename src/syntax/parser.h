// The parse buffer: a copyable cursor over a token view with parse scopes, end-of-input spans
// and the failure rules every parse step follows ("expected ...", "unexpected end of input, ...",
// "expected one of: ...", and the complete-parse rule).
#ifndef VELTO_SYNTAX_PARSER_H
#define VELTO_SYNTAX_PARSER_H

#include "base/str.h"
#include "diag/error.h"
#include "token/token.h"

namespace velto {

// The words that can never be an identifier (a raw identifier keeps its `r#` and never matches).
bool is_keyword(Str text);

// Deepest nesting of parse steps (types in types, expressions in groups, ...) accepted before
// the parse gives up with a compile error instead of risking the stack.
inline constexpr int kMaxDepth = 256;

class ParsedGroup;

// State shared by every scope of one complete parse.
struct ParseShared {
  explicit ParseShared(const TokenView& in) : tokens(in) {}
  TokenView tokens;                  // what the parse reads: texts and partners are reached through it
  const Token* unexpected = nullptr; // first leftover token of a finished nested scope
  bool unexpected_delimited = false;
  Delim unexpected_delim = Delim::None;
  bool stalled_at_end = false; // a loop stopped without input left to blame
  int depth = 0;
  // The sink: the error of the step that failed last. A failure travels up as a bare Fail, so
  // the last error made is the one the failed parse reports.
  Error error;
};

// A position inside one scope. Scopes end at the Close entry of their group (or just past the
// view's last entry, which is never read); groups without delimiters are looked through
// wherever a single token is expected.
class Parser {
 public:
  Parser() = default; // stands for nothing until assigned
  Parser(const Token* begin, const Token* scope_end, SpanId end_span, bool delimited, Delim delim, ParseShared* shared);

  // --- where we are ---
  // The next token tree (possibly a group without delimiters), or the scope end.
  const Token* cursor() const { return p_; }
  // No token left, looking through groups without delimiters: an empty one (`$v:vis` with no
  // visibility) before the end does not count as input.
  bool at_end() const { return peek_token() == nullptr; }
  // The next token looking into groups without delimiters; nullptr at the end of the scope.
  const Token* peek_token() const { return next_; }
  // The token after the next one, looking through groups without delimiters.
  const Token* peek_token2() const;
  SpanId end_span() const { return end_span_; }
  ParseShared* shared() const { return shared_; }
  const TokenView& tokens() const { return shared_->tokens; }
  Str text(const Token& t) const { return shared_->tokens.text(t); }
  bool is_ident(const Token& t, Str word) const { return shared_->tokens.is_ident(t, word); }
  // Moves to where `fork` (a copy of this parser that went ahead) stands.
  void advance_to(const Parser& fork) { p_ = fork.p_, next_ = fork.next_; }

  // --- peeking (nothing is consumed) ---
  bool peek_keyword(Str kw) const;
  bool peek_ident() const;     // an identifier that is not a keyword
  bool peek_ident_any() const; // any identifier, keywords included
  // Punctuation as written: every character but the last must be joint.
  bool peek_punct(Str op) const;
  bool peek_lifetime() const;
  // `=` that is not the start of `==`, and the one that starts neither `==` nor `=>` (the `=` of a
  // binding, a default or a pattern's end).
  bool peek_eq() const;
  bool peek_lone_eq() const;
  bool peek_literal() const;
  bool peek_group(Delim delim) const; // Delim::None: the next tree is a group without delimiters

  // --- taking what is there: the peek of the same name, and the token or tokens consumed when
  // it matches; nothing to fail ---
  bool eat_keyword(Str kw);
  bool eat_punct(Str op);
  bool eat_lifetime();
  bool eat_literal();
  // Takes the next token, which the caller has just peeked: one identifier, keyword, literal or
  // punctuation character.
  void bump();

  // --- consuming; each failure follows the rules above ---
  Result<const Token*> parse_keyword(Str kw);
  Result<const Token*> parse_ident();     // "expected identifier" / "... found keyword `x`"
  Result<const Token*> parse_ident_any(); // also accepts keywords
  // Returns the first character's token; the others follow it in the array.
  Result<const Token*> parse_punct(Str op);
  Result<const Token*> parse_lifetime(); // the `'` token; the name follows it
  Result<const Token*> parse_literal();
  // Takes one token tree as it stands, a group without delimiters included.
  Result<const Token*> parse_tree();
  // A delimited group; the content is a nested scope that ends at the closing delimiter. Its
  // leftover tokens are recorded when the group goes out of scope.
  Result<ParsedGroup> parse_group(Delim delim);
  // A delimited group taken whole, its contents never looked into; the Open entry.
  Result<const Token*> skip_group(Delim delim);
  // A scope whose leftovers do not count: a group taken whole, or a look ahead that is dropped.
  void keep_whole() const { finished_ = true; }
  bool finished() const { return finished_; }
  // Records that a loop stopped here without consuming anything: the complete parse then fails at
  // this token, as it does for a leftover one.
  void record_stall() const;

  // --- errors: each puts its error value into the parse's sink and returns the failure ---
  Fail fail(Error&& error) const;
  Fail out_of_memory() const;
  // Rule 2: "expected <what>" at the next token (a group: its opening delimiter), or with the
  // prefix "unexpected end of input, " at the end-of-input span.
  Fail error_expected(Str what) const;
  // Rule 3: punctuation, never prefixed.
  Fail error_expected_punct(Str op) const;
  // A message at the next token (a group: its opening delimiter) or the end-of-input span.
  Fail error_here(Str message) const;
  SpanId span_here() const;

  // --- nesting ---
  // Each recursive step holds a Nest; past kMaxDepth it reports an error instead.
  class Nest {
   public:
    explicit Nest(const Parser& p);
    ~Nest();
    Nest(const Nest&) = delete;
    Nest& operator=(const Nest&) = delete;
    bool too_deep() const { return too_deep_; }
    Fail error() const;

   private:
    ParseShared* shared_;
    SpanId span_;
    bool too_deep_;
  };

  bool delimited() const { return delimited_; }
  Delim delim() const { return delim_; }
  // First remaining token of this scope, looking through groups without delimiters (empty ones
  // are skipped); nullptr when none is left. Sets *in_none when it lies inside such a group.
  const Token* first_remaining(bool* in_none) const;

 private:
  friend class ParsedGroup;
  // Records this scope's first leftover token for the complete-parse rule. Of all recorded, the
  // complete parse reports the one that comes first in the input, so that a group recorded late
  // (when it goes out of scope, after what follows it was read) still comes in source order.
  void record_leftover() const;
  // Steps over the closes of finished groups and finds the next token: after every move.
  void normalize();
  // Moves past `entries` entries from the next token, which a peek has just matched.
  void step_over(uint32_t entries);
  const Token* p_ = nullptr;
  const Token* next_ = nullptr; // what peek_token() gives, found once per move of the cursor
  const Token* scope_ = nullptr;
  SpanId end_span_ = kCallSite;
  bool delimited_ = false;
  Delim delim_ = Delim::None;
  ParseShared* shared_ = nullptr;
  mutable bool finished_ = false; // as a group's contents: leftovers recorded or not to be
};

// Drives one parser loop so that no input can make it spin: call next() before every iteration.
// An iteration that left the cursor where it found it ends the loop and records a stall, so the
// parse fails at that token instead of hanging the compiler.
class Progress {
 public:
  explicit Progress(const Parser& p) : p_(p) {}
  bool next() {
    const Token* here = p_.cursor();
    if (here == last_) {
      p_.record_stall();
      return false;
    }
    last_ = here;
    return true;
  }

 private:
  const Parser& p_;
  const Token* last_ = nullptr;
};

// A delimited group just read: its Open entry and a parser over its contents. However a step
// leaves it (done or failed), the contents' leftover tokens are recorded for the complete-parse
// rule when the group goes out of scope, unless keep_whole() said they do not count.
class ParsedGroup {
 public:
  ParsedGroup() = default;
  ParsedGroup(const Token* open_entry, const Parser& inner) : open(open_entry), content(inner) {}
  ParsedGroup(ParsedGroup&& o) : open(o.open), content(o.content) { o.content.keep_whole(); }
  ParsedGroup& operator=(ParsedGroup&&) = delete;
  ~ParsedGroup();

  const Token* open = nullptr;
  Parser content;
};

// Collects the alternatives a step tried, for the rule-4 message.
class Lookahead {
 public:
  explicit Lookahead(const Parser& p) : p_(p) {}
  bool peek_keyword(Str kw);
  bool peek_punct(Str op);
  bool peek_ident();
  bool peek_lifetime();
  bool peek_literal();
  bool peek_group(Delim delim);
  bool peek_end(); // the end of the scope: shows as its closing delimiter, left out outermost
  // Records an alternative checked some other way; `quoted` puts it between backticks.
  void add(Str display, bool quoted = false) {
    VELTO_CHECK(count_ < kMax);
    if (count_ < kMax) alternatives_[count_++] = Alternative{display.data(), uint32_t(display.size()), quoted};
  }
  Fail error() const;

 private:
  struct Alternative { // left unset until added: a lookahead is made at every choice
    const char* text;
    uint32_t len;
    bool quoted;
  };
  static constexpr int kMax = 8; // the grammar offers at most a handful at one place
  const Parser& p_;
  Alternative alternatives_[kMax];
  int count_ = 0;
};

// Drives a loop over items separated by `,`, a trailing comma allowed: call next() before every
// item. From the second call on it reads the comma that ends the previous item, and is false
// when none follows; like Progress it also ends a loop that would not advance.
class Separated {
 public:
  explicit Separated(Parser& p) : p_(p), step_(p) {}
  bool next();
  // The comma the last next() read: it ends the item before the one about to be read.
  const Token* comma() const { return comma_; }

 private:
  Parser& p_;
  Progress step_;
  const Token* comma_ = nullptr;
  bool started_ = false;
};

// The complete-parse check after the outermost step succeeded; empty when nothing is left.
Error complete_parse_error(const Parser& outermost);

// Runs `step` over the scope of `p`, made over `shared`, as one complete parse (rule 5); the
// step's failure comes back as the sink's error value.
template <class F>
auto parse_complete_scope(ParseShared& shared, Parser& p, F& step) {
  auto result = step(p);
  using Value = typename decltype(result)::Value;
  if (!result.ok()) return Outcome<Value>(move(shared.error));
  Error leftover = complete_parse_error(p);
  if (!leftover.empty()) return Outcome<Value>(move(leftover));
  return Outcome<Value>(result.take());
}

// A complete parse over a token run of `tokens` (usually all of them) that ends where the run
// does, with the outermost end-of-input span `end_span`.
template <class F>
auto parse_complete(const TokenView& tokens, Range run, SpanId end_span, F step) {
  ParseShared shared(tokens);
  Parser p(run.begin, run.end, end_span, false, Delim::None, &shared);
  return parse_complete_scope(shared, p, step);
}

// A complete parse over the contents of the delimited group that opens at `open` (an attribute's
// arguments): it ends at the closing delimiter, which is the end-of-input span and what a
// leftover token is told was expected.
template <class F>
auto parse_complete_group(const TokenView& tokens, const Token* open, F step) {
  ParseShared shared(tokens);
  Parser p(open + 1, tokens.partner(*open), open->span_close, true, open->delim(), &shared);
  return parse_complete_scope(shared, p, step);
}

// What a group with this delimiter is called in messages, as in "parentheses".
Str group_display(Delim delim);
// Display text of a delimiter's closing character, as in "`)`".
Str closing_display(Delim delim);

} // namespace velto

#endif
