#include "harness.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "support/flat.h"
#include "support/source.h"

namespace velto::fuzz {
namespace {

constexpr uint8_t kSplit = 0xFF;
constexpr uint32_t kArgsTrees = 1u << 20; // keeps argument trees apart from item trees

// Texts the decoder's identifiers and literals take: words the grammar looks for, and a few odd
// ones the bridge would never send.
constexpr const char* kWords[] = {
    "struct",
    "enum",
    "union",
    "pub",
    "crate",
    "in",
    "self",
    "super",
    "Self",
    "fn",
    "const",
    "async",
    "unsafe",
    "extern",
    "where",
    "for",
    "impl",
    "dyn",
    "mut",
    "as",
    "move",
    "static",
    "type",
    "repr",
    "transparent",
    "C",
    "packed",
    "align",
    "trivial",
    "PhantomData",
    "PhantomPinned",
    "core",
    "marker",
    "velto",
    "u8",
    "str",
    "T",
    "U",
    "a",
    "_",
    "r#type",
    "doc",
    "cfg",
    "Fn",
    "FnMut",
    "Sized",
    "from",
    "inline",
    "r#",
    "",
    "1a",
    "é",
};
constexpr const char* kLiterals[] = {"1", "\"C\"", "'x'", "1u8", "0x10", "b\"x\"", "1.0", "r#\"s\"#", "\"\"", "-1"};
constexpr char kPuncts[] = "=<>!~+-*/%^&|@.,;:#$?'";

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  bool done() const { return p_ == end_; }
  uint8_t byte() { return p_ == end_ ? 0 : *p_++; }
  uint32_t wide(int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | byte();
    return v;
  }
  uint8_t peek() const { return p_ == end_ ? 0 : *p_; }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

struct Pool {
  std::string text;
  std::vector<std::pair<uint32_t, uint32_t>> words, literals; // offset, length
};

Pool make_pool(const uint8_t* data, size_t size) {
  Pool pool;
  auto add = [&](const char* s) {
    std::string_view v(s);
    auto at = static_cast<uint32_t>(pool.text.size());
    pool.text.append(v);
    return std::pair<uint32_t, uint32_t>{at, static_cast<uint32_t>(v.size())};
  };
  for (const char* w : kWords) pool.words.push_back(add(w));
  for (const char* l : kLiterals) pool.literals.push_back(add(l));
  // The input's own bytes, for the raw and odd-text entries to point into.
  pool.text.append(reinterpret_cast<const char*>(data), size);
  return pool;
}

// One stream of entries. Well-formed by default (sequential spans and trees, groups closed in
// order); the odd operations break it in the ways the array format allows.
class Builder {
 public:
  explicit Builder(uint32_t tree_base) : tree_(tree_base) {}

  void leaf(uint8_t kind, uint32_t text, uint32_t len, uint32_t ch, uint8_t flag) {
    velto_token t{};
    t.code = kind;
    t.flag = flag;
    t.ch = ch;
    t.text = text;
    t.len = len;
    t.span = t.span_open = t.span_close = ++span_;
    t.tree = tree_++;
    tokens.push_back(t);
  }
  void open(uint8_t delim) {
    leaf(VELTO_OPEN, 0, 0, 0, delim);
    tokens.back().span_open = ++span_;
    tokens.back().span_close = ++span_;
    stack_.push_back(tokens.size() - 1);
  }
  void close() {
    if (stack_.empty()) return;
    size_t o = stack_.back();
    stack_.pop_back();
    velto::test::append_close(tokens, o);
    pairs_.push_back({o, tokens.size() - 1});
  }
  // Relinks the closes of two finished groups, each pair still mutual: groups that interleave,
  // or that point backwards.
  void swap_pairs(uint8_t a, uint8_t b) { swaps_.push_back({a, b}); }

  void finish() {
    while (!stack_.empty()) close();
    for (auto [a, b] : swaps_) {
      if (pairs_.size() < 2) break;
      auto& p = pairs_[a % pairs_.size()];
      auto& q = pairs_[b % pairs_.size()];
      std::swap(p.second, q.second);
      tokens[p.first].match = static_cast<uint32_t>(p.second);
      tokens[p.second].match = static_cast<uint32_t>(p.first);
      tokens[q.first].match = static_cast<uint32_t>(q.second);
      tokens[q.second].match = static_cast<uint32_t>(q.first);
    }
  }

  std::vector<velto_token> tokens;

