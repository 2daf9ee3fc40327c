// Test support: the lexer of the fixed output runs' texts (token/run.h describes the text),
// with which the tests check the checked-in table the core reads and write a new one.
#ifndef VELTO_TESTS_SUPPORT_RUN_LEX_H
#define VELTO_TESTS_SUPPORT_RUN_LEX_H

#include "token/run.h"

namespace velto {

constexpr bool run_space(char c) { return c == ' ' || c == '\n'; }
constexpr bool run_word(char c) {
  return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
constexpr bool run_pair(const char* s) {
  return (s[0] == ':' && s[1] == ':') || (s[0] == '-' && s[1] == '>') || (s[0] == '|' && s[1] == '|');
}
// Lexes `s` into `out` (when given), identifiers pointing at `offset` + their position, groups
// paired where both ends are in the run; returns the number of tokens.
constexpr uint32_t run_lex(const char* s, velto_token* out, uint32_t offset) {
  uint32_t n = 0, i = 0;
  uint32_t open[16] = {};
  uint32_t depth = 0;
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
      t.code = VELTO_IDENT;
      t.text = offset + start;
      t.len = i - start;
    } else if (c == '(' || c == '[' || c == '{' || c == ')' || c == ']' || c == '}') {
      bool is_open = c == '(' || c == '[' || c == '{';
      t.code = is_open ? VELTO_OPEN : VELTO_CLOSE;
      t.flag = c == '(' || c == ')' ? VELTO_PAREN : c == '{' || c == '}' ? VELTO_BRACE : VELTO_BRACKET;
      t.match = kRunUnpaired;
      if (is_open) {
        if (depth < 16) open[depth] = n;
        ++depth;
      } else if (depth > 0) {
        --depth;
        if (depth < 16) {
          t.match = open[depth];
          if (out) out[open[depth]].match = n;
        }
      }
      ++i;
    } else {
      t.code = VELTO_PUNCT;
      t.ch = static_cast<unsigned char>(c);
      t.flag = run_pair(s + i) ? 1 : 0; // the second character follows, alone
      ++i;
    }
    if (out) out[n] = t;
    ++n;
  }
  return n;
}

} // namespace velto

#endif
