// Fixed runs of output tokens, lexed from a line of Rust-like text: identifiers, punctuation
// characters and delimiters separated by spaces, with `::`, `->` and `||` read as two characters
// of which the first is joint. Every other character is punctuation of its own, alone. The core
// reads the runs from a checked-in table (output_runs_table.h); run_lex is what a test writes
// and checks that table with, since lexing in the compiler's constant evaluator cost a tenth of
// the whole core's compile.
//
// All runs of a program share one text (every run's text in a row), so that an output
// copies that text once and then each run's entries whole: their identifiers already point into
// it. TokenStream::run stamps the span and pairs the delimiters a run leaves open or closes with
// those of the runs around it; pairs inside a run are precomputed.
#ifndef VELTO_TOKEN_RUN_H
#define VELTO_TOKEN_RUN_H

#include "abi.h"
#include "base/str.h"

namespace velto {

inline constexpr uint32_t kRunUnpaired = 0xffffffffu;

struct RunView {
  const velto_token* tokens;
  uint32_t count;
  const uint8_t* groups; // positions of the open and close entries
  uint32_t group_count;
  Str text; // the shared text the identifiers point into
};

constexpr bool run_space(char c) { return c == ' ' || c == '\n'; }
constexpr bool run_word(char c) {
  return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
constexpr bool run_pair(const char* s) {
  return (s[0] == ':' && s[1] == ':') || (s[0] == '-' && s[1] == '>') || (s[0] == '|' && s[1] == '|');
}
constexpr uint32_t run_length(const char* s) {
  uint32_t n = 0;
  while (s[n]) ++n;
  return n;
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
      t.kind = VELTO_IDENT;
      t.text = offset + start;
      t.len = i - start;
    } else if (c == '(' || c == '[' || c == '{' || c == ')' || c == ']' || c == '}') {
      bool is_open = c == '(' || c == '[' || c == '{';
      t.kind = is_open ? VELTO_OPEN : VELTO_CLOSE;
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

constexpr uint32_t run_groups(const char* s) {
  uint32_t g = 0;
  for (uint32_t i = 0; s[i]; ++i)
    if (s[i] == '(' || s[i] == '[' || s[i] == '{' || s[i] == ')' || s[i] == ']' || s[i] == '}') ++g;
  return g;
}

} // namespace velto

#endif