 private:
  uint32_t span_ = 0;
  uint32_t tree_;
  std::vector<size_t> stack_;
  std::vector<std::pair<size_t, size_t>> pairs_;
  std::vector<std::pair<uint8_t, uint8_t>> swaps_;
};

void decode_into(Builder& b, Reader& in, const Pool& pool) {
  while (!in.done() && in.peek() != kSplit) {
    uint8_t op = in.byte();
    switch (op % 10) {
      case 0:
      case 1: {
        auto [at, len] = pool.words[in.byte() % pool.words.size()];
        b.leaf(VELTO_IDENT, at, len, 0, 0);
        break;
      }
      case 2: {
        uint8_t v = in.byte();
        b.leaf(VELTO_PUNCT, 0, 0, static_cast<unsigned char>(kPuncts[(v >> 1) % (sizeof(kPuncts) - 1)]), v & 1);
        break;
      }
      case 3: {
        auto [at, len] = pool.literals[in.byte() % pool.literals.size()];
        b.leaf(VELTO_LITERAL, at, len, 0, 0);
        break;
      }
      case 4: b.open(in.byte() & 3); break;
      case 5: b.close(); break;
      case 6: { // any entry at all: unknown kinds, links anywhere, characters out of range
        velto_token t{};
        t.code = in.byte() % 8;
        t.flag = in.byte();
        t.ch = in.wide(3);
        t.text = in.wide(2);
        t.len = in.byte();
        t.span = in.byte();
        t.tree = in.wide(2);
        t.match = in.byte();
        b.tokens.push_back(t);
        break;
      }
      case 7: { // an identifier or literal whose text is empty, odd or outside the text
        uint8_t kind = in.byte() & 1 ? VELTO_LITERAL : VELTO_IDENT;
        b.leaf(kind, in.wide(2), in.byte(), 0, 0);
        break;
      }
      case 8: { // odd spans and trees on the last entry: far away, repeated, none
        if (b.tokens.empty()) break;
        velto_token& t = b.tokens.back();
        uint8_t which = in.byte();
        uint32_t v = which & 0x80 ? 0xffffffffu - in.byte() : in.byte();
        switch (which % 4) {
          case 0: t.span = v; break;
          case 1: t.span_open = v; break;
          case 2: t.span_close = v; break;
          default: t.tree = v; break;
        }
        break;
      }
      default: {
        uint8_t x = in.byte();
        b.swap_pairs(x, in.byte());
        break;
      }
    }
  }
  b.finish();
}

bool expect_expansion() {
  static const bool expect = std::getenv("VELTO_FUZZ_EXPECT_EXPANSION") != nullptr;
  return expect;
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "velto fuzz: %s\n", what.c_str());
  std::abort();
}

void check(velto_output* out, const velto_stream& item, const velto_stream* args) {
  if (!out) fail("null answer");
  velto_stream got = velto_output_view(out);
  std::string fault = test::answer_fault(got, item, args);
  if (!fault.empty()) fail("malformed answer: " + fault);
  if (expect_expansion()) {
    for (size_t i = 0; i < got.len; ++i) {
      const velto_token& t = got.tokens[i];
      if (t.code == VELTO_IDENT && std::string_view(got.text + t.text, t.len) == "compile_error")
        fail("expected an expansion, got: " + test::answer_text(got));
    }
  }
  velto_output_free(out);
}

// Inputs run and entry calls made (text the lexer refuses makes no call), printed at exit: the
// figures a long run records.
struct Tally {
  unsigned long long runs = 0, text_calls = 0, array_calls = 0;
};

Tally& tally() {
  static Tally t;
  return t;
}

void print_tally() {
  const Tally& t = tally();
  std::fprintf(stderr, "velto fuzz: %llu inputs, %llu entry calls (%llu from text, %llu from token arrays)\n", t.runs,
               t.text_calls + t.array_calls, t.text_calls, t.array_calls);
}

void call(Entry entry, const velto_stream& args, const velto_stream& item) {
  velto_output* out = nullptr;
  switch (entry) {
    case Entry::DeriveVelto: out = velto_derive_velto(&item); break;
    case Entry::DeriveVeltoCustom: out = velto_derive_velto_custom(&item); break;
    case Entry::VeltoCustom: out = velto_velto_custom(&args, &item); break;
  }
  check(out, item, entry == Entry::VeltoCustom ? &args : nullptr);
}

// The text with every byte that starts no UTF-8 sequence replaced by a space, so that the lexer,
// which refuses such text whole, reads the rest.
std::string valid_utf8(std::string_view text) {
  std::string r(text);
  for (size_t i = 0; i < r.size();) {
    auto b = static_cast<unsigned char>(r[i]);
    size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    bool ok = n != 0 && i + n <= r.size();
    for (size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(r[i + k]) >> 6) == 2;
    if (!ok) {
      r[i++] = ' ';
      continue;
    }
    i += n;
  }
  return r;
}

void run_text(Entry entry, const uint8_t* data, size_t size) {
  std::string_view all(reinterpret_cast<const char*>(data), size);
  std::string_view args_text, item_text = all;
  if (entry == Entry::VeltoCustom) {
    size_t split = all.find(static_cast<char>(kSplit));
    if (split != std::string_view::npos) {
      args_text = all.substr(0, split);
      item_text = all.substr(split + 1);
    }
  }
  test::Source args(valid_utf8(args_text)), item(valid_utf8(item_text));
  // Text the lexer refuses still gives the tokens before the fault, groups closed: most mutations
  // of a seed break it somewhere, and the prefix is input like any other.
  if (expect_expansion() && (!args.ok() || !item.ok())) fail("seed does not lex: " + args.error() + item.error());
  test::Flat flat_args(args, kArgsTrees), flat_item(item, 0);
  ++tally().text_calls;
  call(entry, flat_args.view(), flat_item.view());
}

void run_arrays(Entry entry, const uint8_t* data, size_t size) {
  Pool pool = make_pool(data, size);
  Reader in(data, size);
  Builder first(0), second(kArgsTrees);
  decode_into(first, in, pool);
  bool two = in.byte() == kSplit;
  if (two) decode_into(second, in, pool);
  Builder& item = two && entry == Entry::VeltoCustom ? second : first;
  Builder none(kArgsTrees);
  Builder& args = two && entry == Entry::VeltoCustom ? first : none;
  velto_stream a{args.tokens.data(), args.tokens.size(), pool.text.data(), pool.text.size()};
  velto_stream i{item.tokens.data(), item.tokens.size(), pool.text.data(), pool.text.size()};
  ++tally().array_calls;
  call(entry, a, i);
}

} // namespace

void run(Entry entry, const uint8_t* data, size_t size) {
  if (tally().runs++ == 0) std::atexit(print_tally);
  if (size > 0 && data[0] == 0)
    run_arrays(entry, data + 1, size - 1);
  else
    run_text(entry, data, size);
}

} // namespace velto::fuzz
