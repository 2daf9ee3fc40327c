// The cast-function body generator, and the attribute entry from flat token arrays to output.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "abi.h"
#include "support/expand.h"
#include "support/flat.h"
#include "support/source.h"
#include "syntax/parser.h"

namespace velto::test {
namespace {

// The generated function for a declaration, rendered; the parse must succeed.
struct Expanded {
  explicit Expanded(const char* item) : src(item) {
    if (!src.ok()) {
      failure = "lex: " + src.error();
      return;
    }
    Source no_args("");
    auto f =
        parse_complete(src.view(), src.all(), kCallSite, [&](Parser& p) { return parse_function(p, no_args.view()); });
    if (!f) {
      failure = str(f.error().entries().front().message);
      return;
    }
    out = expand_function_body(f.take());
  }
  std::string text() const { return failure.empty() ? render(out, src) : "failed: " + failure; }
  std::string spans() const { return failure.empty() ? render_spans(out, src) : "failed: " + failure; }

  Source src;
  TokenStream out;
  std::string failure;
};

// Every `§` becomes `@` followed by `span`: the template's own tokens all share one span.
std::string at(std::string text, const std::string& span) {
  std::string r;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "§") == 0) {
      r += "@" + span;
      ++i;
    } else {
      r.push_back(text[i]);
    }
  }
  return r;
}

TEST(CustomExpand, GeneratesTheCastFunction) {
  Expanded e("pub fn from_str(s: &str) -> &Name;");
  EXPECT_EQ(e.text(),
            "# [ inline ] pub fn from_str ( s : & str ) -> & Name { "
            "let _ = || { :: velto :: __private :: velto_custom :: < & str , & Name > ( s ) ; } ; "
            "let _ = :: velto :: __private :: CurrentCrate :: < & str , & Name > { } ; "
            "# [ allow ( clippy :: transmute_ptr_to_ptr ) ] "
            "unsafe { :: velto :: __private :: transmute :: < & str , & Name > ( s ) } }");
}

TEST(CustomExpand, SpansOfTheGeneratedFunction) {
  // The template's tokens carry the `;`'s span, `#[inline]` and the block's `unsafe` the call
  // site; the parameter list is a new group over the declaration's parentheses; every argument
  // and type keeps its own spans wherever it is printed.
  Expanded e("pub fn from_str(s: &str) -> &Name;");
  EXPECT_EQ(e.spans(),
            at("#@cs [@cs inline@cs ]@cs pub@1:1 fn@1:5 from_str@1:8 (@1:16-1:24 s@1:17 :@1:18 &@1:20 str@1:21 "
               ")@1:16-1:24 -@1:26>@1:27 &@1:29 Name@1:30 {§ "
               "let§ _§ =§ |§|§ {§ :§:§ velto§ :§:§ __private§ :§:§ velto_custom§ :§:§ <§ &@1:20 str@1:21 ,§ "
               "&@1:29 Name@1:30 >§ (§ s@1:17 )§ ;§ }§ ;§ "
               "let§ _§ =§ :§:§ velto§ :§:§ __private§ :§:§ CurrentCrate§ :§:§ <§ &@1:20 str@1:21 ,§ "
               "&@1:29 Name@1:30 >§ {§ }§ ;§ "
               "#§ [§ allow§ (§ clippy§ :§:§ transmute_ptr_to_ptr§ )§ ]§ "
               "unsafe@cs {§ :§:§ velto§ :§:§ __private§ :§:§ transmute§ :§:§ <§ &@1:20 str@1:21 ,§ "
               "&@1:29 Name@1:30 >§ (§ s@1:17 )§ }§ }§",
               "1:34"));
}

