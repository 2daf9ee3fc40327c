// The three entry functions fed token arrays as they may arrive over the C ABI: whatever the
// array, the answer is well formed, and arrays whose groups do not pair up as a stack get the
// internal error instead of a parse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/flat.h"

namespace velto::test {
namespace {

// Hand-made arrays over one text: `struct`, `S`, `x`, `u8`.
constexpr const char* kText = "structSxu8";

velto_token word(const char* w) {
  std::string_view text(kText);
  velto_token t{};
  t.kind = VELTO_IDENT;
  t.text = static_cast<uint32_t>(text.find(w));
  t.len = static_cast<uint32_t>(std::string_view(w).size());
  return t;
}

velto_token punct(char c) {
  velto_token t{};
  t.kind = VELTO_PUNCT;
  t.ch = static_cast<uint8_t>(c);
  return t;
}

velto_token group(uint8_t kind, uint8_t delim, uint32_t match) {
  velto_token t{};
  t.kind = kind;
  t.flag = delim;
  t.match = match;
  return t;
}

velto_token open(uint32_t match, uint8_t delim = VELTO_PAREN) { return group(VELTO_OPEN, delim, match); }
velto_token close(uint32_t match, uint8_t delim = VELTO_PAREN) { return group(VELTO_CLOSE, delim, match); }

struct ArrayCase {
  const char* name;
  std::vector<velto_token> tokens;
};

void PrintTo(const ArrayCase& c, std::ostream* os) { *os << c.name; }

// Tree indices are the entry indices, so every entry but a close names its own tree.
Flat numbered(std::vector<velto_token> tokens) {
  for (size_t i = 0; i < tokens.size(); ++i) tokens[i].tree = static_cast<uint32_t>(i);
  return Flat(std::move(tokens), kText);
}

// Each entry's answer for the array as the item (and, for the attribute, as its arguments too),
// checked for form; returns the texts.
std::vector<std::string> answers(const Flat& flat) {
  velto_stream in = flat.view();
  Flat none({}, "");
  velto_stream empty = none.view();
  std::vector<std::string> texts;
  velto_output* outs[] = {velto_derive_velto(&in), velto_derive_velto_custom(&in), velto_velto_custom(&empty, &in),
                          velto_velto_custom(&in, &empty)};
  const velto_stream* items[] = {&in, &in, &in, &empty};
  for (size_t k = 0; k < 4; ++k) {
    velto_output* out = outs[k];
    if (!out) {
      texts.push_back("no answer");
      continue;
    }
    velto_stream got = velto_output_view(out);
    std::string fault = answer_fault(got, *items[k]);
    texts.push_back(fault.empty() ? answer_text(got) : "malformed answer: " + fault);
    velto_output_free(out);
  }
  return texts;
}

class MalformedArray : public ::testing::TestWithParam<ArrayCase> {};

TEST_P(MalformedArray, GetsTheInternalError) {
  Flat flat = numbered(GetParam().tokens);
  for (const std::string& text : answers(flat)) EXPECT_EQ(text, kInternalText);
}

// `struct S ( ... ) ;` with the fields' groups broken in each way the array format allows.
INSTANTIATE_TEST_SUITE_P(
    Entry, MalformedArray,
    ::testing::Values(
        // Mutual links pointing the right way, but the groups interleave: ( [ ) ].
        ArrayCase{"interleaved",
                  {word("struct"), word("S"), open(4), open(5, VELTO_BRACKET), close(2), close(3, VELTO_BRACKET),
                   punct(';')}},
        ArrayCase{"interleaved_deeper",
                  {word("struct"), word("S"), open(8), word("x"), punct(':'), open(9, VELTO_BRACKET), word("u8"),
                   punct(';'), close(2), close(5, VELTO_BRACKET), punct(';')}},
        ArrayCase{"close_names_an_outer_open", {word("struct"), word("S"), open(5), open(4), close(3), close(3)}},
        ArrayCase{"open_never_closed", {word("struct"), word("S"), open(3), punct(';')}},
        ArrayCase{"close_never_opened", {word("struct"), word("S"), close(1), punct(';')}},
        ArrayCase{"link_out_of_range", {word("struct"), word("S"), open(99), close(2), punct(';')}},
        ArrayCase{"one_sided_link", {word("struct"), word("S"), open(3), close(0), punct(';')}},
        ArrayCase{"backwards_pair", {word("struct"), word("S"), close(3), open(2), punct(';')}},
        ArrayCase{"other_delimiter_closes", {word("struct"), word("S"), open(3), close(2, VELTO_BRACKET), punct(';')}},
        ArrayCase{"kind_of_output_only", {word("struct"), word("S"), group(VELTO_REUSE, 0, 2), punct(';')}}),
    [](const ::testing::TestParamInfo<ArrayCase>& c) { return std::string(c.param.name); });

TEST(Entry, NestedGroupsAreParsed) {
  // struct S ( [ u8 ; x ] ) ;  is a tuple struct with one array field: the derive goes through.
  Flat flat = numbered({word("struct"), word("S"), open(8), open(7, VELTO_BRACKET), word("u8"), punct(';'), word("x"),
                        close(3, VELTO_BRACKET), close(2), punct(';')});
  std::vector<std::string> texts = answers(flat);
  EXPECT_NE(texts[0], kInternalText);
  EXPECT_NE(texts[0].find("Velto trait requires"), std::string::npos) << texts[0];
}

} // namespace
} // namespace velto::test
