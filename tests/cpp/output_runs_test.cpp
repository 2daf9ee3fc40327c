// The fixed runs' table (src/token/output_runs_table.h) against their texts in output_runs.h, lexed
// here at run time. The compiler would pay dearly to lex the texts itself on every build, so the
// table is checked in; when a text changes, this test run with VELTO_BLESS=1 writes the new table
// into the source tree, as every other stored expectation is blessed.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/run_lex.h"
#include "token/output_runs.h"

namespace velto {
namespace {

// The stringized names come from the same list as the runs, in the same order, so kNames[r] labels
// the run that kTexts[r] and kPlaces[r] describe.
#define VELTO_RUN_NAME(name, text) #name,
constexpr const char* kNames[] = {VELTO_OUTPUT_RUNS(VELTO_RUN_NAME)};
#undef VELTO_RUN_NAME

// All runs back to back, in list order. Each entry of places holds first token, token count, first
// group entry and group entry count: after a run of 8 tokens with 2 delimiters, the next run
// starts {8, count, 2, count}.
struct Lexed {
  std::vector<velto_token> tokens;
  // Positions of the open and close tokens, counted from the start of their own run and kept in
  // one byte, so a delimiter must sit below index 256 in its run.
  std::vector<uint8_t> groups;
  std::vector<std::array<uint32_t, 4>> places;
};

Lexed lex_all() {
  Lexed all;
  uint32_t offset = 0;
  for (uint32_t r = 0; r < runs::kRunCount; ++r) {
    // The call with a null buffer yields only the count that sizes the vector; the second call
    // fills it and must return the same count.
    std::vector<velto_token> run(run_lex(runs::kTexts[r], nullptr, 0));
    // The offset is the total length of the texts before this one: after texts of 10 and 7 bytes,
    // the third run is lexed with 17, its place in the joined text.
    uint32_t n = run_lex(runs::kTexts[r], run.data(), offset);
    EXPECT_EQ(n, run.size()) << kNames[r];
    uint32_t group_first = static_cast<uint32_t>(all.groups.size());
    for (uint32_t i = 0; i < n; ++i)
      if (run[i].code == VELTO_OPEN || run[i].code == VELTO_CLOSE) all.groups.push_back(static_cast<uint8_t>(i));
    // The place is recorded before the insert below, while the size of all.tokens is still the
    // index of this run's first token.
    all.places.push_back({static_cast<uint32_t>(all.tokens.size()), n, group_first,
                          static_cast<uint32_t>(all.groups.size()) - group_first});
    all.tokens.insert(all.tokens.end(), run.begin(), run.end());
    offset += static_cast<uint32_t>(std::string_view(runs::kTexts[r]).size());
  }
  return all;
}

std::string kind_name(uint8_t kind) {
  switch (kind) {
    case VELTO_IDENT: return "VELTO_IDENT";
    case VELTO_PUNCT: return "VELTO_PUNCT";
    case VELTO_OPEN: return "VELTO_OPEN";
    case VELTO_CLOSE: return "VELTO_CLOSE";
  }
  return std::to_string(kind);
}

std::string render(const Lexed& all) {
  std::string out =
      "// The fixed runs of output_runs.h, lexed: written by the C++ test OutputRuns.TableMatchesTexts\n"
      "// when run with VELTO_BLESS=1 after a text has changed. output_runs.h includes the places and\n"
      "// counts, inside its namespace; output_runs.cpp alone includes the entries, so that one unit of\n"
      "// the core compiles them.\n"
      "// clang-format off\n"
      "#ifndef VELTO_RUNS_TABLE_ENTRIES\n"
      "// Per run: first token, token count, first group entry, group entry count.\n"
      "inline constexpr uint32_t kPlaces[][4] = {\n";
  for (uint32_t r = 0; r < all.places.size(); ++r) {
    const auto& p = all.places[r];
    out += "  {" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " + std::to_string(p[2]) + ", " +
           std::to_string(p[3]) + "}, // " + kNames[r] + "\n";
  }
  // The explicit extern matters: a const array at namespace scope would otherwise have internal
  // linkage, and other units could not link to it.
  out += "};\ninline constexpr uint32_t kTokenCount = " + std::to_string(all.tokens.size()) +
         ";\ninline constexpr uint32_t kGroupCount = " + std::to_string(all.groups.size()) +
         ";\n#else\nextern const velto_token kTokens[kTokenCount] = {\n";
  for (uint32_t r = 0; r < all.places.size(); ++r) {
    out += "  // " + std::string(kNames[r]) + "\n";
    for (uint32_t i = 0; i < all.places[r][1]; ++i) {
      const velto_token& t = all.tokens[all.places[r][0] + i];
      std::string match = t.match == kRunUnpaired ? "kRunUnpaired" : std::to_string(t.match);
      // The initializers are positional and must follow the field order of velto_token. Spans and
      // tree are written as 0 yet compared by same(), so a written table matches only if the lexer
      // leaves them zero.
      out += "  {" + kind_name(t.code) + ", " + std::to_string(t.flag) + ", 0, " + std::to_string(t.ch) + ", " +
             std::to_string(t.text) + ", " + std::to_string(t.len) + ", 0, 0, 0, 0, " + match + "},\n";
    }
  }
  out += "};\nextern const uint8_t kGroups[kGroupCount] = {";
  for (size_t g = 0; g < all.groups.size(); ++g)
    out += (g % 24 == 0 ? "\n  " : " ") + std::to_string(all.groups[g]) + ",";
  out += "\n};\n#endif\n// clang-format on\n";
  return out;
}

bool same(const velto_token& a, const velto_token& b) {
  return a.code == b.code && a.flag == b.flag && a.ch == b.ch && a.text == b.text && a.len == b.len &&
         a.span == b.span && a.span_open == b.span_open && a.span_close == b.span_close && a.tree == b.tree &&
         a.match == b.match;
}

TEST(OutputRuns, TableMatchesTexts) {
  Lexed all = lex_all();
  // Sizes are compared first because the loops below index the compiled arrays by the lexed sizes;
  // once equal is false, none of them reads an element.
  bool equal = all.tokens.size() == runs::kTokenCount && all.groups.size() == runs::kGroupCount &&
               all.places.size() == runs::kRunCount;
  for (size_t i = 0; equal && i < all.tokens.size(); ++i) equal = same(all.tokens[i], runs::kTokens[i]);
  for (size_t g = 0; equal && g < all.groups.size(); ++g) equal = all.groups[g] == runs::kGroups[g];
  for (size_t r = 0; equal && r < all.places.size(); ++r)
    for (int k = 0; k < 4; ++k) equal = equal && all.places[r][k] == runs::kPlaces[r][k];
  if (equal) return;
  const char* bless = std::getenv("VELTO_BLESS");
  const std::string path = VELTO_SOURCE_DIR "/src/token/output_runs_table.h";
  if (bless && std::string_view(bless) == "1") {
    std::ofstream file(path);
    file << render(all);
    // Closing before the check flushes the buffer, so a write that fails only at that point is
    // reported too.
    file.close();
    EXPECT_TRUE(file.good()) << "could not write " << path;
    std::printf("wrote %s: rebuild to compile the core with it\n", path.c_str());
    return;
  }
  ADD_FAILURE() << "src/token/output_runs_table.h does not match the texts of output_runs.h: run the C++ tests "
                   "with VELTO_BLESS=1 (or VELTO_BLESS=1 bash scripts/test.sh) to write the new table, then "
                   "rebuild";
}

// Every run reads back as its text, and the shared text is every text in a row.
TEST(OutputRuns, RunsSpellTheirTexts) {
  std::string joined;
  for (const char* text : runs::kTexts) joined += text;
  // The sizeof counts the terminating NUL, hence the 1 taken off.
  EXPECT_EQ(std::string_view(runs::kText, sizeof(runs::kText) - 1), joined);
  const RunView views[] = {
#define VELTO_RUN_VIEW(name, text) runs::name,
      VELTO_OUTPUT_RUNS(VELTO_RUN_VIEW)
#undef VELTO_RUN_VIEW
  };
  for (uint32_t r = 0; r < runs::kRunCount; ++r) {
    std::string spelled;
    const RunView& v = views[r];
    for (uint32_t i = 0; i < v.count; ++i) {
      const velto_token& t = v.tokens[i];
      if (!spelled.empty()) spelled += ' ';
      if (t.code == VELTO_IDENT) {
        spelled += std::string(v.text.data() + t.text, t.len);
      } else if (t.code == VELTO_PUNCT) {
        spelled += static_cast<char>(t.ch);
        // A joint mark takes the next token with it, so `::` at 4 and 5 is spelled as one word and
        // the loop goes on at 6.
        if (t.flag) spelled += static_cast<char>(v.tokens[++i].ch); // the joint pair: `::`, `->`, `||`
      } else {
        bool open = t.code == VELTO_OPEN;
        int delim = t.flag == VELTO_PAREN ? 0 : t.flag == VELTO_BRACKET ? 1 : 2;
        // Openers are at 0 to 2 and closers three further on: a closing bracket is 1 + 3 = 4, `]`.
        spelled += "([{)]}"[delim + (open ? 0 : 3)];
        // A run may hold only one half of a group; where both halves are present, each must name
        // the other by its index within the run.
        if (t.match != kRunUnpaired) {
          EXPECT_EQ(v.tokens[t.match].match, i) << kNames[r];
        }
      }
    }
    std::string text;
    // Brings the text to the spelled form: newlines dropped, runs of spaces cut to one, ends
    // trimmed. A newline leaves no space behind, so "a \n  b" gives "a b" but "a\nb" would give
    // "ab".
    for (const char* c = runs::kTexts[r]; *c; ++c)
      if (*c != '\n' && !(*c == ' ' && (text.empty() || text.back() == ' '))) text += *c;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    EXPECT_EQ(spelled, text) << kNames[r];
  }
}

} // namespace
} // namespace velto