TEST(CustomExpand, UnsafeDeclarationAllowsUnusedUnsafe) {
  Expanded e("unsafe fn f(x: *const A) -> *const B;");
  EXPECT_EQ(e.text(),
            "# [ inline ] unsafe fn f ( x : * const A ) -> * const B { "
            "let _ = | x : * const A | { :: velto :: __private :: velto_custom_by_value :: < * const A , * const B > "
            "( x ) ; } ; "
            "let _ = :: velto :: __private :: CurrentCrate :: < * const A , * const B > { } ; "
            "# [ allow ( unused_unsafe ) ] # [ allow ( clippy :: transmute_ptr_to_ptr ) ] "
            "unsafe { :: velto :: __private :: transmute_by_value :: < * const A , * const B > ( x ) } }");
  // The signature's `unsafe` is the declaration's; the allowance and the block's are new.
  std::string spans = e.spans();
  EXPECT_NE(spans.find("unsafe@1:1 fn@1:8"), std::string::npos) << spans;
  EXPECT_NE(spans.find(at("#@cs [@cs allow@cs (@cs unused_unsafe@cs )@cs ]@cs #§ [§ allow§ (§ clippy§ :§:§ "
                          "transmute_ptr_to_ptr§ )§ ]§ unsafe@cs {§",
                          "1:37")),
            std::string::npos)
      << spans;
}

TEST(CustomExpand, InterpolatedTokensKeepTheirSpacing) {
  // The To type's `>` stood right before the `;`, so it is joint wherever the type is printed,
  // also before a `>` of the template.
  Expanded e("fn f<T>(x: &A<T>) -> &B<T>;");
  EXPECT_EQ(e.text(),
            "# [ inline ] fn f < T > ( x : & A < T > ) -> & B < T >{ "
            "let _ = || { :: velto :: __private :: velto_custom :: < & A < T > , & B < T >> ( x ) ; } ; "
            "let _ = :: velto :: __private :: CurrentCrate :: < & A < T > , & B < T >> { } ; "
            "# [ allow ( clippy :: transmute_ptr_to_ptr ) ] "
            "unsafe { :: velto :: __private :: transmute :: < & A < T > , & B < T >> ( x ) } }");
}

// The body as the generator writes it for the given types and argument: for an argument type
// written as a reference, or the by-value form for any other.
std::string body(const std::string& from, const std::string& to, const std::string& arg) {
  bool by_value = from.rfind("&", 0) != 0 && from.rfind("« &", 0) != 0;
  std::string args = ":: < " + from + " , " + to + " >";
  std::string check = by_value ? "| " + arg + " : " + from + " | { :: velto :: __private :: velto_custom_by_value "
                               : "|| { :: velto :: __private :: velto_custom ";
  std::string cast = by_value ? "transmute_by_value " : "transmute ";
  return "{ let _ = " + check + args + " ( " + arg + " ) ; } ; let _ = :: velto :: __private :: CurrentCrate " + args +
         " { } ; # [ allow ( clippy :: transmute_ptr_to_ptr ) ] unsafe { :: velto :: __private :: " + cast + args +
         " ( " + arg + " ) } }";
}

struct SignatureCase {
  const char* item;
  const char* signature; // everything before the body
  const char* from;
  const char* to;
  const char* arg;
};

void PrintTo(const SignatureCase& c, std::ostream* os) { *os << c.item; }

class SignatureTable : public ::testing::TestWithParam<SignatureCase> {};

TEST_P(SignatureTable, KeepsTheDeclaration) {
  const SignatureCase& c = GetParam();
  Expanded e(c.item);
  EXPECT_EQ(e.text(), std::string(c.signature) + " " + body(c.from, c.to, c.arg));
}

