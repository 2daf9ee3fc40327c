// The crate path: fixed runs writing it in place of `:: velto` where a path starts, and the
// reading of `crate = <value>` into that path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_lex.h"
#include "support/source.h"
#include "syntax/grammar.h"
#include "token/output_runs.h"

namespace velto::test {
namespace {

// A run lexed from `text` as the table is, with its own copy of the text.
struct OwnRun {
  explicit OwnRun(std::string s) : text(std::move(s)) {
    tokens.resize(run_lex(text.c_str(), nullptr, 0));
    run_lex(text.c_str(), tokens.data(), 0);
    for (uint32_t i = 0; i < tokens.size(); ++i)
      if (tokens[i].code == VELTO_OPEN || tokens[i].code == VELTO_CLOSE) groups.push_back(static_cast<uint8_t>(i));
  }
  RunView view() const {
    return RunView{tokens.data(), static_cast<uint32_t>(tokens.size()), groups.data(),
                   static_cast<uint32_t>(groups.size()), Str(text.data(), text.size())};
  }
  std::string text;
  std::vector<velto_token> tokens;
  std::vector<uint8_t> groups;
};

// `f :: velto` as a string's content lexes it: two identifiers and `::`, all at span `span`.
TokenStream facade_path(SpanId span) {
  TokenStream path;
  path.ident("f", span);
  path.op("::", span);
  path.ident("velto", span);
  return path;
}

TEST(CratePath, ReplacesVeltoWhereAPathStarts) {
  struct Case {
    const char* run;
    const char* expected;
  };
  const Case cases[] = {
      {":: velto :: Velto for", "f :: velto :: Velto for"},
      {"use :: velto :: __private :: A ;", "use f :: velto :: __private :: A ;"},
      {"{ let _ = || { :: velto :: a :: < X > ( ) ; } ; }", "{ let _ = || { f :: velto :: a :: < X > ( ) ; } ; }"},
      {"< Self , :: velto :: B > ( x , :: velto :: C )", "< Self , f :: velto :: B > ( x , f :: velto :: C )"},
      {"unsafe impl :: velto :: T", "unsafe impl f :: velto :: T"},
      {"fn g ( ) -> :: velto :: R", "fn g ( ) -> f :: velto :: R"},
      {"x as :: velto :: T", "x as f :: velto :: T"},
      // Not the start of a path: a segment before it, or generic arguments closed before it.
      {"Self :: velto ( _from )", "Self :: velto ( _from )"},
      {"T :: velto :: X", "T :: velto :: X"},
      {":: velto :: Layout :: < Self > :: velto", "f :: velto :: Layout :: < Self > :: velto"},
      // Other names, and colons that are not `::`.
      {":: velto_custom :: x :: veltos", ":: velto_custom :: x :: veltos"},
      {"fn velto ( a : velto )", "fn velto ( a : velto )"},
  };
  Source none("");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.run);
    OwnRun run(c.run);
    TokenStream out;
    out.set_crate_path(facade_path(7));
    out.run(run.view(), 3);
    EXPECT_EQ(render(out, none), c.expected);
    // Without a crate path, the run is written as it stands.
    TokenStream plain;
    plain.run(run.view(), 3);
    EXPECT_EQ(render(plain, none), c.run);
  }
}

TEST(CratePath, SpansAndGroupsAcrossRuns) {
  // A group opened by one run and closed by another pairs up as without a crate path; the
  // path's tokens keep their own span, the run's tokens get the run's.
  OwnRun head("{ :: velto :: a (");
  OwnRun tail(") ; :: velto :: b }");
  Source none("");
  TokenStream out;
  out.set_crate_path(facade_path(7));
  out.run(head.view(), 3);
  out.ident("x", 5);
  out.run(tail.view(), 3);
  EXPECT_EQ(render(out, none), "{ f :: velto :: a ( x ) ; f :: velto :: b }");
  std::vector<std::string> spans;
  for (const velto_token& t : out.tokens()) spans.push_back(std::to_string(t.span));
  EXPECT_EQ(spans, (std::vector<std::string>{"3", "7", "7", "7", "7", "3", "3", "3", "3", "5",
                                             "3", "3", "7", "7", "7", "7", "3", "3", "3", "3"}));
  // Every open entry names its close entry and back, as TokenView::read requires.
  TokenView view;
  EXPECT_TRUE(TokenView::read(out.view(), &view));
  const auto& t = out.tokens();
  EXPECT_EQ(t[0].match, t.size() - 1);
  EXPECT_EQ(t[t.size() - 1].match, 0u);
}

