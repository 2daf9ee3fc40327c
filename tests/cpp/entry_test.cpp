// The three entry functions fed token arrays as they may arrive over the C ABI: whatever the
// array, the answer is well formed, and arrays whose groups do not pair up as a stack get the
// internal error instead of a parse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/flat.h"
#include "syntax/grammar.h"

namespace velto::test {
namespace {

// Hand-made arrays over one text: `struct`, `S`, `x`, `u8`.
constexpr const char* kText = "structSxu8";

velto_token word(const char* w) {
  std::string_view text(kText);
  velto_token t{};
  t.code = VELTO_IDENT;
  t.text = static_cast<uint32_t>(text.find(w));
  t.len = static_cast<uint32_t>(std::string_view(w).size());
  return t;
}

velto_token punct(char c) {
  velto_token t{};
  t.code = VELTO_PUNCT;
  t.ch = static_cast<uint8_t>(c);
  return t;
}

// An identifier whose text is the range [at, at + len) of the text, which may lie outside it.
velto_token text_at(uint32_t at, uint32_t len) {
  velto_token t{};
  t.code = VELTO_IDENT;
  t.text = at;
  t.len = len;
  return t;
}

velto_token group(uint8_t kind, uint8_t delim, uint32_t match) {
  velto_token t{};
  t.code = kind;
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
        ArrayCase{"kind_of_output_only", {word("struct"), word("S"), group(VELTO_REUSE, 0, 2), punct(';')}},
        // An output kind where the close should stand, linked both ways like one.
        ArrayCase{"output_kind_as_close",
                  {word("struct"), word("S"), open(3), group(VELTO_REUSE, VELTO_PAREN, 2), punct(';')}},
        ArrayCase{"kind_past_the_contract", {word("struct"), word("S"), group(9, 0, 0), punct(';')}},
        ArrayCase{"text_past_the_end", {word("struct"), text_at(8, 5), punct(';')}},
        ArrayCase{"text_far_off", {word("struct"), text_at(0xffffff00u, 0x200), punct(';')}},
        ArrayCase{"empty_text_past_the_end",
                  {word("struct"), word("S"), open(4), text_at(11, 0), close(2), punct(';')}}),
    [](const ::testing::TestParamInfo<ArrayCase>& c) { return std::string(c.param.name); });

TEST(Entry, NestedGroupsAreParsed) {
  // struct S ( [ u8 ; x ] ) ;  is a tuple struct with one array field: the derive goes through.
  Flat flat = numbered({word("struct"), word("S"), open(8), open(7, VELTO_BRACKET), word("u8"), punct(';'), word("x"),
                        close(3, VELTO_BRACKET), close(2), punct(';')});
  std::vector<std::string> texts = answers(flat);
  EXPECT_NE(texts[0], kInternalText);
  EXPECT_NE(texts[0].find("Velto trait requires"), std::string::npos) << texts[0];
}

// `struct S ( (( ... u8 ... )) ) ;`: the field type in `depth` parentheses. With `odd` > 0 the
// close at that depth (1: the outermost parenthesis) is a bracket, so its group does not pair.
Flat nested_field(int depth, int odd) {
  std::vector<velto_token> t = {word("struct"), word("S")};
  std::vector<uint32_t> opens;
  auto push_open = [&] {
    opens.push_back(static_cast<uint32_t>(t.size()));
    t.push_back(open(0));
  };
  auto push_close = [&](uint8_t delim) {
    uint32_t o = opens.back();
    opens.pop_back();
    t[o].match = static_cast<uint32_t>(t.size());
    t.push_back(close(o, delim));
  };
  for (int level = 0; level <= depth; ++level) push_open(); // the field list, then the type's
  t.push_back(word("u8"));
  for (int level = depth; level >= 0; --level) push_close(odd > 0 && level == odd ? VELTO_BRACKET : VELTO_PAREN);
  t.push_back(punct(';'));
  return numbered(std::move(t));
}

// The check keeps a few dozen open groups on the C stack and the rest on the heap: nesting on
// either side of that line reaches the parser, and a bad close is found on either side.
TEST(Entry, DeepNestingIsCheckedWholeWithoutTheCallStack) {
  for (int depth : {30, 31, 32, 33, 100}) {
    SCOPED_TRACE(depth);
    std::string good = answers(nested_field(depth, 0))[0];
    EXPECT_NE(good.find("Velto trait requires"), std::string::npos) << good;
    for (int odd : {1, depth / 2, depth - 1, depth}) {
      SCOPED_TRACE(odd);
      for (const std::string& text : answers(nested_field(depth, odd))) EXPECT_EQ(text, kInternalText);
    }
  }
  // Past the parser's own bound, the answer is its error rather than the internal one.
  std::string deep = answers(nested_field(3000, 0))[0];
  EXPECT_NE(deep.find("nesting too deep"), std::string::npos) << deep.substr(0, 200);
}

// An empty stream may come without arrays at all; it still parses as no tokens, as one with
// arrays does.
TEST(Entry, EmptyStreamWithoutArrays) {
  velto_stream none{nullptr, 0, nullptr, 0};
  TokenView view;
  ASSERT_TRUE(TokenView::read(none, &view));
  EXPECT_EQ(view.size(), 0u);
  EXPECT_TRUE(view.all().empty());
  // A loop that finds nothing to read ends without counting as stuck.
  auto attrs = parse_complete(view, view.all(), kCallSite, parse_outer_attributes);
  ASSERT_TRUE(attrs.ok()) << attrs.error().entries()[0].message;
  EXPECT_TRUE(attrs->empty());
  velto_stream no_tokens{nullptr, 0, "x", 1};
  EXPECT_TRUE(TokenView::read(no_tokens, &view));
  velto_stream no_text{nullptr, 0, nullptr, 3};
  EXPECT_FALSE(TokenView::read(no_text, &view));
}

} // namespace
} // namespace velto::test
