#include "token/token.h"

namespace velto {

namespace {

// Where an empty view points, so that a cursor is never null (a parse loop tells "not moved yet"
// from null).
constexpr velto_token kNoTokens[1] = {};

bool run_is_punct(const velto_token& t, char c) { return t.code == VELTO_PUNCT && t.ch == static_cast<uint32_t>(c); }

// The words after which generated code starts a path: every other identifier before `::` is a
// segment of the path that `::` continues (`Self :: velto` names an item of `Self`).
bool run_path_keyword(Str word) {
  const char* const words[] = {"as",  "const", "dyn", "else",   "for",    "if",   "impl",   "in",  "let",   "match",
                               "mut", "pub",   "ref", "return", "static", "type", "unsafe", "use", "where", "move"};
  for (const char* w : words)
    if (word == Str(w)) return true;
  return false;
}

// Whether the run's entries from `i` are `:: velto` at the start of a path: the run's first
// entries, or after anything but an identifier that is a path segment or a `>` that closes
// generic arguments (the `>` of `->` and `=>` does not).
bool run_starts_crate_path(const RunView& run, uint32_t i) {
  if (i + 2 >= run.count) return false;
  const velto_token* t = run.tokens + i;
  if (!run_is_punct(t[0], ':') || t[0].flag == 0 || !run_is_punct(t[1], ':') || t[2].code != VELTO_IDENT) return false;
  if (Str(run.text.data() + t[2].text, t[2].len) != Str("velto")) return false;
  if (i == 0) return true;
  const velto_token& prev = t[-1];
  if (prev.code == VELTO_IDENT) return run_path_keyword(Str(run.text.data() + prev.text, prev.len));
  if (run_is_punct(prev, '>')) return i >= 2 && t[-2].code == VELTO_PUNCT && t[-2].flag != 0;
  return true;
}

} // namespace

bool TokenView::read(const velto_stream& stream, TokenView* view) {
  *view = TokenView();
  if (stream.len >= 0x7fffffffu || (stream.len != 0 && !stream.tokens) || (stream.text_len != 0 && !stream.text))
    return false;
  // One pass over the bridge's own struct: the parser reads the entries through Token later.
  // The groups open at an entry sit in a fixed array; deeper nesting spills onto the heap rather
  // than the C stack.
  constexpr uint32_t kFixed = 32;
  uint32_t fixed[kFixed];
  Vec<uint32_t> deeper;
  uint32_t depth = 0;
  const velto_token* in = stream.tokens;
  const uint32_t len = static_cast<uint32_t>(stream.len);
  const size_t text_len = stream.text_len;
  for (const velto_token* t = in; t != in + len; ++t) {
    if (size_t(t->text) + t->len > text_len) return false;
    if (t->code < VELTO_OPEN) continue; // the leaves' codes come first
    uint32_t i = static_cast<uint32_t>(t - in);
    if (t->code == VELTO_OPEN) {
      if (depth < kFixed)
        fixed[depth] = i;
      else if (!deeper.push(i))
        return false;
      ++depth;
      continue;
    }
    if (t->code != VELTO_CLOSE || depth == 0) return false;
    --depth;
    uint32_t o = depth < kFixed ? fixed[depth] : deeper.back();
    if (depth >= kFixed) deeper.pop();
    if (t->match != o || in[o].match != i || ((in[o].flag ^ t->flag) & 3) != 0) return false;
  }
  if (depth != 0) return false;
  view->tokens_ = reinterpret_cast<const Token*>(len != 0 ? in : kNoTokens);
  view->text_ = stream.text;
  view->size_ = len;
  return true;
}

bool TokenView::is_ident(const Token& t, Str word) const {
  if (t.code != VELTO_IDENT || t.len != word.size()) return false;
  const char* s = text_ + t.text;
  return t.len == 0 || (s[0] == word[0] && memcmp(s, word.data(), t.len) == 0);
}

TokenStream::TokenStream(TokenStream&& o) = default;
TokenStream& TokenStream::operator=(TokenStream&& o) = default;
TokenStream::~TokenStream() = default;

void TokenStream::punct(char32_t ch, bool joint, SpanId span) {
  velto_token t{};
  t.code = VELTO_PUNCT;
  t.flag = joint ? 1 : 0;
  t.ch = ch;
  t.span = span;
  push(t);
}

void TokenStream::reuse(const Token& token) {
  velto_token t{};
  t.code = VELTO_REUSE;
  t.tree = token.tree;
  t.span = token.span;
  t.span_open = token.span_open;
  t.span_close = token.span_close;
  push(t);
}

bool TokenStream::grow() {
  uint32_t want = tokens_.capacity() < 512 ? 512 : tokens_.capacity() * 2;
  if (!tokens_.reserve(want) || (text_.capacity() < 2048 && !text_.reserve(2048))) {
    failed_ = true;
    return false;
  }
  return true;
}

void TokenStream::push_text(uint8_t kind, Str text, SpanId span) {
  velto_token t{};
  t.code = kind;
  t.text = text_.size();
  t.len = static_cast<uint32_t>(text.size());
  t.span = span;
  if (!text_.append(text)) failed_ = true;
  push(t);
}

void TokenStream::op(Str chars, SpanId span) {
  for (size_t i = 0; i < chars.size(); ++i) punct(static_cast<unsigned char>(chars[i]), i + 1 < chars.size(), span);
}

void TokenStream::open(Delim delim, SpanId span) {
  velto_token t{};
  t.code = VELTO_OPEN;
  t.flag = static_cast<uint8_t>(delim);
  t.span = t.span_open = t.span_close = span;
  if (!open_stack_.push(tokens_.size())) failed_ = true;
  push(t);
}

void TokenStream::close() {
  if (open_stack_.empty()) return;
  uint32_t o = open_stack_.back();
  open_stack_.pop();
  if (o >= tokens_.size()) return;
  velto_token t = tokens_[o];
  t.code = VELTO_CLOSE;
  t.match = o;
  tokens_[o].match = tokens_.size();
  push(t);
}

void TokenStream::print(const TokenView& in, Range range) {
  const Token* p = range.begin;
  while (p && p < range.end) {
    if (p->kind() == Kind::Open) {
      const Token* close = in.partner(*p);
      if (close < range.end) {
        reuse(*p);
        p = close + 1;
      } else {
        ++p; // a group without delimiters that the run enters
      }
    } else if (p->kind() == Kind::Close) {
      ++p; // leaving such a group
    } else {
      reuse(*p);
      ++p;
    }
  }
}

void TokenStream::run(RunView run, SpanId span) {
  if (run_text_ != run.text.data()) {
    // The first run copies the shared text in; its identifiers point into it from then on.
    run_base_ = text_.size();
    if (!text_.append(run.text)) {
      failed_ = true;
      return;
    }
    run_text_ = run.text.data();
  }
  if (!crate_path_.empty()) {
    run_with_crate_path(run, span);
    return;
  }
  uint32_t first = tokens_.size();
  while (tokens_.capacity() - first < run.count)
    if (!grow()) return;
  (void)tokens_.append(run.tokens, run.count); // within the capacity made above
  velto_token* t = tokens_.data() + first;
  if (run_base_ != 0 || span != kCallSite) {
    for (uint32_t i = 0; i < run.count; ++i) {
      if (t[i].code == VELTO_IDENT) t[i].text += run_base_;
      t[i].span = t[i].span_open = t[i].span_close = span; // the tables carry the call site
    }
  }
  for (uint32_t g = 0; g < run.group_count; ++g) {
    uint32_t i = first + run.groups[g];
    velto_token& e = tokens_[i];
    if (e.match != kRunUnpaired) {
      e.match += first;
    } else if (e.code == VELTO_OPEN) {
      if (!open_stack_.push(i)) failed_ = true;
    } else if (!open_stack_.empty()) {
      // As close() writes it: the open entry's delimiter and spans.
      uint32_t o = open_stack_.back();
      open_stack_.pop();
      velto_token& open = tokens_[o];
      e.flag = open.flag;
      e.span = open.span;
      e.span_open = open.span_open;
      e.span_close = open.span_close;
      e.match = o;
      open.match = i;
    }
  }
}

void TokenStream::run_with_crate_path(RunView run, SpanId span) {
  for (uint32_t i = 0; i < run.count; ++i) {
    if (run_starts_crate_path(run, i)) {
      append_crate_path();
      i += 2; // the `::` and `velto` replaced
      continue;
    }
    velto_token t = run.tokens[i];
    t.span = t.span_open = t.span_close = span;
    if (t.code == VELTO_IDENT) {
      t.text += run_base_;
    } else if (t.code == VELTO_OPEN) {
      t.match = kRunUnpaired;
      if (!open_stack_.push(tokens_.size())) failed_ = true;
    } else if (t.code == VELTO_CLOSE && !open_stack_.empty() && open_stack_.back() < tokens_.size()) {
      // As close() writes it; a pair within the run meets here as well as one across runs.
      uint32_t o = open_stack_.back();
      open_stack_.pop();
      velto_token& open = tokens_[o];
      t.flag = open.flag;
      t.span = open.span;
      t.span_open = open.span_open;
      t.span_close = open.span_close;
      t.match = o;
      open.match = tokens_.size();
    }
    push(t);
  }
}

void TokenStream::append_crate_path() {
  for (const velto_token& c : crate_path_) {
    if (c.code == VELTO_IDENT) {
      velto_token t = c;
      t.text = text_.size();
      if (!text_.append(Str(crate_text_.data() + c.text, c.len))) failed_ = true;
      push(t);
    } else if (c.code == VELTO_PUNCT || c.code == VELTO_REUSE) {
      push(c);
    }
  }
}

void TokenStream::set_crate_path(const TokenStream& path) {
  crate_path_.clear();
  crate_text_.clear();
  if (path.failed()) failed_ = true;
  for (const velto_token& t : path.tokens_) {
    // Leaves only; an identifier's text is kept beside it.
    velto_token c = t;
    if (t.code == VELTO_IDENT) {
      c.text = crate_text_.size();
      if (size_t(t.text) + t.len > path.text_.size() || !crate_text_.append(Str(path.text_.data() + t.text, t.len))) {
        failed_ = true;
        continue;
      }
    } else if (t.code != VELTO_PUNCT && t.code != VELTO_REUSE) {
      continue;
    }
    if (!crate_path_.push(c)) failed_ = true;
  }
}

void TokenStream::reset() {
  tokens_.clear();
  crate_path_.clear();
  crate_text_.clear();
  text_.clear();
  open_stack_.clear();
  run_text_ = nullptr;
  run_base_ = 0;
  failed_ = false;
}

bool TokenStream::reserve(uint32_t tokens, uint32_t text) {
  return tokens_.reserve(tokens) && text_.reserve(text) && open_stack_.reserve(4);
}

// The entries cross the boundary as they are: the bridge reads the same layout.
static_assert(sizeof(velto_token) == 36, "velto_token layout");
static_assert(__builtin_offsetof(velto_token, code) == 0 && __builtin_offsetof(velto_token, flag) == 1 &&
                  __builtin_offsetof(velto_token, ch) == 4 && __builtin_offsetof(velto_token, text) == 8 &&
                  __builtin_offsetof(velto_token, len) == 12 && __builtin_offsetof(velto_token, span) == 16 &&
                  __builtin_offsetof(velto_token, span_open) == 20 &&
                  __builtin_offsetof(velto_token, span_close) == 24 && __builtin_offsetof(velto_token, tree) == 28 &&
                  __builtin_offsetof(velto_token, match) == 32,
              "velto_token layout");
static_assert(sizeof(velto_stream) == 4 * sizeof(void*), "velto_stream layout");
static_assert(Delim::Paren == Delim(VELTO_PAREN) && Delim::None == Delim(VELTO_NONE), "delimiter codes");

} // namespace velto
