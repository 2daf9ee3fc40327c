// The crate path that the macros' `crate = <value>` arguments give: a path written as tokens, or
// a string literal holding one, whose content is lexed here and read by the path grammar.
#include "syntax/grammar.h"

namespace velto {
namespace {

bool crate_word_start(char c) { return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool crate_word_char(char c) { return crate_word_start(c) || (c >= '0' && c <= '9'); }

// The characters between the quotes of a plain string without escapes or of a raw string; false
// for any other literal, a suffix, or an escape.
bool crate_string_content(Str lit, Str* content) {
  size_t n = lit.size();
  if (lit.starts_with('"')) {
    if (n < 2 || lit[n - 1] != '"') return false;
    *content = lit.substr(1, n - 2);
    for (char c : *content)
      if (c == '\\' || c == '"') return false;
    return true;
  }
  if (!lit.starts_with('r')) return false;
  size_t hashes = 1;
  while (hashes < n && lit[hashes] == '#') ++hashes;
  hashes -= 1; // the `#`s after the `r`
  size_t open = 1 + hashes;
  if (open >= n || lit[open] != '"' || n < 2 * hashes + 3) return false;
  size_t close = n - 1 - hashes; // the closing quote
  if (lit[close] != '"' || close <= open) return false;
  for (size_t i = close + 1; i < n; ++i)
    if (lit[i] != '#') return false;
  *content = lit.substr(open + 1, close - open - 1);
  return true;
}

// Words that a raw identifier cannot spell.
bool crate_raw_refused(Str word) {
  return word == Str("crate") || word == Str("self") || word == Str("super") || word == Str("Self") || word == Str("_");
}

// The string's content as tokens in the bridge's format: identifiers (raw ones with their `r#`)
// and colons, `::` a joint colon and a lone one; white space between them. False at any other
// character, which a path cannot hold, and when memory runs out (`*out_of_memory` then set).
bool crate_lex(Str s, Vec<velto_token>& tokens, Text& text, bool* out_of_memory) {
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      ++i;
      continue;
    }
    velto_token t{};
    if (crate_word_start(c)) {
      size_t start = i;
      if (c == 'r' && i + 2 < s.size() && s[i + 1] == '#' && crate_word_start(s[i + 2])) i += 2;
      size_t word = i;
      while (i < s.size() && crate_word_char(s[i])) ++i;
      if (word != start && crate_raw_refused(s.substr(word, i - word))) return false;
      t.code = VELTO_IDENT;
      t.text = text.size();
      t.len = static_cast<uint32_t>(i - start);
      if (!text.append(s.substr(start, i - start))) return *out_of_memory = true, false;
    } else if (c == ':') {
      t.code = VELTO_PUNCT;
      t.ch = ':';
      t.flag = i + 1 < s.size() && s[i + 1] == ':' ? 1 : 0;
      ++i;
    } else {
      return false;
    }
    if (!tokens.push(t)) return *out_of_memory = true, false;
  }
  return true;
}

// The run inside any groups without delimiters that enclose all of it.
Range crate_unwrap(const TokenView& in, Range r) {
  while (!r.empty() && r.begin->is_open(Delim::None) && in.partner(*r.begin) + 1 == r.end)
    r = Range{r.begin + 1, in.partner(*r.begin)};
  return r;
}

// Whether the run is one path; running out of memory on the way marks `path` failed.
bool crate_is_path(const TokenView& in, Range r, TokenStream& path) {
  auto parsed = parse_complete(in, r, kCallSite, parse_mod_path);
  if (!parsed && parsed.error().out_of_memory_seen()) path.mark_failed();
  return parsed.ok();
}

} // namespace

CrateValue read_crate_path(const TokenView& in, Range value, TokenStream& path, const Token** literal) {
  Range r = crate_unwrap(in, value);
  if (r.empty()) return CrateValue::Other;
  if (r.begin + 1 == r.end && r.begin->kind() == Kind::Literal) {
    Str content;
    if (!crate_string_content(in.text(*r.begin), &content)) {
      // A string with an escape or a suffix still is a string: its content is what is wrong.
      Str lit = in.text(*r.begin);
      bool string = lit.starts_with('"') || lit.starts_with("r\"") || lit.starts_with("r#");
      if (!string) return CrateValue::Other;
      *literal = r.begin;
      return CrateValue::BadString;
    }
    *literal = r.begin;
    Vec<velto_token> tokens;
    Text text;
    TokenView lexed;
    bool out_of_memory = false;
    if (!crate_lex(content, tokens, text, &out_of_memory) ||
        !TokenView::read(velto_stream{tokens.data(), tokens.size(), text.data(), text.size()}, &lexed) ||
        !crate_is_path(lexed, lexed.all(), path)) {
      if (out_of_memory) path.mark_failed();
      return CrateValue::BadString;
    }
    SpanId span = r.begin->span;
    for (const Token* t = lexed.begin(); t != lexed.end(); ++t) {
      if (t->kind() == Kind::Ident)
        path.ident(lexed.text(*t), span);
      else
        path.punct(t->ch, t->joint(), span);
    }
    return CrateValue::String;
  }
  if (!crate_is_path(in, r, path)) return CrateValue::Other;
  // The path's own tokens with their spans (a `$crate` among them resolves as the compiler
  // meant); groups without delimiters inside it are looked through.
  for (const Token* t = r.begin; t < r.end; ++t)
    if (t->is_leaf()) path.reuse(*t);
  return CrateValue::Path;
}

} // namespace velto
