// The cast-function declaration parser: the record it builds and every way it refuses input.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "custom/function.h"
#include "support/source.h"
#include "syntax/grammar.h"

namespace velto::test {
namespace {

// A declaration and the attribute's argument tokens, parsed the way the attribute entry does it.
class Declaration {
 public:
  explicit Declaration(std::string item, std::string args = "")
      : item_(std::move(item)), args_(std::move(args)), result_(run()) {}

  const Source& item() const { return item_; }
  const Source& args() const { return args_; }
  Outcome<Function>& result() { return *result_; }
  bool lexed() const { return item_.ok() && args_.ok(); }

 private:
  std::optional<Outcome<Function>> run() {
    if (!lexed()) return std::nullopt;
    return parse_complete(item_.view(), item_.all(), kCallSite,
                          [&](Parser& p) { return parse_function(p, args_.view()); });
  }

  Source item_;
  Source args_;
  std::optional<Outcome<Function>> result_;
};

template <class Emit>
std::string shown(const Source& src, Emit emit) {
  TokenStream out;
  emit(out);
  return render(out, src);
}

std::string token(const Source& src, const Token* t) {
  if (!t) return "-";
  return shown(src, [&](TokenStream& out) { out.reuse(*t); });
}

// Every field of the record, one `key=value` per field.
std::string summary(const Function& f, const Source& src) {
  std::string attrs;
  for (const Attribute& a : f.outer_attrs) {
    if (!attrs.empty()) attrs += " | ";
    attrs += shown(src, [&](TokenStream& out) { print(out, f.tokens, a); });
  }
  std::string r = "attrs=[" + attrs + "]";
  r += " vis=[" + shown(src, [&](TokenStream& out) { print(out, f.tokens, f.visibility); }) + "]";
  r += " const=" + token(src, f.const_kw);
  r += " async=" + token(src, f.async_kw);
  r += " unsafe=" + token(src, f.unsafe_kw);
  r += " abi=" + token(src, f.extern_abi.extern_kw) + " " + token(src, f.extern_abi.name);
  r += " fn=" + token(src, f.fn_kw);
  r += " name=" + token(src, f.fn_name);
  r += " generics=[" + shown(src, [&](TokenStream& out) { print_generic_params(out, f.tokens, f.generics); }) + "]";
  r += " arg=" + token(src, f.arg_name) + token(src, f.arg_colon);
  r += " from=[" + shown(src, [&](TokenStream& out) { print(out, f.tokens, f.source_ty); }) + "]";
  r += " arrow=" + token(src, f.return_arrow) + token(src, f.return_arrow ? f.return_arrow + 1 : nullptr);
  r += " to=[" + shown(src, [&](TokenStream& out) { print(out, f.tokens, f.target_ty); }) + "]";
  r += " where=[" + shown(src, [&](TokenStream& out) { print_where_clause(out, f.tokens, f.generics); }) + "]";
  r += " semi=" + token(src, f.semicolon);
  return r;
}

// "message @ span", or "message @ start..end" when the two differ.
std::string described(const Error& e, const Source& src) {
  std::string r;
  for (const ErrorEntry& entry : e.entries()) {
    if (!r.empty()) r += "; ";
    r += str(entry.message) + " @ " + src.describe(entry.start);
    if (entry.end != entry.start) r += ".." + src.describe(entry.end);
  }
  return r;
}

struct Accepted {
  const char* item;
  const char* summary;
};

void PrintTo(const Accepted& c, std::ostream* os) { *os << c.item; }

class AcceptedTable : public ::testing::TestWithParam<Accepted> {};

TEST_P(AcceptedTable, BuildsTheRecord) {
  const Accepted& c = GetParam();
  Declaration d(c.item);
  ASSERT_TRUE(d.lexed());
  auto& r = d.result();
  ASSERT_TRUE(r.ok()) << described(r.error(), d.item());
  EXPECT_EQ(summary(*r, d.item()), c.summary);
}

INSTANTIATE_TEST_SUITE_P(
    CustomParse, AcceptedTable,
    ::testing::Values(
        Accepted{"pub fn from_str(s: &str) -> &Name;",
                 "attrs=[] vis=[pub] const=- async=- unsafe=- abi=- - fn=fn name=from_str generics=[] arg=s: "
                 "from=[& str] arrow=-> to=[& Name] where=[] semi=;"},
        // Every qualifier, in the one order accepted, and a restricted visibility.
        Accepted{R"(pub(crate) const unsafe extern "C" fn f(x: &A) -> &B;)",
                 R"(attrs=[] vis=[pub ( crate )] const=const async=- unsafe=unsafe abi=extern "C" fn=fn name=f )"
                 "generics=[] arg=x: from=[& A] arrow=-> to=[& B] where=[] semi=;"},
        Accepted{"const unsafe fn f(x: &A) -> &B;",
                 "attrs=[] vis=[] const=const async=- unsafe=unsafe abi=- - fn=fn name=f generics=[] arg=x: "
                 "from=[& A] arrow=-> to=[& B] where=[] semi=;"},
        Accepted{"async fn f(x: &A) -> &B;",
                 "attrs=[] vis=[] const=- async=async unsafe=- abi=- - fn=fn name=f generics=[] arg=x: "
                 "from=[& A] arrow=-> to=[& B] where=[] semi=;"},
        // An ABI without a name, and one named by a raw string.
        Accepted{"extern fn f(x: &A) -> &B;",
                 "attrs=[] vis=[] const=- async=- unsafe=- abi=extern - fn=fn name=f generics=[] arg=x: "
                 "from=[& A] arrow=-> to=[& B] where=[] semi=;"},
        Accepted{R"(pub(in crate::m) extern r#"C"# fn f(x: &A) -> &B;)",
                 R"(attrs=[] vis=[pub ( in crate :: m )] const=- async=- unsafe=- abi=extern r#"C"# fn=fn name=f )"
                 "generics=[] arg=x: from=[& A] arrow=-> to=[& B] where=[] semi=;"},
        // Attributes and doc comments in source order.
        Accepted{"/// Makes one.\n#[inline(always)]\n#[must_use] fn f(x: &A) -> &B;",
                 R"(attrs=[# [ doc = " Makes one." ] | # [ inline ( always ) ] | # [ must_use ]] vis=[] const=- )"
                 "async=- unsafe=- abi=- - fn=fn name=f generics=[] arg=x: from=[& A] arrow=-> to=[& B] "
                 "where=[] semi=;"},
        // The trailing comma of the argument list is accepted and dropped.
        Accepted{"fn f(x: &A,) -> &B;",
                 "attrs=[] vis=[] const=- async=- unsafe=- abi=- - fn=fn name=f generics=[] arg=x: from=[& A] "
                 "arrow=-> to=[& B] where=[] semi=;"},
        // The where clause comes after the return type and is stored with the generics.
        Accepted{"fn f<T>(x: &A<T>) -> &B<T> where T: Copy;",
                 "attrs=[] vis=[] const=- async=- unsafe=- abi=- - fn=fn name=f generics=[< T >] arg=x: "
                 "from=[& A < T >] arrow=-> to=[& B < T >] where=[where T : Copy] semi=;"},
        Accepted{"fn f<'a, T: ?Sized>(x: &'a mut A<T>) -> &'a mut B<T> where T: 'a, A<T>: Sized,;",
                 "attrs=[] vis=[] const=- async=- unsafe=- abi=- - fn=fn name=f generics=[< 'a , T : ? Sized >] "
                 "arg=x: from=[& 'a mut A < T >] arrow=-> to=[& 'a mut B < T >] "
                 "where=[where T : 'a , A < T >: Sized ,] semi=;"},
        // Raw identifiers are never reserved words; by-value types are taken as written.
        Accepted{"fn r#fn(r#self: Inner) -> Outer;",
                 "attrs=[] vis=[] const=- async=- unsafe=- abi=- - fn=fn name=r#fn generics=[] arg=r#self: "
                 "from=[Inner] arrow=-> to=[Outer] where=[] semi=;"},
        // Tokens a macro hands over inside invisible groups are looked through.
        Accepted{"«pub» fn f(x: «&A») -> «&B»;",
                 "attrs=[] vis=[« pub »] const=- async=- unsafe=- abi=- - fn=fn name=f generics=[] arg=x: "
                 "from=[« & A »] arrow=-> to=[« & B »] where=[] semi=;"}));

TEST(CustomParse, RecordKeepsTheInputSpans) {
  Declaration d("fn f(x: &A,) -> &B;");
  auto& r = d.result();
  ASSERT_TRUE(r.ok()) << described(r.error(), d.item());
  const Source& s = d.item();
  EXPECT_EQ(s.describe(r->fn_kw->span), "1:1");
  EXPECT_EQ(s.describe(r->fn_name->span), "1:4");
  EXPECT_EQ(s.describe(r->arg_parens.open), "1:5");
  EXPECT_EQ(s.describe(r->arg_parens.close), "1:12");
  EXPECT_EQ(s.describe(r->arg_parens.whole), "1:5-1:12");
  EXPECT_EQ(s.describe(r->arg_name->span), "1:6");
  EXPECT_EQ(s.describe(r->arg_colon->span), "1:7");
  EXPECT_EQ(s.describe(r->return_arrow[0].span), "1:14");
  EXPECT_EQ(s.describe(r->return_arrow[1].span), "1:15");
  EXPECT_EQ(s.describe(r->semicolon->span), "1:19");
  TokenStream types;
  print(types, r->tokens, r->source_ty);
  print(types, r->tokens, r->target_ty);
  EXPECT_EQ(render_spans(types, s), "&@1:9 A@1:10 &@1:17 B@1:18");
}

struct Refused {
  const char* item;
  const char* args;
  const char* error;    // described against the item's source
  bool in_args = false; // the error's spans are those of the argument tokens
};

void PrintTo(const Refused& c, std::ostream* os) { *os << c.item << " / args: " << c.args; }

class RefusedTable : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedTable, ReportsOneError) {
  const Refused& c = GetParam();
  Declaration d(c.item, c.args);
  ASSERT_TRUE(d.lexed());
  auto& r = d.result();
  ASSERT_FALSE(r.ok()) << summary(*r, d.item());
  EXPECT_EQ(described(r.error(), c.in_args ? d.args() : d.item()), c.error);
}

INSTANTIATE_TEST_SUITE_P(
    CustomParse, RefusedTable,
    ::testing::Values(
        // No `fn`: another item, the qualifiers out of order, or nothing left.
        Refused{"struct S;", "", "expected `fn` @ 1:1"},
        Refused{"unsafe const fn f(x: &A) -> &B;", "", "expected `fn` @ 1:8"},
        Refused{"async const fn f(x: &A) -> &B;", "", "expected `fn` @ 1:7"},
        Refused{"extern 1 fn f(x: &A) -> &B;", "", "expected `fn` @ 1:8"},
        Refused{"extern b\"C\" fn f(x: &A) -> &B;", "", "expected `fn` @ 1:8"},
        Refused{"", "", "unexpected end of input, expected `fn` @ cs"},
        Refused{"pub unsafe", "", "unexpected end of input, expected `fn` @ cs"},
        // The name.
        Refused{"fn (x: &A) -> &B;", "", "expected identifier @ 1:4"},
        Refused{"fn", "", "unexpected end of input, expected identifier @ cs"},
        Refused{"fn self(x: &A) -> &B;", "", "expected identifier, found keyword `self` @ 1:4"},
        Refused{"fn _(x: &A) -> &B;", "", "expected identifier, found keyword `_` @ 1:4"},
        // The argument list.
        Refused{"fn f -> &B;", "", "expected parentheses @ 1:6"},
        Refused{"fn f[x: &A] -> &B;", "", "expected parentheses @ 1:5"},
        Refused{"fn f", "", "unexpected end of input, expected parentheses @ cs"},
        // The argument's name: end of the list, keywords, patterns.
        Refused{"fn f() -> &B;", "", "unexpected end of input, expected identifier @ 1:6"},
        Refused{"fn f(self) -> &Self;", "", "expected identifier, found keyword `self` @ 1:6"},
        Refused{"fn f(&self) -> &Self;", "", "expected identifier @ 1:6"},
        Refused{"fn f(mut x: &A) -> &B;", "", "expected identifier, found keyword `mut` @ 1:6"},
        Refused{"fn f(_: &A) -> &B;", "", "expected identifier, found keyword `_` @ 1:6"},
        Refused{"fn f((a, b): &A) -> &B;", "", "expected identifier @ 1:6"},
        // The colon, at the token found or at the closing parenthesis.
        Refused{"fn f(x) -> &B;", "", "expected `:` @ 1:7"}, Refused{"fn f(x &A) -> &B;", "", "expected `:` @ 1:8"},
        // Surplus arguments span from the first to the last remaining token tree.
        Refused{"fn f(x: &A, y: &A) -> &B;", "",
                "velto_custom function is required to have a single argument @ 1:13..1:17"},
        Refused{"fn f(x: &A, y: &A,) -> &B;", "",
                "velto_custom function is required to have a single argument @ 1:13..1:18"},
        Refused{"fn f(x: &A, (y, z)) -> &B;", "",
                "velto_custom function is required to have a single argument @ 1:13-1:18"},
        Refused{"fn f(x: &A, y: [u8; 4]) -> &B;", "",
                "velto_custom function is required to have a single argument @ 1:13..1:16-1:22"},
        Refused{"fn f(x: &A,,) -> &B;", "", "velto_custom function is required to have a single argument @ 1:12"},
        Refused{"fn f(x: &A y) -> &B;", "", "velto_custom function is required to have a single argument @ 1:12"},
        // The arrow: missing, at the end, or written with a space.
        Refused{"fn f(x: &A);", "", "expected `->` @ 1:12"}, Refused{"fn f(x: &A)", "", "expected `->` @ cs"},
        Refused{"fn f(x: &A) - > &B;", "", "expected `->` @ 1:13"},
        // The semicolon: a body, nothing, or something else.
        Refused{"fn f(x: &A) -> &B { x }", "", "expected `;` @ 1:19"},
        Refused{"fn f(x: &A) -> &B", "", "expected `;` @ cs"},
        Refused{"fn f(x: &A) -> &B, ;", "", "expected `;` @ 1:18"},
        // Tokens after the declaration.
        Refused{"fn f(x: &A) -> &B; fn g", "", "unexpected token @ 1:20"},
        Refused{"fn f(x: &A) -> &B; {}", "", "unexpected token @ 1:20-1:21"},
        // Attribute arguments: the first token tree, a group with its whole span, invisible
        // groups looked through.
        Refused{"fn f(x: &A) -> &B;", "x", "unexpected token @ 1:1", true},
        Refused{"fn f(x: &A) -> &B;", "x y", "unexpected token @ 1:1", true},
        Refused{"fn f(x: &A) -> &B;", "(a, b) c", "unexpected token @ 1:1-1:6", true},
        Refused{"fn f(x: &A) -> &B;", "«x»", "unexpected token @ 1:2", true},
        Refused{"fn f(x: &A) -> &B;", "«» y", "unexpected token @ 1:4", true},
        // A malformed declaration is reported before the arguments, and only it.
        Refused{"fn f(x: &A) -> &B", "x", "expected `;` @ cs"},
        Refused{"fn f(x: &A, y: &A) -> &B;", "x",
                "velto_custom function is required to have a single argument @ 1:13..1:17"},
        // The arguments are checked before what follows the declaration.
        Refused{"fn f(x: &A) -> &B; fn g", "x", "unexpected token @ 1:1", true},
        // The crate path is taken only whole: `crate`, `=`, a path or a string, one comma.
        Refused{"fn f(x: &A) -> &B;", "foo = \"x\"", "unexpected token @ 1:1", true},
        Refused{"fn f(x: &A) -> &B;", "crate", "unexpected token @ 1:1", true},
        Refused{"fn f(x: &A) -> &B;", "crate =", "unexpected token @ 1:1", true},
        Refused{"fn f(x: &A) -> &B;", "crate == v", "unexpected token @ 1:1", true},
        Refused{"fn f(x: &A) -> &B;", "crate = 5", "unexpected token @ 1:1", true},
        Refused{"fn f(x: &A) -> &B;", "crate = v::<T>", "unexpected token @ 1:1", true},
        Refused{"fn f(x: &A) -> &B;", "crate = v w", "unexpected token @ 1:11", true},
        Refused{"fn f(x: &A) -> &B;", "crate = \"v\", x", "unexpected token @ 1:14", true},
        Refused{"fn f(x: &A) -> &B;", "crate = v,,", "unexpected token @ 1:11", true},
        Refused{"fn f(x: &A) -> &B;", "crate = v, crate = v", "unexpected token @ 1:12", true},
        // A string that holds no path.
        Refused{"fn f(x: &A) -> &B;", "crate = \"a b\"", "expected a path @ 1:9", true},
        Refused{"fn f(x: &A) -> &B;", "crate = \"\",", "expected a path @ 1:9", true},
        // Still after the declaration's own errors.
        Refused{"fn f(x: &A) -> &B", "crate = \"a b\"", "expected `;` @ cs"}));

TEST(CustomParse, CratePathArgument) {
  struct Case {
    const char* args;
    const char* path; // against the arguments' source
  };
  const Case cases[] = {
      {"crate = \"::f::velto\"", ":@1:9:@1:9 f@1:9 :@1:9:@1:9 velto@1:9"},
      {"crate = r\"f\",", "f@1:9"},
      {"crate = ::f::velto", ":@1:9:@1:10 f@1:11 :@1:12:@1:13 velto@1:14"},
      {"crate = «self::v»,", "self@1:10 :@1:14:@1:15 v@1:16"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Declaration d("fn f(x: &A) -> &B;", c.args);
    ASSERT_TRUE(d.lexed());
    auto& r = d.result();
    ASSERT_TRUE(r.ok()) << described(r.error(), d.args());
    EXPECT_EQ(render_spans(r->crate_path, d.args()), c.path);
  }
}

TEST(CustomParse, EmptyArgumentsAreAccepted) {
  // `#[velto_custom]`, `#[velto_custom()]` and an argument list holding only an empty invisible
  // group all reach the parser as nothing.
  for (const char* args : {"", "«»"}) {
    Declaration d("fn f(x: &A) -> &B;", args);
    auto& r = d.result();
    EXPECT_TRUE(r.ok()) << args << ": " << described(r.error(), d.args());
  }
}

} // namespace
} // namespace velto::test
