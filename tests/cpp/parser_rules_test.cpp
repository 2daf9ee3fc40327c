// The failure rules of the parse buffer, driven by tiny parse steps built from its API.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/source.h"
#include "syntax/parser.h"

namespace velto::test {
namespace {

using Step = std::function<Status(Parser&)>;

// Lets parse calls with different value types share the one Step signature: the parsed value is
// thrown away and only success or the moved-out error remains.
template <class T>
Status drop(Result<T> r) {
  if (!r.ok()) return r.take_error();
  return success();
}

// The step holds its own copy of the text, because the cases build their steps from temporaries
// and run them much later; the view handed to the parser points into that copy.
Step kw(std::string k) {
  return [k](Parser& p) { return drop(p.parse_keyword(as_str(k))); };
}
Step ident() {
  return [](Parser& p) { return drop(p.parse_ident()); };
}
Step punct(std::string op) {
  return [op](Parser& p) { return drop(p.parse_punct(as_str(op))); };
}
Step nothing() {
  return [](Parser&) { return success(); };
}
// A loop whose body reads nothing: its guard ends it and records a stall at the next token.
Step stall() {
  return [](Parser& p) {
    for (Progress step(p); step.next();) {
    }
    return success();
  };
}

// Runs the steps in order on the same parser and stops at the first failure, so later steps never
// see input after an error. An empty list succeeds without reading.
Step seq(std::vector<Step> steps) {
  return [steps](Parser& p) -> Status {
    for (const Step& s : steps) {
      Status r = s(p);
      if (!r.ok()) return r;
    }
    return success();
  };
}

// A group whose contents `inner` parses; its leftovers are recorded as the step returns.
Step group(Delim d, Step inner = nothing()) {
  return [d, inner](Parser& p) -> Status {
    // `g` lives until the lambda returns. By then `p` already stands past the group, while `inner`
    // reads only `g.content`, so what `inner` leaves unread is a matter for the group and not for
    // `p`.
    VELTO_TRY_LET(g, p.parse_group(d));
    return inner(g.content);
  };
}

// The same, but `after` goes on reading past the group while the group is still held, so that
// its leftovers are recorded after those of what follows it.
Step held(Delim d, Step inner, Step after) {
  return [d, inner, after](Parser& p) -> Status {
    VELTO_TRY_LET(g, p.parse_group(d));
    // A failure inside the group returns here, so `after` does not run and the inner error is the
    // one reported.
    VELTO_TRY(inner(g.content));
    return after(p);
  };
}

// A group taken whole: its contents never count as leftovers.
Step whole(Delim d) {
  return [d](Parser& p) { return drop(p.skip_group(d)); };
}

// Tries the alternatives in order: "kw:x", "punct:x", "ident", "lifetime", "paren", "end".
Step choose(std::vector<std::string> alternatives) {
  return [alternatives](Parser& p) -> Status {
    // Each peek that misses leaves its name behind for `look.error()`: on `x`, the alternatives
    // `kw:struct` and `kw:enum` end as "expected `struct` or `enum`". The order of the list is
    // therefore the order in the message.
    Lookahead look(p);
    for (const std::string& a : alternatives) {
      // The lookahead keeps its alternatives' texts: views into `alternatives`, which outlives it.
      Str word = as_str(std::string_view(a).substr(a.find(':') + 1));
      if (a.rfind("kw:", 0) == 0) {
        if (look.peek_keyword(word)) return drop(p.parse_keyword(word));
      } else if (a.rfind("punct:", 0) == 0) {
        if (look.peek_punct(word)) return drop(p.parse_punct(word));
      } else if (a == "ident") {
        if (look.peek_ident()) return drop(p.parse_ident());
      } else if (a == "lifetime") {
        if (look.peek_lifetime()) return drop(p.parse_lifetime());
      } else if (a == "paren") {
        if (look.peek_group(Delim::Paren)) return group(Delim::Paren)(p);
      } else if (a == "end") {
        // Matching the end consumes nothing; the step just succeeds.
        if (look.peek_end()) return success();
      }
    }
    // Reached when no alternative matched, and also for an empty list, which is how the cases get
    // the messages that name no expectation.
    return look.error();
  };
}

// "ok", or the one entry as "message@start" ("message@start..end" when the ends differ).
std::string outcome(const Source& src, const Step& step) {
  // The call site is the span for errors that have no token to point at, such as the end of the
  // outermost input; `describe` shows it as `cs`.
  Checked r = parse_complete(src.view(), src.all(), kCallSite, [&](Parser& p) { return step(p); });
  if (r.ok()) return "ok";
  auto e = r.error().entries();
  // Any other number of entries becomes a text that no expected outcome equals, so the case fails
  // and shows the count.
  if (e.size() != 1) return "entries: " + std::to_string(e.size());
  std::string s = str(e[0].message) + "@" + src.describe(e[0].start);
  // Two dots join two different spans. A single span that covers a whole group already prints as
  // `1:4-1:6` and does not come through here.
  if (e[0].end != e[0].start) s += ".." + src.describe(e[0].end);
  return s;
}

// One row of the tables: `step` runs over `source`, and `expected` is compared with the text from
// `outcome`, position included.
struct RuleCase {
  const char* name;
  const char* source;
  Step step;
  const char* expected;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name and source of a
// failing case instead of its raw bytes.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name << ": " << c.source; }

class Rules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(Rules, MessageAndSpan) {
  const RuleCase& c = GetParam();
  Source src(c.source);
  // Stops the case here, since a source the lexer refuses still holds the tokens before the fault
  // and could give a misleading outcome.
  ASSERT_TRUE(src.ok()) << src.error();
  EXPECT_EQ(outcome(src, c.step), c.expected);
}

// N is the invisible group, written with « and » in the sources.
const Delim P = Delim::Paren, B = Delim::Brace, K = Delim::Bracket, N = Delim::None;

// A missing item is reported at the token found there, or at only the opening delimiter when a
// group stands there. At the end of a group it is the closing delimiter: in `(a  )` the `)` is the
// fifth character, hence 1:5. At the outermost end it is the call site.
INSTANTIATE_TEST_SUITE_P(
    MissingKeywordIdentGroup, Rules,
    ::testing::Values(
        RuleCase{"keyword at token", "struct S", kw("fn"), "expected `fn`@1:1"},
        RuleCase{"keyword at group opens", "(x)", kw("fn"), "expected `fn`@1:1"},
        RuleCase{"keyword at group opens, not whole", "x [a b]", seq({ident(), kw("fn")}), "expected `fn`@1:3"},
        RuleCase{"keyword at end outermost", "", kw("fn"), "unexpected end of input, expected `fn`@cs"},
        RuleCase{"keyword at end of group", "(a  )", group(P, seq({ident(), kw("fn")})),
                 "unexpected end of input, expected `fn`@1:5"},
        RuleCase{"ident found keyword", "struct", ident(), "expected identifier, found keyword `struct`@1:1"},
        RuleCase{"raw ident is no keyword", "r#struct", ident(), "ok"},
        RuleCase{"ident at literal", "1", ident(), "expected identifier@1:1"},
        RuleCase{"ident at end outermost", "", ident(), "unexpected end of input, expected identifier@cs"},
        RuleCase{"ident at end of brackets", "[]", group(K, ident()),
                 "unexpected end of input, expected identifier@1:2"},
        RuleCase{"group at token", "x", group(P), "expected parentheses@1:1"},
        RuleCase{"group at other group", "[a]", group(B), "expected curly braces@1:1"},
        RuleCase{"group at end outermost", "", group(K), "unexpected end of input, expected square brackets@cs"},
        RuleCase{"group at end of group", "( )", group(P, group(B)),
                 "unexpected end of input, expected curly braces@1:3"}));

// Unlike keywords, identifiers and groups, a missing operator at the end gets no "unexpected end
// of input" prefix. An operator must match as a whole and its characters must be adjacent: `- >`
// and `-=` both fail for `->` and point at the `-`.
INSTANTIATE_TEST_SUITE_P(Punctuation, Rules,
                         ::testing::Values(RuleCase{"at token", "a", punct(","), "expected `,`@1:1"},
                                           RuleCase{"at end outermost, no prefix", "", punct("->"), "expected `->`@cs"},
                                           RuleCase{"at end of group, no prefix", "(a)",
                                                    group(P, seq({ident(), punct(";")})), "expected `;`@1:3"},
                                           RuleCase{"at group opens", "{}", punct(","), "expected `,`@1:1"},
                                           RuleCase{"first char found", "-= x", punct("->"), "expected `->`@1:1"},
                                           RuleCase{"alone chars are no operator", "- >", punct("->"),
                                                    "expected `->`@1:1"},
                                           RuleCase{"joint operator", "->", punct("->"), "ok"}));

// The wording depends on how many alternatives remain: one stands alone, two are joined by "or",
// three or more follow "one of:". The end shows as the closing delimiter of the enclosing group;
// outermost there is none, so it drops out, and with nothing left to name the message is
// "unexpected token".
INSTANTIATE_TEST_SUITE_P(
    Choice, Rules,
    ::testing::Values(
        RuleCase{"one", "x", choose({"kw:struct"}), "expected `struct`@1:1"},
        RuleCase{"two", "x", choose({"kw:struct", "kw:enum"}), "expected `struct` or `enum`@1:1"},
        RuleCase{"one of", "x", choose({"kw:struct", "kw:enum", "punct:::"}),
                 "expected one of: `struct`, `enum`, `::`@1:1"},
        RuleCase{"named kinds", "1", choose({"ident", "lifetime", "paren"}),
                 "expected one of: identifier, lifetime, parentheses@1:1"},
        RuleCase{"at end outermost", "", choose({"kw:struct", "kw:enum"}),
                 "unexpected end of input, expected `struct` or `enum`@cs"},
        RuleCase{"at end of group", "()", group(P, choose({"kw:struct", "kw:enum"})),
                 "unexpected end of input, expected `struct` or `enum`@1:2"},
        RuleCase{"end shows as paren", "(x)", group(P, choose({"punct:,", "end"})), "expected `,` or `)`@1:2"},
        RuleCase{"end shows as brace", "{x}", group(B, choose({"punct:,", "punct:;", "end"})),
                 "expected one of: `,`, `;`, `}`@1:2"},
        RuleCase{"end left out outermost", "x", choose({"punct:,", "end"}), "expected `,`@1:1"},
        RuleCase{"no alternative, token", "x", choose({"end"}), "unexpected token@1:1"},
        RuleCase{"no alternative, group", "[a, b]", choose({"end"}), "unexpected token@1:1-1:6"},
        RuleCase{"no alternative, end outermost", "", choose({}), "unexpected end of input@cs"},
        RuleCase{"no alternative, end of group", "{ }", group(B, choose({})), "unexpected end of input@1:3"},
        RuleCase{"taken", "enum", choose({"kw:struct", "kw:enum"}), "ok"}));

// Unread tokens are reported by position, not by the order in which they were recorded. In the
// held case `(a b) [c d]`, `d` at 1:10 is recorded first, since the second group is let go first,
// yet `b` at 1:4 wins. A step that fails outright beats any recorded leftover, even one further
// left.
INSTANTIATE_TEST_SUITE_P(
    CompleteParse, Rules,
    ::testing::Values(
        RuleCase{"in parens", "(a b)", group(P, ident()), "unexpected token, expected `)`@1:4"},
        RuleCase{"in braces", "{a b}", group(B, ident()), "unexpected token, expected `}`@1:4"},
        RuleCase{"leftover group in brackets", "[a (b)]", group(K, ident()), "unexpected token, expected `]`@1:4-1:6"},
        RuleCase{"earliest leftover wins, siblings", "(a b) [c d]", seq({group(P, ident()), group(K, ident())}),
                 "unexpected token, expected `)`@1:4"},
        RuleCase{"earliest leftover wins, nested", "[(a b) c]", group(K, group(P, ident())),
                 "unexpected token, expected `)`@1:5"},
        RuleCase{"recorded beats outermost leftover", "(a b) c", group(P, ident()),
                 "unexpected token, expected `)`@1:4"},
        RuleCase{"failing step beats recorded", "(a b) c", seq({group(P, ident()), punct(";")}), "expected `;`@1:7"},
        RuleCase{"outermost", "a b", ident(), "unexpected token@1:3"},
        RuleCase{"outermost group", "a (b)", ident(), "unexpected token@1:3-1:5"},
        RuleCase{"all consumed", "a (b c)", seq({ident(), group(P, seq({ident(), ident()}))}), "ok"},
        RuleCase{"recorded when the group is let go", "(a b)", held(P, ident(), nothing()),
                 "unexpected token, expected `)`@1:4"},
        RuleCase{"recorded when let go, inner group", "[x (a b)]",
                 group(K, seq({ident(), held(P, ident(), nothing())})), "unexpected token, expected `)`@1:7"},
        RuleCase{"recorded late, the earlier leftover wins", "(a b) [c d]", held(P, ident(), group(K, ident())),
                 "unexpected token, expected `)`@1:4"},
        RuleCase{"recorded late, beats a later stall", "(a b) c d", held(P, ident(), stall()),
                 "unexpected token, expected `)`@1:4"},
        RuleCase{"group taken whole", "(a b) [c]", seq({whole(P), whole(K)}), "ok"},
        RuleCase{"group taken whole, leftover after", "(a b) c", whole(P), "unexpected token@1:7"}));

// Invisible groups are looked through when a token is wanted, and empty ones count as no input. A
// leftover inside one gets no "expected" part, since no visible delimiter closes it: `b` in `(«a
// b»)` is plain, while `c` in `(«b» c)` expects `)`. Columns count characters, so « takes one.
INSTANTIATE_TEST_SUITE_P(
    InvisibleGroups, Rules,
    ::testing::Values(
        RuleCase{"looked through", "«struct» «(x)»", seq({kw("struct"), group(P, ident())}), "ok"},
        RuleCase{"leftover inside, outermost", "«a b»", ident(), "unexpected token@1:4"},
        RuleCase{"leftover inside parens", "(«a b»)", group(P, ident()), "unexpected token@1:5"},
        RuleCase{"leftover after one in parens", "(«b» c)", group(P, ident()), "unexpected token, expected `)`@1:6"},
        RuleCase{"delimited group inside", "«(a b)»", group(P, ident()), "unexpected token, expected `)`@1:5"},
        RuleCase{"own scope", "«a b»", group(N, ident()), "unexpected token@1:4"},
        RuleCase{"empty ones skipped", "(«a» «» ««»«»»)", group(P, ident()), "ok"},
        RuleCase{"empty one is no input", "(a «»)", group(P, seq({ident(), choose({"punct:,", "end"})})), "ok"},
        RuleCase{"empty one at end outermost", "«»", kw("fn"), "unexpected end of input, expected `fn`@cs"},
        RuleCase{"empty one before token", "«» x", kw("fn"), "expected `fn`@1:4"}));

// A recursive step past the depth limit reports an error instead of recursing further.
TEST(Nesting, TooDeepIsAnError) {
  std::string text;
  // Ten levels more than allowed, so the limit is met before the text runs out.
  for (int i = 0; i < kMaxDepth + 10; ++i) text += "(";
  for (int i = 0; i < kMaxDepth + 10; ++i) text += ")";
  Source src(text);
  ASSERT_TRUE(src.ok()) << src.error();
  // A named std::function, because the lambda has to refer to itself. It is captured by reference,
  // so `nested` must outlive the parse.
  std::function<Status(Parser&)> nested = [&](Parser& p) -> Status {
    // The guard stays alive across the recursive call below, so the depth it checks grows with
    // each open group.
    Parser::Nest nest(p);
    if (nest.too_deep()) return nest.error();
    // Ends the recursion inside the innermost group, where there is nothing more to open.
    if (p.at_end()) return success();
    return group(P, nested)(p);
  };
  // The first call stands at column 1 and each further one a column on, which is why the position
  // checked below follows from kMaxDepth.
  std::string got = outcome(src, nested);
  EXPECT_EQ(got.rfind("nesting too deep", 0), 0u) << got;
  // The innermost group the limit stopped at.
  EXPECT_NE(got.find("@1:" + std::to_string(kMaxDepth + 1)), std::string::npos) << got;

  // The same step within the limit: three groups are opened and the fourth call finds the end, so
  // the error above comes from the depth and not from the step.
  Source shallow("((()))");
  EXPECT_EQ(outcome(shallow, nested), "ok");
}

} // namespace
} // namespace velto::test
