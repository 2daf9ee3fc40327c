// The error value: creation, combining, and its rendering as `compile_error!` invocations.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "diag/error.h"
#include "diag/messages.h"
#include "support/source.h"

namespace velto::test {
namespace {

std::string rendered(const Error& e, const Source& src) {
  TokenStream out;
  e.render(out);
  return render_spans(out, src);
}

size_t top_level_trees(const TokenStream& out) {
  size_t n = 0;
  int depth = 0;
  for (const velto_token& t : out.tokens()) {
    if (t.code == VELTO_CLOSE) {
      --depth;
      continue;
    }
    if (depth == 0) ++n;
    if (t.code == VELTO_OPEN) ++depth;
  }
  return n;
}

// Tokens as a test can see them: kind, joint flag, text (or character) and the three spans.
struct Tok {
  uint8_t kind;
  bool joint;
  std::string text;
  SpanId span;
};

TEST(ErrorRender, OneEntryTokenByToken) {
  Source src("struct S { x: u8 }");
  const SpanId start = src.tree(0)->span; // `struct`
  const SpanId end = src.tree(2)->span;   // the brace group
  Error e = Error::spanning(start, end, "bad");
  TokenStream out;
  e.render(out);

  const std::vector<Tok> expected = {
      {VELTO_PUNCT, true, ":", start},  {VELTO_PUNCT, false, ":", start}, {VELTO_IDENT, false, "core", start},
      {VELTO_PUNCT, true, ":", start},  {VELTO_PUNCT, false, ":", start}, {VELTO_IDENT, false, "compile_error", start},
      {VELTO_PUNCT, false, "!", start}, {VELTO_OPEN, false, "{", end},    {VELTO_STRING, false, "bad", end},
      {VELTO_CLOSE, false, "}", end},
  };
  ASSERT_EQ(out.tokens().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const velto_token& t = out.tokens()[i];
    const Tok& x = expected[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(t.code, x.kind);
    EXPECT_EQ(t.span, x.span);
    if (t.code == VELTO_PUNCT) {
      EXPECT_EQ(t.ch, static_cast<uint32_t>(x.text[0]));
      EXPECT_EQ(t.flag != 0, x.joint);
    } else if (t.code == VELTO_OPEN || t.code == VELTO_CLOSE) {
      EXPECT_EQ(t.flag, VELTO_BRACE);
      EXPECT_EQ(t.span_open, end);
      EXPECT_EQ(t.span_close, end);
    } else {
      EXPECT_EQ(out.text().substr(t.text, t.len), x.text);
    }
  }
  EXPECT_EQ(top_level_trees(out), 8u);
  EXPECT_EQ(render_spans(out, src),
            R"(:@1:1:@1:1 core@1:1 :@1:1:@1:1 compile_error@1:1 !@1:1 {@1:10-1:18 "bad"@1:10-1:18 }@1:10-1:18)");
}

TEST(ErrorRender, CallSiteOnEveryToken) {
  Source src("");
  Error e = Error::at(kCallSite, "Velto trait requires #[repr(transparent)]");
  EXPECT_EQ(
      rendered(e, src),
      R"(:@cs:@cs core@cs :@cs:@cs compile_error@cs !@cs {@cs "Velto trait requires #[repr(transparent)]"@cs }@cs)");
}

TEST(ErrorRender, SpanningANodeOfSeveralTokens) {
  Source src("#[repr(C, packed)] struct S;");
  // The node `C, packed`: its first token starts the range, its last one ends it.
  const Token* open = src.tree(3); // `(`
  ASSERT_EQ(open->kind(), Kind::Open);
  TokenStream node;
  node.print(src.view(), Range{open + 1, src.view().partner(*open)});
  Error e = Error::spanning(node, "unrecognized repr");
  EXPECT_EQ(rendered(e, src),
            R"(:@1:8:@1:8 core@1:8 :@1:8:@1:8 compile_error@1:8 !@1:8 {@1:11 "unrecognized repr"@1:11 }@1:11)");
}

TEST(ErrorRender, SpanningOneGroupUsesItsWholeSpan) {
  Source src("x (a, b) y");
  TokenStream node;
  node.reuse(*src.tree(1));
  Error e = Error::spanning(node, "m");
  ASSERT_EQ(e.entries().size(), 1u);
  EXPECT_EQ(src.describe(e.entries()[0].start), "1:3-1:8");
  EXPECT_EQ(src.describe(e.entries()[0].end), "1:3-1:8");

  // A group the core made counts the same way, as a whole.
  TokenStream made;
  made.open(Delim::Paren, src.tree(1)->span);
  made.ident("z", src.tree(0)->span);
  made.close();
  Error f = Error::spanning(made, "m");
  EXPECT_EQ(f.entries()[0].start, src.tree(1)->span);
  EXPECT_EQ(f.entries()[0].end, src.tree(1)->span);
}

TEST(ErrorRender, SpanningAnEmptyStreamIsAtTheCallSite) {
  Source src("x");
  TokenStream empty;
  Error e = Error::spanning(empty, "nothing");
  EXPECT_EQ(e.entries()[0].start, kCallSite);
  EXPECT_EQ(e.entries()[0].end, kCallSite);
  EXPECT_EQ(rendered(e, src), R"(:@cs:@cs core@cs :@cs:@cs compile_error@cs !@cs {@cs "nothing"@cs }@cs)");
}

TEST(ErrorRender, CombiningKeepsOrder) {
  Source src("a b c");
  Error a = Error::at(src.tree(0)->span, "first");
  Error b = Error::at(src.tree(1)->span, "second");
  Error c = Error::spanning(src.tree(1)->span, src.tree(2)->span, "third");
  a.combine(std::move(b));
  a.combine(std::move(c));
  EXPECT_TRUE(b.entries().empty()); // consumed
  ASSERT_EQ(a.entries().size(), 3u);
  EXPECT_EQ(a.entries()[0].message, "first");
  EXPECT_EQ(a.entries()[1].message, "second");
  EXPECT_EQ(a.entries()[2].message, "third");
  TokenStream out;
  a.render(out);
  EXPECT_EQ(top_level_trees(out), 24u);
  EXPECT_EQ(render(out, src), R"(:: core :: compile_error ! { "first" } :: core :: compile_error ! { "second" } )"
                              R"(:: core :: compile_error ! { "third" })");
  EXPECT_EQ(rendered(a, src).substr(rendered(a, src).rfind("compile_error")),
            R"(compile_error@1:3 !@1:3 {@1:5 "third"@1:5 }@1:5)");
  // Rendering leaves the value as it was.
  EXPECT_EQ(a.entries().size(), 3u);
}

TEST(ErrorRender, CollectStartsThenAppends) {
  Error all;
  EXPECT_TRUE(all.empty());
  collect(all, Error::at(kCallSite, "one"));
  ASSERT_FALSE(all.empty());
  collect(all, Error::at(kCallSite, "two"));
  ASSERT_EQ(all.entries().size(), 2u);
  EXPECT_EQ(all.entries()[1].message, "two");
}

TEST(ErrorRender, MessageWithQuotesAndBackslashes) {
  Source src("");
  const std::string message = R"(expected `"` or `\`, found "\n")";
  Error e = Error::at(kCallSite, as_str(message));
  TokenStream out;
  e.render(out);
  const velto_token& lit = out.tokens()[8];
  ASSERT_EQ(lit.code, VELTO_STRING);
  EXPECT_EQ(str(out.text().substr(lit.text, lit.len)), message); // the value, not an escaped form
  EXPECT_EQ(render(out, src), R"(:: core :: compile_error ! { "expected `\"` or `\\`, found \"\\n\"" })");
}

// The compile-error shape has three writers: render_compile_error, the constant answer of the
// entry functions when no memory is left (tied to it by the allocation-failure test, entry by
// entry), and the bridge's answer when the core's own cannot be converted. This ties the last:
// the bridge's text lexes to the very tokens the core writes for the internal error.
TEST(ErrorRender, TheBridgesInternalErrorIsTheCoresShape) {
  std::ifstream file(VELTO_SOURCE_DIR "/bridge/convert/lib.rs");
  ASSERT_TRUE(file) << "bridge/convert/lib.rs";
  std::stringstream whole;
  whole << file.rdbuf();
  const std::string bridge = whole.str();
  const std::string head = "\"::core::compile_error!";
  size_t at = bridge.find(head);
  ASSERT_NE(at, std::string::npos) << "the bridge's internal error";
  size_t end = bridge.find("\"\n", at + 1);
  ASSERT_NE(end, std::string::npos);
  std::string text;
  for (size_t i = at + 1; i < end; ++i) {
    if (bridge[i] == '\\') ++i; // the Rust literal's escapes: only `\"` in this text
    text += bridge[i];
  }
  Source bridge_src(text);
  ASSERT_TRUE(bridge_src.ok()) << text;
  TokenStream bridge_out;
  bridge_out.print(bridge_src.view(), bridge_src.all());
  TokenStream core_out;
  Error::at(kCallSite, msg::kInternal).render(core_out);
  Source none("");
  EXPECT_EQ(render(bridge_out, bridge_src), render(core_out, none));
  EXPECT_NE(render(core_out, none).find(VELTO_MSG_INTERNAL), std::string::npos);
}

} // namespace
} // namespace velto::test
