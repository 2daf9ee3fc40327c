// Fixed runs of output tokens, lexed from a line of Rust-like text: identifiers, punctuation
// characters and delimiters separated by spaces, with `::`, `->` and `||` read as two characters
// of which the first is joint. Every other character is punctuation of its own, alone. The core
// reads the runs from a checked-in table (output_runs_table.h) that a test lexes and checks
// (tests/cpp/support/run_lex.h), since lexing in the compiler's constant evaluator cost a tenth
// of the whole core's compile.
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

} // namespace velto

#endif
