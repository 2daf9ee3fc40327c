/*
 * Translates between the host bridge's flat token array and the two in-memory forms the syntax
 * code uses. On the way in, from_stream copies entries into Token objects and links group ends by
 * pointer. Buffers built by hand keep index pairs until finish() turns them into the same
 * pointers. On the way out, a TokenStream collects bridge entries that refer to text by offset and
 * to partners by index, so its storage can grow freely until view() exposes it.
 */
#include "syntax/token.h"

namespace velto {

TokenBuffer TokenBuffer::from_stream(const velto_stream& stream) {
  TokenBuffer buf;
  buf.tokens_.clear();
  // The extra default Token is the End entry. Sizing once, before the loop, keeps the partner
  // pointers taken below valid.
  buf.tokens_.resize(stream.len + 1);
  for (size_t i = 0; i < stream.len; ++i) {
    const velto_token& in = stream.tokens[i];
    Token& t = buf.tokens_[i];
    switch (in.kind) {
      case VELTO_IDENT: t.kind = Kind::Ident; break;
      case VELTO_PUNCT: t.kind = Kind::Punct; break;
      case VELTO_LITERAL: t.kind = Kind::Literal; break;
      case VELTO_OPEN: t.kind = Kind::Open; break;
      default: t.kind = Kind::Close; break;
    }
    t.delim = static_cast<Delim>(in.flag & 3);
    t.joint = in.kind == VELTO_PUNCT && in.flag != 0;
    t.ch = in.ch;
    // Widening before the addition keeps a large offset from wrapping in 32 bits. Text out of
    // range is left empty.
    if (in.len != 0 && size_t(in.text) + in.len <= stream.text_len)
      t.text = std::string_view(stream.text + in.text, in.len);
    t.span = in.span;
    t.span_open = in.span_open;
    t.span_close = in.span_close;
    t.tree = in.tree;
    if ((t.kind == Kind::Open || t.kind == Kind::Close) && in.match < stream.len)
      t.partner = buf.tokens_.data() + in.match;
  }
  // A malformed array (never sent by the bridge) is refused whole. Groups must nest: each close
  // pairs, both ways, with the innermost open group and has its delimiter.
  std::vector<size_t>& open = buf.open_stack_;
  // For `( [ ) ]` with matches 2, 3, 0, 1, entry 2 names open 0 while the innermost open is 1, so
  // the buffer becomes invalid.
  for (size_t i = 0; i < stream.len && buf.valid_; ++i) {
    const Token& t = buf.tokens_[i];
    if (t.kind == Kind::Open) {
      open.push_back(i);
    } else if (t.kind == Kind::Close) {
      buf.valid_ = !open.empty() && stream.tokens[i].match == open.back() && stream.tokens[open.back()].match == i &&
                   buf.tokens_[open.back()].delim == t.delim;
      if (buf.valid_) open.pop_back();
    }
  }
  if (!open.empty()) buf.valid_ = false;
  open.clear();
  return buf;
}

void TokenBuffer::push_leaf(const Token& token) {
  if (!building_) {
    tokens_.pop_back(); // the End entry comes back with finish()
    building_ = true;
  }
  tokens_.push_back(token);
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
  // An index is kept because later pushes may reallocate tokens_.
  open_stack_.push_back(tokens_.size() - 1);
}

void TokenBuffer::push_close() {
  if (open_stack_.empty()) {
    valid_ = false; // a close without an open is dropped; finish() reports it
    return;
  }
  size_t o = open_stack_.back();
  open_stack_.pop_back();
  Token t = tokens_[o];
  t.kind = Kind::Close;
  t.tree = kNoTree;
  push_leaf(t);
  pairs_.emplace_back(o, tokens_.size() - 1);
}

bool TokenBuffer::finish() {
  // Must be read before the loop below, which empties the stack and would hide the unclosed
  // groups.
  bool ok = valid_ && open_stack_.empty();
  while (!open_stack_.empty()) push_close(); // keep every Open paired
  if (building_) tokens_.emplace_back();
  building_ = false;
  valid_ = ok;
  // Pointers are taken only now, after the last append that could move the storage.
  for (auto [o, c] : pairs_) {
    tokens_[o].partner = &tokens_[c];
    tokens_[c].partner = &tokens_[o];
  }
  pairs_.clear();
  open_stack_.clear();
  return ok;
}

uint32_t TokenStream::add_text(std::string_view s) {
  if (text_.capacity() < 1024) text_.reserve(1024);
  auto off = static_cast<uint32_t>(text_.size());
  text_.append(s);
  return off;
}

void TokenStream::push_text(uint8_t kind, std::string_view text, SpanId span) {
  velto_token t{};
  t.kind = kind;
  t.text = add_text(text);
  t.len = static_cast<uint32_t>(text.size());
  t.span = span;
  push(t);
}

void TokenStream::ident(std::string_view text, SpanId span) { push_text(VELTO_IDENT, text, span); }

void TokenStream::punct(char32_t ch, bool joint, SpanId span) {
  velto_token t{};
  t.kind = VELTO_PUNCT;
  t.flag = joint ? 1 : 0;
  t.ch = ch;
  t.span = span;
  push(t);
}

void TokenStream::op(std::string_view chars, SpanId span) {
  // `->` becomes a joint `-` followed by a `>` that is not joint.
  for (size_t i = 0; i < chars.size(); ++i) punct(static_cast<unsigned char>(chars[i]), i + 1 < chars.size(), span);
}

void TokenStream::string(std::string_view value, SpanId span) { push_text(VELTO_STRING, value, span); }

void TokenStream::open(Delim delim, SpanId span) {
  velto_token t{};
  t.kind = VELTO_OPEN;
  t.flag = static_cast<uint8_t>(delim);
  t.span = t.span_open = t.span_close = span;
  open_stack_.push_back(tokens_.size());
  push(t);
}

void TokenStream::close() {
  if (open_stack_.empty()) return;
  size_t o = open_stack_.back();
  open_stack_.pop_back();
  velto_token t = tokens_[o];
  t.kind = VELTO_CLOSE;
  t.match = static_cast<uint32_t>(o);
  // The size before the push is the index the Close entry will get: an Open at 4 with two leaves
  // gets match 7, and the Close gets match 4.
  tokens_[o].match = static_cast<uint32_t>(tokens_.size());
  push(t);
}

void TokenStream::reuse(const Token& token) {
  velto_token t{};
  t.kind = VELTO_REUSE;
  t.tree = token.tree;
  t.span = token.span;
  t.span_open = token.span_open;
  t.span_close = token.span_close;
  push(t);
}

void TokenStream::print(Range range) {
  const Token* p = range.begin;
  while (p && p < range.end) {
    if (p->kind == Kind::Open) {
      // When the Close lies inside the run, one reuse entry stands for the whole group and the
      // walk jumps past it. Otherwise the run ends within the group, so only its contents are
      // printed.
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

void TokenStream::append(const TokenStream& other) {
  auto base = static_cast<uint32_t>(text_.size());
  auto tbase = static_cast<uint32_t>(tokens_.size());
  text_.append(other.text_);
  for (velto_token t : other.tokens_) {
    // Offsets and matches are relative to the other stream, so they shift by the sizes held here
    // before appending: with 10 bytes of text already present, offset 3 becomes 13.
    if (t.kind == VELTO_IDENT || t.kind == VELTO_STRING) t.text += base;
    if (t.kind == VELTO_OPEN || t.kind == VELTO_CLOSE) t.match += tbase;
    push(t);
  }
}

SpanId TokenStream::first_span() const { return tokens_.empty() ? kCallSite : tokens_.front().span; }
SpanId TokenStream::last_span() const { return tokens_.empty() ? kCallSite : tokens_.back().span; }

// The result borrows this stream's storage, so a later write to the stream may leave its pointers
// dangling.
velto_stream TokenStream::view() const {
  return velto_stream{tokens_.data(), tokens_.size(), text_.data(), text_.size()};
}

} // namespace velto