// Every `:: velto` of the generators' runs starts a path: each one becomes the crate path, so
// a run added later gets it without further work.
TEST(CratePath, EveryRuntimePathOfTheRunsIsReplaced) {
  const RunView views[] = {
#define VELTO_RUN_VIEW(name, text) runs::name,
      VELTO_OUTPUT_RUNS(VELTO_RUN_VIEW)
#undef VELTO_RUN_VIEW
  };
  Source none("");
  int replaced = 0;
  for (uint32_t r = 0; r < runs::kRunCount; ++r) {
    TokenStream plain, with_path;
    with_path.set_crate_path(facade_path(7));
    plain.run(views[r], 0);
    with_path.run(views[r], 0);
    std::string before = " " + render(plain, none) + " ";
    std::string expected = before;
    for (size_t at = 0; (at = expected.find(" :: velto :: ", at)) != std::string::npos; at += 11) {
      expected.replace(at, 9, " f :: velto");
      ++replaced;
    }
    EXPECT_EQ(" " + render(with_path, none) + " ", expected) << runs::kTexts[r];
  }
  EXPECT_GT(replaced, 10);
}

// The value of `crate = ...` read into the path it names.
struct Value {
  const char* value;
  CrateValue kind;
  const char* path; // rendered with spans
};

TEST(CratePath, ReadsPathsAndStrings) {
  const Value cases[] = {
      {"\"::f::velto\"", CrateValue::String, ":@1:1:@1:1 f@1:1 :@1:1:@1:1 velto@1:1"},
      {"\"  f :: r#velto \"", CrateValue::String, "f@1:1 :@1:1:@1:1 r#velto@1:1"},
      {"r#\"crate::v\"#", CrateValue::String, "crate@1:1 :@1:1:@1:1 v@1:1"},
      {"r\"super::super::x\"", CrateValue::String, "super@1:1 :@1:1:@1:1 super@1:1 :@1:1:@1:1 x@1:1"},
      {"::f::velto", CrateValue::Path, ":@1:1:@1:2 f@1:3 :@1:4:@1:5 velto@1:6"},
      {"«self::v»", CrateValue::Path, "self@1:2 :@1:6:@1:7 v@1:8"},
      {"«\"v\"»", CrateValue::String, "v@1:2"},
      // Strings that do not hold a path.
      {"\"\"", CrateValue::BadString, ""},
      {"\"a b\"", CrateValue::BadString, ""},
      {"\"a::\"", CrateValue::BadString, ""},
      {"\"a:b\"", CrateValue::BadString, ""},
      {"\"a::<T>\"", CrateValue::BadString, ""},
      {"\"fn\"", CrateValue::BadString, ""},
      {"\"1a\"", CrateValue::BadString, ""},
      {"\"r#crate\"", CrateValue::BadString, ""},
      {"\"r#_::a\"", CrateValue::BadString, ""},
      {"\"\\x61\"", CrateValue::BadString, ""},
      {"\"a\"suffix", CrateValue::BadString, ""},
      {"\"é\"", CrateValue::BadString, ""},
      // Neither.
      {"", CrateValue::Other, ""},
      {"5", CrateValue::Other, ""},
      {"b\"a\"", CrateValue::Other, ""},
      {"a::b<T>", CrateValue::Other, ""},
      {"a + b", CrateValue::Other, ""},
      {"(a)", CrateValue::Other, ""},
      {"a::", CrateValue::Other, ""},
  };
  for (const Value& c : cases) {
    SCOPED_TRACE(c.value);
    Source src(c.value);
    ASSERT_TRUE(src.ok()) << src.error();
    TokenStream path;
    const Token* literal = nullptr;
    CrateValue kind = read_crate_path(src.view(), src.all(), path, &literal);
    EXPECT_EQ(static_cast<int>(kind), static_cast<int>(c.kind));
    EXPECT_FALSE(path.failed());
    EXPECT_EQ(render_spans(path, src), c.path);
    bool string = c.kind == CrateValue::String || c.kind == CrateValue::BadString;
    EXPECT_EQ(literal != nullptr, string);
  }
}

} // namespace
} // namespace velto::test
