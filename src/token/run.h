// Fixed runs of output tokens, lexed at compile time from a line of Rust-like text: identifiers,
// punctuation characters and delimiters separated by spaces, with `::`, `->` and `||` read as
// two characters of which the first is joint. Every other character is punctuation of its own,
// alone. A run is copied into an output stream whole (TokenStream::run), which stamps the span
// and pairs its delimiters with those of the runs around it.
#ifndef VELTO_TOKEN_RUN_H
#define VELTO_TOKEN_RUN_H

#include <stdint.h>

#include "abi.h"
#include "base/str.h"

namespace velto {

struct RunView {
  const velto_token* tokens;
  uint32_t count;
  Str text; // what the identifiers' offsets point into
};

constexpr bool run_space(char c) { return c == ' ' || c == '\n'; }
constexpr bool run_word(char c) {
  return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
constexpr bool run_pair(const char* s) {
  return (s[0] == ':' && s[1] == ':') || (s[0] == '-' && s[1] == '>') || (s[0] == '|' && s[1] == '|');
}

// Lexes `s` into `out` (when given); returns the number of tokens.
constexpr uint32_t run_lex(const char* s, velto_token* out) {
  uint32_t n = 0, i = 0;
  while (s[i]) {
    char c = s[i];
    velto_token t{};
    if (run_space(c)) {
      ++i;
      continue;
    }
    if (run_word(c)) {
      uint32_t start = i;
      while (run_word(s[i])) ++i;
      t.kind = VELTO_IDENT;
      t.text = start;
      t.len = i - start;
    } else if (c == '(' || c == '[' || c == '{' || c == ')' || c == ']' || c == '}') {
      bool open = c == '(' || c == '[' || c == '{';
      t.kind = open ? VELTO_OPEN : VELTO_CLOSE;
      t.flag = c == '(' || c == ')' ? VELTO_PAREN : c == '{' || c == '}' ? VELTO_BRACE : VELTO_BRACKET;
      ++i;
    } else {
      t.kind = VELTO_PUNCT;
      t.ch = static_cast<unsigned char>(c);
      t.flag = run_pair(s + i) ? 1 : 0; // the second character follows, alone
      ++i;
    }
    if (out) out[n] = t;
    ++n;
  }
  return n;
}

template <uint32_t N>
struct Run {
  velto_token tokens[N];
  const char* text;
  uint32_t len;

  constexpr explicit Run(const char* s) : tokens(), text(s), len(0) {
    run_lex(s, tokens);
    while (s[len]) ++len;
  }
  constexpr operator RunView() const { return RunView{tokens, N, Str(text, len)}; }
};

// `constexpr Run<...> name(text)`, sized by the text.
#define VELTO_RUN(name, text) constexpr ::velto::Run<::velto::run_lex(text, nullptr)> name(text)

} // namespace velto

#endif