INSTANTIATE_TEST_SUITE_P(
    CustomExpand, SignatureTable,
    ::testing::Values(
        // Any attribute whose path is exactly `inline` replaces the generated one, in its place.
        SignatureCase{"#[inline(always)]\n/// Doc.\nfn f(x: &A) -> &B;",
                      R"(# [ inline ( always ) ] # [ doc = " Doc." ] fn f ( x : & A ) -> & B)", "& A", "& B", "x"},
        SignatureCase{"#[must_use] #[inline(never)] fn f(x: &A) -> &B;",
                      "# [ must_use ] # [ inline ( never ) ] fn f ( x : & A ) -> & B", "& A", "& B", "x"},
        SignatureCase{"#[inline] fn f(x: &A) -> &B;", "# [ inline ] fn f ( x : & A ) -> & B", "& A", "& B", "x"},
        // Other attributes keep their order and the generated `#[inline]` follows them.
        SignatureCase{"/// Doc.\n#[must_use]\nfn f(x: &A) -> &B;",
                      R"(# [ doc = " Doc." ] # [ must_use ] # [ inline ] fn f ( x : & A ) -> & B)", "& A", "& B", "x"},
        SignatureCase{"#[inline::x] fn f(x: &A) -> &B;", "# [ inline :: x ] # [ inline ] fn f ( x : & A ) -> & B",
                      "& A", "& B", "x"},
        SignatureCase{"#[r#inline] fn f(x: &A) -> &B;", "# [ r#inline ] # [ inline ] fn f ( x : & A ) -> & B", "& A",
                      "& B", "x"},
        // Visibility, qualifiers, ABI and lifetimes stay in the signature.
        SignatureCase{"pub(crate) const fn f<'a>(x: &'a str) -> &'a Name;",
                      "# [ inline ] pub ( crate ) const fn f < 'a > ( x : & 'a str ) -> & 'a Name", "& 'a str",
                      "& 'a Name", "x"},
        SignatureCase{R"(pub async extern "C" fn f(x: &A) -> &B;)",
                      R"(# [ inline ] pub async extern "C" fn f ( x : & A ) -> & B)", "& A", "& B", "x"},
        SignatureCase{"extern fn f(x: &A) -> &B;", "# [ inline ] extern fn f ( x : & A ) -> & B", "& A", "& B", "x"},
        // The where clause ends the signature; an empty one is dropped.
        SignatureCase{"fn f<T>(x: &A<T>) -> &B<T> where T: Copy;",
                      "# [ inline ] fn f < T > ( x : & A < T > ) -> & B < T > where T : Copy", "& A < T >", "& B < T >",
                      "x"},
        SignatureCase{"fn f<T>(x: &A<T>) -> &B<T> where;", "# [ inline ] fn f < T > ( x : & A < T > ) -> & B < T >",
                      "& A < T >", "& B < T >", "x"},
        // Lifetimes are moved before the type parameters.
        SignatureCase{"fn f<T, 'a>(x: &'a A<T>) -> &'a B<T> ;",
                      "# [ inline ] fn f < 'a , T , > ( x : & 'a A < T > ) -> & 'a B < T >", "& 'a A < T >",
                      "& 'a B < T >", "x"},
        // No angle brackets for an empty list; no trailing comma in the parameter list.
        SignatureCase{"fn f<>(x: &A) -> &B;", "# [ inline ] fn f ( x : & A ) -> & B", "& A", "& B", "x"},
        SignatureCase{"fn f(x: &mut A,) -> &mut B;", "# [ inline ] fn f ( x : & mut A ) -> & mut B", "& mut A",
                      "& mut B", "x"},
        SignatureCase{"fn r#as(r#ref: Inner) -> Outer;", "# [ inline ] fn r#as ( r#ref : Inner ) -> Outer", "Inner",
                      "Outer", "r#ref"},
        // Argument types not written as a reference get the by-value form: owned pointers, an
        // `Option`, a parenthesized reference; a `$t:ty` holding a reference does not.
        SignatureCase{"fn f(b: Box<str>) -> Box<Name> ;", "# [ inline ] fn f ( b : Box < str > ) -> Box < Name >",
                      "Box < str >", "Box < Name >", "b"},
        SignatureCase{"fn f(o: Option< &A>) -> Option< &B> ;",
                      "# [ inline ] fn f ( o : Option < & A > ) -> Option < & B >", "Option < & A >", "Option < & B >",
                      "o"},
        SignatureCase{"fn f(x: (&A)) -> &B;", "# [ inline ] fn f ( x : ( & A ) ) -> & B", "( & A )", "& B", "x"},
        SignatureCase{"fn f(x: «&mut A») -> &mut B;", "# [ inline ] fn f ( x : « & mut A » ) -> & mut B", "« & mut A »",
                      "& mut B", "x"},
        SignatureCase{"fn f(x: & &A) -> &B;", "# [ inline ] fn f ( x : & & A ) -> & B", "& & A", "& B", "x"}));

// --- the attribute entry, fed flat token arrays as the bridge sends them ---

constexpr uint32_t kArgsTrees = 1u << 20; // keeps argument trees apart from item trees

