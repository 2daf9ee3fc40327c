// The test lexer and renderer: everything the other tests build on.
#include <gtest/gtest.h>

#include <string_view>

#include "support/source.h"

namespace velto::test {
namespace {

// The input printed back unchanged, so every token is a reused input tree.
std::string echo(const Source& src, bool spans) {
  TokenStream out;
  out.print(src.view(), src.all());
  return spans ? render_spans(out, src) : render(out, src);
}

struct LexCase {
  const char* source;
  const char* rendered;
  const char* with_spans; // nullptr: not checked
};

void PrintTo(const LexCase& c, std::ostream* os) { *os << c.source; }

class LexTable : public ::testing::TestWithParam<LexCase> {};

TEST_P(LexTable, RendersAsWritten) {
  const LexCase& c = GetParam();
  Source src(c.source);
  ASSERT_TRUE(src.ok()) << src.error();
  EXPECT_EQ(echo(src, false), c.rendered);
  if (c.with_spans) {
    EXPECT_EQ(echo(src, true), c.with_spans);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lexer, LexTable,
    ::testing::Values(
        // Identifiers: raw ones keep `r#`, `_` is one, non-ASCII ones are whole.
        LexCase{"r#type _ x_1 r#x naïve 名前", "r#type _ x_1 r#x naïve 名前",
                "r#type@1:1 _@1:8 x_1@1:10 r#x@1:14 naïve@1:18 名前@1:24"},
        // Joint iff the next character starts punctuation: `::` and `->` glue, `: :` does not.
        LexCase{"a::b -> c: :d =>", "a :: b -> c : : d =>",
                "a@1:1 :@1:2:@1:3 b@1:4 -@1:6>@1:7 c@1:9 :@1:10 :@1:12 d@1:13 =@1:15>@1:16"},
        // A lifetime is a joint `'` and an identifier; punctuation before it stays alone.
        LexCase{"&'a T<'static, 'r#b>", "& 'a T < 'static , 'r#b >",
                "&@1:1 '@1:2a@1:3 T@1:5 <@1:6 '@1:7static@1:8 ,@1:14 '@1:16r#b@1:17 >@1:20"},
        LexCase{"pub fn f<'a, T: ?Sized>(s: &'a T) -> &'a Name;",
                "pub fn f < 'a , T : ? Sized > ( s : & 'a T ) -> & 'a Name ;", nullptr},
        // Char literals are not lifetimes.
        LexCase{R"('a' '\n' '\'' '\u{1F600}' 'é' b'x' b'\\')", R"('a' '\n' '\'' '\u{1F600}' 'é' b'x' b'\\')", nullptr},
        // Numbers keep suffixes, exponents and underscores; `1..2` is a range, `x.0.1` a float.
        LexCase{"1u8 1e3 0x_FF 1.0f32 2.5E-3 0b1010_u16 1..2 x.0.1 1.max 3.",
                "1u8 1e3 0x_FF 1.0f32 2.5E-3 0b1010_u16 1 .. 2 x . 0.1 1 . max 3.", nullptr},
        // Strings of every kind, escapes and raw hashes included.
        LexCase{R"x("a\"b" r#"q"x"# r"\" b"by" br##"a"#b"## c"cs" cr"r")x",
                R"x("a\"b" r#"q"x"# r"\" b"by" br##"a"#b"## c"cs" cr"r")x", nullptr},
        // Groups: whole span (open to close), then open and close spans; nested and invisible.
        LexCase{"f(a, [b]) {}\n«u8»", "f ( a , [ b ] ) { } « u8 »",
                "f@1:1 (@1:2 a@1:3 ,@1:4 [@1:6 b@1:7 ]@1:8 )@1:9 {@1:11 }@1:12 «@2:1 u8@2:2 »@2:4"},
        // Comments vanish, nested block ones included; they also end a joint run.
        LexCase{"a // x ) \n /* ( /* ] */ */ b +/* */= //// not doc\n/**/ /***/ c", "a b + = c",
                "a@1:1 b@2:18 +@2:20 =@2:26 c@3:12"},
        // Doc comments become `#[doc = "..."]` with the comment's span everywhere.
        LexCase{"/// a \"q\" \\\nx", R"(# [ doc = " a \"q\" \\" ] x)",
                R"(#@1:1 [@1:1 doc@1:1 =@1:1 " a \"q\" \\"@1:1 ]@1:1 x@2:1)"},
        LexCase{"//! inner\n  /** block\n */ /*! in */",
                "# ! [ doc = \" inner\" ] # [ doc = \" block\n \" ] # ! [ doc = \" in \" ]", nullptr}));

TEST(Lexer, GroupGetsWholeOpenCloseIdsInOrder) {
  Source src("x (a\n b)");
  ASSERT_TRUE(src.ok()) << src.error();
  const Token* open = src.tree(1);
  ASSERT_NE(open, nullptr);
  ASSERT_EQ(open->kind(), Kind::Open);
  EXPECT_EQ(open->span_open, open->span + 1);
  EXPECT_EQ(open->span_close, open->span + 2);
  EXPECT_EQ(src.describe(open->span), "1:3-2:3");
  EXPECT_EQ(src.describe(open->span_open), "1:3");
  EXPECT_EQ(src.describe(open->span_close), "2:3");
  const SrcSpan& whole = src.spans()[open->span];
  EXPECT_EQ(whole.end_line, 2);
  EXPECT_EQ(whole.end_col, 4); // just past the `)`
  EXPECT_EQ(src.describe(kCallSite), "cs");
  // Every token has its own ids: x, the group's three, a, b.
  EXPECT_EQ(src.spans().size(), 1u + 1 + 3 + 1 + 1);
}

TEST(Lexer, TreeIndicesRunPreOrderOverLeavesAndOpens) {
  Source src("a (b [c] d) e");
  ASSERT_TRUE(src.ok()) << src.error();
  const char* expected[] = {"a", "(", "b", "[", "c", "d", "e"};
  for (uint32_t i = 0; i < 7; ++i) {
    const Token* t = src.tree(i);
    ASSERT_NE(t, nullptr) << i;
    EXPECT_EQ(t->tree, i);
    if (t->kind() == Kind::Open)
      EXPECT_EQ(std::string(1, t->delim() == Delim::Paren ? '(' : '['), expected[i]);
    else
      EXPECT_EQ(src.text(*t), expected[i]);
  }
  EXPECT_EQ(src.tree(7), nullptr);
  // The array holds the closes too, paired both ways with their opens.
  EXPECT_EQ(src.view().size(), 9u);
  const Token* close = src.view().partner(*src.tree(1));
  EXPECT_EQ(close->kind(), Kind::Close);
  EXPECT_EQ(close - src.view().begin(), 7);
  EXPECT_EQ(src.view().partner(*close), src.tree(1));
}

TEST(Lexer, EmptySourceIsAnEmptyArray) {
  Source src("  // only a comment\n");
  ASSERT_TRUE(src.ok());
  EXPECT_TRUE(src.all().empty());
  EXPECT_EQ(src.spans().size(), 1u);
}

TEST(Lexer, ReportsErrors) {
  struct Bad {
    const char* source;
    const char* error;
  } cases[] = {
      {"a )", "1:3: unexpected closing `)`"},      {"( ]", "1:3: mismatched closing `]`"},
      {"x\n {", "2:2: unclosed delimiter"},        {"a ` b", "1:3: unexpected character ```"},
      {"\"open", "1:1: unterminated literal"},     {"/* /* */", "1:1: unterminated block comment"},
      {"r#\"x\"", "1:1: unterminated raw string"}, {"'1x", "1:1: stray `'`"},
  };
  for (const Bad& c : cases) {
    Source src(c.source);
    EXPECT_FALSE(src.ok()) << c.source;
    EXPECT_EQ(src.error(), c.error) << c.source;
  }
}

// Output made by the core: new strings escape what Rust source must, groups show one span.
TEST(Render, NewTokensOfTheCore) {
  Source src("x");
  TokenStream out;
  out.op("::", kCallSite);
  out.ident("core", kCallSite);
  out.open(Delim::Brace, 1);
  out.string(Str("q\"b\\s\n\t\r\0\x01\x7f é", 14), 1);
  out.close();
  out.open(Delim::None, kCallSite);
  out.punct('\'', true, kCallSite);
  out.ident("a", kCallSite);
  out.close();
  EXPECT_EQ(render(out, src), R"(:: core { "q\"b\\s\n\t\r\0\u{1}\u{7f} é" } « 'a »)");
  EXPECT_EQ(render_spans(out, src),
            R"(:@cs:@cs core@cs {@1:1 "q\"b\\s\n\t\r\0\u{1}\u{7f} é"@1:1 }@1:1 «@cs '@csa@cs »@cs)");
}

TEST(Render, ReusedGroupKeepsItsInnerSpans) {
  Source src("(a, b)");
  TokenStream out;
  out.reuse(*src.tree(0));
  out.reuse(*src.tree(2)); // the `,`
  out.reuse(*src.tree(0));
  EXPECT_EQ(render_spans(out, src), "(@1:1 a@1:2 ,@1:3 b@1:5 )@1:6 ,@1:3 (@1:1 a@1:2 ,@1:3 b@1:5 )@1:6");
}

} // namespace
} // namespace velto::test
