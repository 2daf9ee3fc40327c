/*
 * Walks a flat array of token entries, where Open and Close entries bracket each group, and offers
 * peek, eat and parse steps over one scope of it. A step that consumes sets p_ and then runs
 * normalize(), which refreshes next_, so single-token peeks need just that cached pointer. A
 * failing parse step stores its Error in the ParseShared and returns a bare Fail. A nested group
 * gets its own Parser over the same array and shared state; its leftovers are recorded when the
 * ParsedGroup is destroyed, and complete_parse_error() reads them after the outermost step has
 * succeeded.
 */
#include "syntax/parser.h"
#include "diag/messages.h"

namespace velto {

namespace {

// Enters groups without delimiters until a real token (or the end) stands at p. The scope end
// is compared first: the outermost one lies past the array.
const Token* skip_none(const Token* p, const Token* scope) {
  // Leaving and entering alternate until neither applies, so empty and nested invisible groups
  // vanish: for Open(None) Open(None) Close Close `x` it steps in twice, passes both closes and
  // returns `x`.
  for (;;) {
    while (p != scope && p->kind() == Kind::Close) ++p; // leave finished invisible groups
    if (p != scope && p->is_open(Delim::None)) {
      ++p;
      continue;
    }
    return p;
  }
}

} // namespace

// The match is case-sensitive, hence separate runs for `S` and `s`. The longest words have eight
// letters, so a longer one would also need a larger size limit.
bool is_keyword(Str text) {
  // Called on every identifier peek: the words are grouped by first letter, each group a run of
  // length-prefixed words (octal lengths).
  if (text.empty() || text.size() > 8) return false;
  const char* words;
  switch (text[0]) {
    case '_': words = "\1_"; break;
    case 'a': words = "\10abstract\2as\5async\5await"; break;
    case 'b': words = "\6become\3box\5break"; break;
    case 'c': words = "\5const\10continue\5crate"; break;
    case 'd': words = "\2do\3dyn"; break;
    case 'e': words = "\4else\4enum\6extern"; break;
    case 'f': words = "\5false\5final\2fn\3for"; break;
    case 'i': words = "\2if\4impl\2in"; break;
    case 'l': words = "\3let\4loop"; break;
    case 'm': words = "\5macro\5match\3mod\4move\3mut"; break;
    case 'o': words = "\10override"; break;
    case 'p': words = "\4priv\3pub"; break;
    case 'r': words = "\3ref\6return"; break;
    case 'S': words = "\4Self"; break;
    case 's': words = "\4self\6static\6struct\5super"; break;
    case 't': words = "\5trait\4true\3try\4type\6typeof"; break;
    case 'u': words = "\6unsafe\7unsized\3use"; break;
    case 'v': words = "\7virtual"; break;
    case 'w': words = "\5where\5while"; break;
    case 'y': words = "\5yield"; break;
    default: return false;
  }
  // Each step skips the length byte and its word, and the literal's terminating zero ends the run.
  // For `c` the offsets are 0 (const), 6 (continue, \10 being 8), 15 (crate) and 21, the zero.
  for (const char* w = words; *w; w += 1 + *w)
    if (size_t(*w) == text.size() && memcmp(w + 1, text.data(), text.size()) == 0) return true;
  return false;
}

Str group_display(Delim delim) {
  switch (delim) {
    case Delim::Paren: return msg::kParentheses;
    case Delim::Brace: return msg::kCurlyBraces;
    case Delim::Bracket: return msg::kSquareBrackets;
    case Delim::None: break;
  }
  return msg::kInvisibleGroup;
}

Str closing_display(Delim delim) {
  switch (delim) {
    case Delim::Paren: return msg::kCloseParen;
    case Delim::Brace: return msg::kCloseBrace;
    case Delim::Bracket: return msg::kCloseBracket;
    case Delim::None: break;
  }
  // The callers here test for Delim::None first, so this empty text does not end up in a message.
  return "";
}

Parser::Parser(const Token* begin, const Token* scope_end, SpanId end_span, bool delimited, Delim delim,
               ParseShared* shared)
    : p_(begin), scope_(scope_end), end_span_(end_span), delimited_(delimited), delim_(delim), shared_(shared) {
  normalize();
}

// Keeps two positions: p_ may rest on the Open of an invisible group, so that the group can still
// be taken whole, while next_ is the first real token inside or after it. With an empty invisible
// group last in the scope, next_ is null although p_ has not reached scope_.
void Parser::normalize() {
  while (p_ != scope_ && p_->kind() == Kind::Close) ++p_;
  // Usually the cursor itself; a group without delimiters is looked into.
  if (p_ != scope_ && (p_->is_leaf() || (p_->kind() == Kind::Open && p_->delim() != Delim::None))) {
    next_ = p_;
    return;
  }
  const Token* t = skip_none(p_, scope_);
  next_ = t == scope_ ? nullptr : t;
}

const Token* Parser::peek_token2() const {
  const Token* t = next_;
  if (!t) return nullptr;
  // When the next token opens a group, tree_end() jumps past its Close, so the second token is the
  // one after the group and not its first content.
  t = skip_none(tokens().tree_end(*t), scope_);
  return t == scope_ ? nullptr : t;
}

bool Parser::peek_keyword(Str kw) const {
  const Token* t = next_;
  // The stored length is compared before the text is fetched. The keyword must not be empty,
  // because its first character is read.
  if (!t || t->kind() != Kind::Ident || t->len != kw.size()) return false;
  Str text = shared_->tokens.text(*t);
  return text[0] == kw[0] && memcmp(text.data(), kw.data(), kw.size()) == 0;
}

bool Parser::peek_ident() const {
  const Token* t = next_;
  return t && t->kind() == Kind::Ident && !is_keyword(text(*t));
}

bool Parser::peek_ident_any() const {
  const Token* t = next_;
  return t && t->kind() == Kind::Ident;
}

// Matches a prefix of what is written: "=" also matches the start of `==`, so callers that care
// must rule out the longer operators themselves. The operator must not be empty.
bool Parser::peek_punct(Str op) const {
  const Token* t = next_;
  if (!t || !t->is_punct(static_cast<unsigned char>(op[0]))) return false; // most peeks end here
  for (size_t i = 1; i < op.size(); ++i) {
    if (!t->joint()) return false;
    ++t;
    if (t >= scope_ || !t->is_punct(static_cast<unsigned char>(op[i]))) return false;
  }
  return true;
}

// On `=>` this is true and peek_lone_eq() false; on `= =` both are true, because the first
// character is not joint and "==" fails.
bool Parser::peek_eq() const { return peek_punct("=") && !peek_punct("=="); }

bool Parser::peek_lone_eq() const { return peek_eq() && !peek_punct("=>"); }

bool Parser::peek_lifetime() const {
  const Token* t = next_;
  return t && t->is_punct('\'') && t->joint() && t + 1 < scope_ && t[1].kind() == Kind::Ident;
}

bool Parser::peek_literal() const {
  const Token* t = next_;
  return t && t->kind() == Kind::Literal;
}

bool Parser::peek_group(Delim delim) const {
  // Has to test p_, since next_ has already been moved inside or beyond such a group.
  if (delim == Delim::None) return p_ != scope_ && p_->is_open(Delim::None);
  const Token* t = next_;
  return t && t->is_open(delim);
}

SpanId Parser::span_here() const {
  const Token* t = next_;
  if (!t) return end_span_;
  return t->kind() == Kind::Open ? t->span_open : t->span;
}

Fail Parser::out_of_memory() const { return fail(Error::out_of_memory()); }

Fail Parser::fail(Error&& error) const {
  shared_->error = move(error);
  return Fail{};
}

Fail Parser::error_here(Str message) const { return fail(Error::at(span_here(), message)); }

Fail Parser::error_expected(Str what) const {
  return fail(Error::at(span_here(), peek_token() ? msg::kExpected : msg::kEndExpected, what));
}

Fail Parser::error_expected_punct(Str op) const { return fail(Error::at(span_here(), msg::kExpectedQuoted, op, "`")); }

namespace {
// Rule 2 for a keyword: "expected `kw`", prefixed at the end of the scope.
Fail expected_keyword(const Parser& p, Str kw) {
  return p.fail(Error::at(p.span_here(), p.peek_token() ? msg::kExpectedQuoted : msg::kEndExpectedQuoted, kw, "`"));
}
} // namespace

// The eat forms repeat their peek's test instead of calling it: most calls find no match, and
// then cost what the peek costs.
bool Parser::eat_keyword(Str kw) {
  const Token* t = next_;
  if (!t || t->kind() != Kind::Ident || t->len != kw.size()) return false;
  Str text = shared_->tokens.text(*t);
  if (text[0] != kw[0] || memcmp(text.data(), kw.data(), kw.size()) != 0) return false;
  step_over(1);
  return true;
}

bool Parser::eat_punct(Str op) {
  const Token* t = next_;
  if (!t || !t->is_punct(static_cast<unsigned char>(op[0]))) return false;
  for (size_t i = 1; i < op.size(); ++i) {
    // The order matters: the joint flag of the previous character, then the scope bound, then the
    // entry itself, which may be read only inside the scope. Nothing has moved yet, so a partial
    // match consumes nothing.
    if (!t[i - 1].joint() || t + i >= scope_ || !t[i].is_punct(static_cast<unsigned char>(op[i]))) return false;
  }
  // Each punctuation character is an entry of its own, so the operator's length is also the number
  // of entries to pass.
  step_over(static_cast<uint32_t>(op.size()));
  return true;
}

bool Parser::eat_lifetime() {
  const Token* t = next_;
  if (!t || !t->is_punct('\'') || !t->joint() || t + 1 >= scope_ || t[1].kind() != Kind::Ident) return false;
  step_over(2);
  return true;
}

bool Parser::eat_literal() {
  const Token* t = next_;
  if (!t || t->kind() != Kind::Literal) return false;
  step_over(1);
  return true;
}

void Parser::bump() {
  // Nothing or a group peeked is a caller's bug: stay, and let the progress rule end the loop.
  VELTO_CHECK(next_ && next_->kind() != Kind::Open);
  if (!next_ || next_->kind() == Kind::Open) return;
  p_ = next_ + 1;
  normalize();
}

// Counts from next_ and not from p_, because the matched token may lie inside an invisible group
// that p_ still stands in front of. The cursor then continues inside that group, and normalize()
// passes its Close once the contents are used up.
void Parser::step_over(uint32_t entries) {
  p_ = next_ + entries;
  normalize();
}

Result<const Token*> Parser::parse_keyword(Str kw) {
  if (!peek_keyword(kw)) return expected_keyword(*this, kw);
  const Token* t = next_;
  p_ = t + 1;
  normalize();
  return t;
}

Result<const Token*> Parser::parse_ident() {
  const Token* t = next_;
  // Tested before the general failure so that a keyword gets the message naming it; in both cases
  // the cursor stays put.
  if (t && t->kind() == Kind::Ident && is_keyword(text(*t)))
    return fail(Error::at(t->span, msg::kFoundKeyword, text(*t), "`"));
  if (!t || t->kind() != Kind::Ident) return error_expected(msg::kIdentifier);
  p_ = t + 1;
  normalize();
  return t;
}

Result<const Token*> Parser::parse_ident_any() {
  const Token* t = next_;
  if (!t || t->kind() != Kind::Ident) return error_expected(msg::kIdentifier);
  p_ = t + 1;
  normalize();
  return t;
}

Result<const Token*> Parser::parse_punct(Str op) {
  if (!peek_punct(op)) return error_expected_punct(op);
  const Token* t = next_;
  p_ = t + op.size();
  normalize();
  return t;
}

Result<const Token*> Parser::parse_lifetime() {
  if (!peek_lifetime()) return error_expected(msg::kLifetime);
  const Token* t = next_;
  p_ = t + 2;
  normalize();
  return t;
}

Result<const Token*> Parser::parse_literal() {
  if (!peek_literal()) return error_expected(msg::kLiteral);
  const Token* t = next_;
  p_ = t + 1;
  normalize();
  return t;
}

Result<const Token*> Parser::parse_tree() {
  // Compares p_ and not next_: an empty invisible group is still a tree to take, even though
  // at_end() is already true.
  if (p_ == scope_) return fail(Error::at(end_span_, msg::kEndExpectedTree));
  const Token* t = p_;
  p_ = tokens().tree_end(*t);
  normalize();
  return t;
}

Result<ParsedGroup> Parser::parse_group(Delim delim) {
  const Token* t = delim == Delim::None ? (p_ == scope_ ? nullptr : p_) : peek_token();
  if (!t || !t->is_open(delim)) {
    return error_expected(group_display(delim));
  }
  // This parser moves past the whole group at once, before its contents are read. What the caller
  // reads from it next is what follows the group, whatever happens inside.
  const Token* close = tokens().partner(*t);
  p_ = close + 1;
  normalize();
  // The content's scope ends at the Close entry, and its end-of-input span is the closing
  // delimiter's, so an error for missing input inside the group points there.
  return ParsedGroup(t, Parser(t + 1, close, t->span_close, delim != Delim::None, delim, shared_));
}

Result<const Token*> Parser::skip_group(Delim delim) {
  VELTO_TRY_LET(group, parse_group(delim));
  // Without this the group's destructor would record its first content token as a leftover, and
  // the complete parse would fail on it.
  group.content.keep_whole();
  return group.open;
}

const Token* Parser::first_remaining(bool* in_none) const {
  const Token* t = skip_none(p_, scope_);
  if (t == scope_) return nullptr;
  if (in_none) {
    // The cursor may already stand inside a group without delimiters, so look for a close
    // between the token and the scope end that encloses it.
    *in_none = false;
    // Walks the sibling trees after t. In an invisible group holding `x y` followed by `z`,
    // starting at `x` meets the group's Close before the scope end and gives true; starting at `z`
    // reaches the scope end and gives false.
    for (const Token* q = t; q != scope_; q = tokens().tree_end(*q)) {
      if (q->kind() == Kind::Close) {
        *in_none = true;
        break;
      }
    }
  }
  return t;
}

void Parser::record_leftover() const {
  // Set even when nothing is left over, so the destructor of the group does not record a second
  // time.
  finished_ = true;
  bool in_none = false;
  const Token* t = first_remaining(&in_none);
  // The input is one array: an earlier address is an earlier token.
  if (!t || (shared_->unexpected && shared_->unexpected <= t)) return;
  shared_->unexpected = t;
  // Inside an invisible group the enclosing closing delimiter could not come next, so the message
  // then leaves it out.
  shared_->unexpected_delimited = delimited_ && !in_none;
  shared_->unexpected_delim = delim_;
}

void Parser::record_stall() const {
  if (shared_->stalled_at_end) return;
  const Token* t = next_;
  if (!t) {
    // A stall at the end counts only while no token is recorded. A token recorded later by a group
    // still takes precedence in complete_parse_error().
    if (!shared_->unexpected) shared_->stalled_at_end = true;
    return;
  }
  if (shared_->unexpected && shared_->unexpected <= t) return;
  shared_->unexpected = t;
  shared_->unexpected_delimited = false;
}

Error complete_parse_error(const Parser& outermost) {
  const ParseShared& s = *outermost.shared();
  if (s.unexpected) {
    if (s.unexpected_delimited && s.unexpected_delim != Delim::None)
      return Error::at(s.unexpected->span, msg::kUnexpectedTokenExpected, closing_display(s.unexpected_delim));
    return Error::at(s.unexpected->span, msg::kUnexpectedToken);
  }
  if (s.stalled_at_end) return Error::at(outermost.end_span(), msg::kUnexpectedEnd);
  // No ParsedGroup owns the outermost scope, so its remaining tokens were not recorded on
  // destruction and are looked up here.
  if (const Token* t = outermost.first_remaining(nullptr)) return Error::at(t->span, msg::kUnexpectedToken);
  return Error();
}

// The depth is raised even when the step is refused, which lets the destructor lower it
// unconditionally. Depth 256 is accepted and 257 is too deep. The span is taken on entry, before
// the step consumes anything.
Parser::Nest::Nest(const Parser& p)
    : shared_(p.shared_), span_(p.span_here()), too_deep_(++p.shared_->depth > kMaxDepth) {}

Parser::Nest::~Nest() { --shared_->depth; }

Fail Parser::Nest::error() const {
  shared_->error = Error::at(span_, msg::kTooDeep);
  return Fail{};
}

ParsedGroup::~ParsedGroup() {
  // A default-constructed group has no open entry and no shared state to record into, and a
  // moved-from one is marked finished, so neither records anything.
  if (open && !content.finished()) content.record_leftover();
}

// Out of line: every list of the grammar calls it, and each unit would compile its own copy.
bool Separated::next() {
  // For `a, b,` the first call reads nothing, the second takes the comma after `a`, and the third
  // takes the trailing comma and can still return true with no item left. Loops that allow a
  // trailing comma therefore also test for the end of the list.
  comma_ = nullptr;
  if (started_) {
    if (!p_.peek_punct(",")) return false; // the common end of a list: one peek
    comma_ = p_.peek_token();
    p_.bump();
  }
  started_ = true;
  return step_.next();
}

// A miss is remembered for error(), a hit is not. The alternative keeps a pointer to the text
// without copying it, so the text must outlive this Lookahead.
bool Lookahead::peek_keyword(Str kw) {
  if (p_.peek_keyword(kw)) return true;
  add(kw, true);
  return false;
}

bool Lookahead::peek_punct(Str op) {
  if (p_.peek_punct(op)) return true;
  add(op, true);
  return false;
}

bool Lookahead::peek_ident() {
  if (p_.peek_ident()) return true;
  add(msg::kIdentifier);
  return false;
}

bool Lookahead::peek_lifetime() {
  if (p_.peek_lifetime()) return true;
  add(msg::kLifetime);
  return false;
}

bool Lookahead::peek_literal() {
  if (p_.peek_literal()) return true;
  add(msg::kLiteral);
  return false;
}

bool Lookahead::peek_group(Delim delim) {
  if (p_.peek_group(delim)) return true;
  add(group_display(delim));
  return false;
}

bool Lookahead::peek_end() {
  if (p_.at_end()) return true;
  // The outermost scope has no closing delimiter to show, so nothing is added there and error()
  // may find no alternatives.
  if (p_.delimited() && p_.delim() != Delim::None) add(closing_display(p_.delim()));
  return false;
}

Fail Lookahead::error() const {
  const Token* t = p_.peek_token();
  if (count_ == 0) {
    if (!t) return p_.fail(Error::at(p_.end_span(), msg::kUnexpectedEnd));
    return p_.fail(Error::at(t->span, msg::kUnexpectedToken));
  }
  Text what;
  // One alternative stands alone, two are joined by kOr, and three or more get the kOneOf prefix
  // and separators. The flag ok carries a failed append through the rest, so later appends are
  // skipped and out_of_memory() is reported instead of a cut-off list.
  bool ok = count_ <= 2 || what.append(msg::kOneOf);
  for (int i = 0; i < count_; ++i) {
    if (i) ok = ok && what.append(count_ == 2 ? msg::kOr : msg::kListSeparator);
    if (alternatives_[i].quoted) ok = ok && what.push('`');
    ok = ok && what.append(Str(alternatives_[i].text, alternatives_[i].len));
    if (alternatives_[i].quoted) ok = ok && what.push('`');
  }
  if (!ok) return p_.out_of_memory();
  return p_.error_expected(what);
}

} // namespace velto