// Calls the attribute entry and renders its answer against the item's source; an argument token
// in the output shows as `<argument>`.
std::string attribute(const char* args_text, const char* item_text, bool spans) {
  Source args(args_text), item(item_text);
  if (!args.ok() || !item.ok()) return "lex failed";
  Flat flat_args(args, kArgsTrees), flat_item(item, 0);
  velto_stream a = flat_args.view(), i = flat_item.view();
  velto_output* output = velto_velto_custom(&a, &i);
  if (!output) return "no output";
  velto_stream got = velto_output_view(output);
  TokenStream out;
  for (size_t k = 0; k < got.len; ++k) {
    const velto_token& t = got.tokens[k];
    Str text(got.text + t.text, t.len);
    switch (t.code) {
      case VELTO_IDENT: out.ident(text, t.span); break;
      case VELTO_PUNCT: out.punct(t.ch, t.flag != 0, t.span); break;
      case VELTO_STRING: out.string(text, t.span); break;
      case VELTO_OPEN: out.open(static_cast<Delim>(t.flag), t.span); break;
      case VELTO_CLOSE: out.close(); break;
      case VELTO_REUSE:
        if (const Token* tree = item.tree(t.tree))
          out.reuse(*tree);
        else
          out.ident("<argument>", t.span);
        break;
      default: out.ident("<bad entry>", t.span); break;
    }
  }
  velto_output_free(output);
  return spans ? render_spans(out, item) : render(out, item);
}

TEST(CustomEntry, ReplacesTheDeclaration) {
  EXPECT_EQ(attribute("", "pub fn from_str(s: &str) -> &Name;", false),
            Expanded("pub fn from_str(s: &str) -> &Name;").text());
}

TEST(CustomEntry, FailureRendersTheErrorThenTheDeclaration) {
  const char* item = "pub fn from_pair(a: &Inner, b: &Inner) -> &Self;";
  EXPECT_EQ(attribute("", item, false),
            R"(:: core :: compile_error ! { "velto_custom function is required to have a single argument" } )"
            "pub fn from_pair ( a : & Inner , b : & Inner ) -> & Self ;");
  EXPECT_EQ(attribute("", item, true),
            R"(:@1:29:@1:29 core@1:29 :@1:29:@1:29 compile_error@1:29 !@1:29 {@1:33 "velto_custom function is )"
            R"(required to have a single argument"@1:33 }@1:33 pub@1:1 fn@1:5 from_pair@1:8 (@1:17 a@1:18 :@1:19 )"
            "&@1:21 Inner@1:22 ,@1:27 b@1:29 :@1:30 &@1:32 Inner@1:33 )@1:38 -@1:40>@1:41 &@1:43 Self@1:44 ;@1:48");
}

TEST(CustomEntry, CratePathReplacesEveryRuntimePath) {
  const char* item = "pub unsafe fn from_str(s: &str) -> &Name;";
  std::string plain = Expanded(item).text();
  // `text` with each `:: velto ::` written as `path ::`.
  auto with = [&](const std::string& path) {
    std::string text = plain;
    int replaced = 0;
    for (size_t at = 0; (at = text.find(":: velto ::", at)) != std::string::npos; at += path.size(), ++replaced)
      text.replace(at, 8, path);
    EXPECT_EQ(replaced, 3);
    return text;
  };
  EXPECT_EQ(attribute("crate = \"::f::velto\"", item, false), with(":: f :: velto"));
  EXPECT_EQ(attribute("crate = r#\"f\"#,", item, false), with("f"));
  // A path's own tokens, which come from the arguments.
  EXPECT_EQ(attribute("crate = f::velto", item, false), with("<argument> <argument> <argument> <argument>"));
}

TEST(CustomEntry, ArgumentTokensNeverReachTheOutput) {
  // Refused arguments: the error, then the declaration alone.
  std::string refused = attribute("x (y)", "fn f(x: &A) -> &B;", false);
  EXPECT_EQ(refused, R"(:: core :: compile_error ! { "unexpected token" } fn f ( x : & A ) -> & B ;)");
  // A malformed declaration under arguments: only the declaration's error.
  std::string both = attribute("x", "fn f(x: &A) -> &B", false);
  EXPECT_EQ(both, R"(:: core :: compile_error ! { "expected `;`" } fn f ( x : & A ) -> & B)");
}

} // namespace
} // namespace velto::test
