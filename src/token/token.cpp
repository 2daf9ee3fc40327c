#include "token/token.h"

namespace velto {

TokenBuffer TokenBuffer::from_stream(const velto_stream& stream) {
  TokenBuffer buf;
  buf.tokens_.clear();
  if (stream.len >= 0x7fffffffu || !buf.tokens_.reserve(static_cast<uint32_t>(stream.len + 1))) {
    buf.valid_ = false;
    (void)buf.tokens_.push(Token());
    return buf;
  }
  // One pass. A malformed array (never sent by the bridge) is refused whole: groups must nest,
  // each close pairing, both ways, with the innermost open group and having its delimiter.
  static_assert(uint8_t(Kind::Ident) == VELTO_IDENT && uint8_t(Kind::Punct) == VELTO_PUNCT &&
                    uint8_t(Kind::Literal) == VELTO_LITERAL && uint8_t(Kind::Open) == VELTO_OPEN &&
                    uint8_t(Kind::Close) == VELTO_CLOSE,
                "token kinds share the contract's codes");
  Vec<uint32_t>& open = buf.open_stack_;
  const uint32_t len = static_cast<uint32_t>(stream.len);
  Token* out = buf.tokens_.extend(len); // within the reserved storage
  bool ok = true;
  for (uint32_t i = 0; i < len && ok; ++i) {
    const velto_token& in = stream.tokens[i];
    Token& t = out[i];
    t.kind = in.kind <= VELTO_CLOSE ? static_cast<Kind>(in.kind) : Kind::Close;
    t.delim = static_cast<Delim>(in.flag & 3);
    t.joint = in.kind == VELTO_PUNCT && in.flag != 0;
    t.ch = in.ch;
    t.text = in.len != 0 && size_t(in.text) + in.len <= stream.text_len ? Str(stream.text + in.text, in.len) : Str();
    t.span = in.span;
    t.span_open = in.span_open;
    t.span_close = in.span_close;
    t.tree = in.tree;
    t.partner = nullptr;
    if (t.kind == Kind::Open) {
      ok = open.push(i);
    } else if (t.kind == Kind::Close) {
      uint32_t o = open.empty() ? len : open.back();
      if (o == len || in.match != o || stream.tokens[o].match != i || out[o].delim != t.delim) {
        ok = false;
      } else {
        open.pop();
        t.partner = out + o;
        out[o].partner = out + i;
      }
    }
  }
  if (!ok || !open.empty()) {
    buf.tokens_.clear();
    buf.valid_ = false;
  }
  (void)buf.tokens_.push(Token());
  open.clear();
  return buf;
}

void TokenBuffer::push_leaf(const Token& token) {
  if (!building_) {
    tokens_.pop(); // the End entry comes back with finish()
    building_ = true;
  }
  if (!tokens_.push(token)) valid_ = false;
}

void TokenBuffer::push_open(Delim delim, SpanId whole, SpanId open, SpanId close, uint32_t tree) {
  Token t;
  t.kind = Kind::Open;
  t.delim = delim;
  t.span = whole;
  t.span_open = open;
  t.span_close = close;
  t.tree = tree;
  push_leaf(t);
  if (!open_stack_.push(tokens_.size() - 1)) valid_ = false;
}

void TokenBuffer::push_close() {
  if (open_stack_.empty()) {
    valid_ = false; // a close without an open is dropped; finish() reports it
    return;
  }
  uint32_t o = open_stack_.back();
  open_stack_.pop();
  Token t = tokens_[o];
  t.kind = Kind::Close;
  t.tree = kNoTree;
  push_leaf(t);
  if (!pairs_.push(Pair{o, tokens_.size() - 1})) valid_ = false;
}

bool TokenBuffer::finish() {
  bool ok = valid_ && open_stack_.empty();
  while (!open_stack_.empty()) push_close(); // keep every Open paired
  if (building_ && !tokens_.push(Token())) ok = false;
  building_ = false;
  valid_ = ok;
  for (const Pair& p : pairs_) {
    if (p.close >= tokens_.size()) continue;
    tokens_[p.open].partner = &tokens_[p.close];
    tokens_[p.close].partner = &tokens_[p.open];
  }
  pairs_.clear();
  open_stack_.clear();
  return ok;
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
  t.kind = kind;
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
  t.kind = VELTO_OPEN;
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
  t.kind = VELTO_CLOSE;
  t.match = o;
  tokens_[o].match = tokens_.size();
  push(t);
}

void TokenStream::print(Range range) {
  const Token* p = range.begin;
  while (p && p < range.end) {
    if (p->kind == Kind::Open) {
      if (p->partner < range.end) {
        reuse(*p);
        p = p->partner + 1;
      } else {
        ++p; // a group without delimiters that the run enters
      }
    } else if (p->kind == Kind::Close || p->kind == Kind::End) {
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
  uint32_t first = tokens_.size();
  while (tokens_.capacity() - first < run.count)
    if (!grow()) return;
  (void)tokens_.append(run.tokens, run.count); // within the capacity made above
  velto_token* t = tokens_.data() + first;
  if (run_base_ != 0 || span != kCallSite) {
    for (uint32_t i = 0; i < run.count; ++i) {
      if (t[i].kind == VELTO_IDENT) t[i].text += run_base_;
      t[i].span = t[i].span_open = t[i].span_close = span; // the tables carry the call site
    }
  }
  for (uint32_t g = 0; g < run.group_count; ++g) {
    uint32_t i = first + run.groups[g];
    velto_token& e = tokens_[i];
    if (e.match != kRunUnpaired) {
      e.match += first;
    } else if (e.kind == VELTO_OPEN) {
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

void TokenStream::reset() {
  tokens_.clear();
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
static_assert(__builtin_offsetof(velto_token, kind) == 0 && __builtin_offsetof(velto_token, flag) == 1 &&
                  __builtin_offsetof(velto_token, ch) == 4 && __builtin_offsetof(velto_token, text) == 8 &&
                  __builtin_offsetof(velto_token, len) == 12 && __builtin_offsetof(velto_token, span) == 16 &&
                  __builtin_offsetof(velto_token, span_open) == 20 &&
                  __builtin_offsetof(velto_token, span_close) == 24 && __builtin_offsetof(velto_token, tree) == 28 &&
                  __builtin_offsetof(velto_token, match) == 32,
              "velto_token layout");
static_assert(sizeof(velto_stream) == 4 * sizeof(void*), "velto_stream layout");
static_assert(Delim::Paren == Delim(VELTO_PAREN) && Delim::None == Delim(VELTO_NONE), "delimiter codes");

} // namespace velto
