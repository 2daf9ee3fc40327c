// The grammar of the syntax-tree service: what each parser accepts and records, the messages and
// spans of what it refuses, and hostile nesting.
#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/source.h"
#include "syntax/grammar.h"

namespace velto::test {
namespace {

// "ok", or the one entry as "message@start" ("..end" added when the ends differ).
std::string grammar_error_text(const Source& src, const Error& error) {
  auto e = error.entries();
  // An error with no entry or with several becomes a count, which matches no expected text, so the
  // comparison fails with a readable value. The check also has to come before `e[0]`, which needs
  // an entry to exist.
  if (e.size() != 1) return "entries: " + std::to_string(e.size());
  std::string s = str(e[0].message) + "@" + src.describe(e[0].start);
  // The ends are compared as span ids, not as positions. No expected message in the tables has the
  // `..end` part, so an error that starts to cover more than one span shows up as a mismatch even
  // when its start is still right.
  if (e[0].end != e[0].start) s += ".." + src.describe(e[0].end);
  return s;
}

// Runs one parser over the whole input. `T` cannot be deduced from `step`, so callers name it.
// `parse_complete` also refuses tokens that `step` leaves behind: `u8 u8` read as a type fails at
// the second word. `kCallSite` is where an error at the end of the top-level input lands, hence
// the `@cs` in expected messages; inside a group such an error lands on the closing delimiter
// instead, as in `[u8; ]`, reported at 1:6. What comes back refers to tokens of `src`, so it must
// be read with the same `src`.
template <class T, class Step>
Outcome<T> grammar_parse(const Source& src, Step step) {
  return parse_complete(src.view(), src.all(), kCallSite, step);
}

// Copies the range into an output stream and renders that, so two ranges compare as text without
// positions. An empty range gives an empty string, which is why a bare `where` shows as `where[]`.
std::string grammar_rendered(Range range, const Source& src) {
  TokenStream out;
  out.print(src.view(), range);
  return render(out, src);
}

// Compares more strictly than the plain rendering: with each token's span in the text, a range
// that holds the same words from another place in the source no longer matches.
std::string grammar_with_spans(Range range, const Source& src) {
  TokenStream out;
  out.print(src.view(), range);
  return render_spans(out, src);
}

// Reduces a type to the two facts the tables check: the identifier of a path's last segment, or a
// tuple's element count. `a::b::Y<T>` gives `Path:Y`, `(u8, u16,)` gives `Tuple:2`. The switch has
// no `default`, so a compiler that warns about unhandled enumerators can point here when
// `TypeKind` grows.
std::string grammar_kind(const Type& ty, const Source& src) {
  switch (ty.kind) {
    // `?` stands in for a path without a last identifier. No row expects it, so such a path fails
    // its test instead of dereferencing null.
    case TypeKind::Path: return "Path:" + str(ty.last_ident ? src.text(*ty.last_ident) : "?");
    case TypeKind::Tuple: return "Tuple:" + std::to_string(ty.tuple_elems);
    case TypeKind::Other: break;
  }
  return "Other";
}

// One table row. Both members point at string literals, which live as long as the program, so the
// framework may copy rows freely. How `expected` is written depends on the suite that reads it: a
// kind, `ok`, or the summary one of the helper functions builds. Being C strings, the texts end at
// the first zero byte.
struct GrammarCase {
  const char* source;
  const char* expected; // what was recorded, or "message@span"
};

// GoogleTest finds this overload by argument-dependent lookup and names a failing row by its Rust
// source. Without it the framework would dump the struct's bytes, which are just two pointers.
void PrintTo(const GrammarCase& c, std::ostream* os) { *os << c.source; }

// --- types ---------------------------------------------------------------------------------------

class TypeTable : public ::testing::TestWithParam<GrammarCase> {};

// A type parses as the whole input, records its kind, and prints back every token with its span.
TEST_P(TypeTable, KindAndRoundTrip) {
  const GrammarCase& c = GetParam();
  Source src(c.source);
  ASSERT_TRUE(src.ok()) << src.error();
  auto ty = grammar_parse<Type>(src, [](Parser& p) { return parse_type(p); });
  // Accepting and refusing rows share this body, and a row does not say which kind it is. An
  // accepting row that fails to parse compares its error with the expected kind; a refusing row
  // that parses goes on and compares its kind with the expected message. Either way the mismatch
  // shows what really happened.
  if (!ty) {
    EXPECT_EQ(grammar_error_text(src, ty.error()), c.expected);
    return;
  }
  EXPECT_EQ(grammar_kind(*ty, src), c.expected);
  TokenStream out;
  // Prints through the type's own `print` overload and compares with the whole input printed
  // directly. Equality with spans shows that the recorded type lost no token, added none and kept
  // each one's position, which matters most for rows whose kind is just `Other`.
  print(out, src.view(), *ty);
  EXPECT_EQ(render_spans(out, src), grammar_with_spans(src.all(), src));
}

// The name recorded is that of the last segment, whatever stands before it or in its arguments:
// `<<A as B>::C as D<E>>::F<G>` gives `F`, and `Vec<Vec<Vec<u8>>>` gives the outermost `Vec`.
// Punctuation arrives one character per token, so the closing `>>>` is three tokens and each
// nesting level has to take exactly one. A raw identifier keeps its `r#` in the recorded name.
INSTANTIATE_TEST_SUITE_P(
    Paths, TypeTable,
    ::testing::Values(GrammarCase{"u8", "Path:u8"}, GrammarCase{"::std::marker::PhantomData<T>", "Path:PhantomData"},
                      GrammarCase{"core::marker::PhantomPinned", "Path:PhantomPinned"},
                      GrammarCase{"<X as Y>::PhantomData", "Path:PhantomData"}, GrammarCase{"<T>::Assoc", "Path:Assoc"},
                      GrammarCase{"<<A as B>::C as D<E>>::F<G>", "Path:F"},
                      GrammarCase{"<Vec<u8> as IntoIterator>::Item", "Path:Item"},
                      GrammarCase{"Vec<Vec<Vec<u8>>>", "Path:Vec"}, GrammarCase{"HashMap<K, V, S,>", "Path:HashMap"},
                      GrammarCase{"Foo<'a, 'static, '_>", "Path:Foo"}, GrammarCase{"Vec::<u8>", "Path:Vec"},
                      GrammarCase{"Self", "Path:Self"}, GrammarCase{"Self::Assoc", "Path:Assoc"},
                      GrammarCase{"crate::x::Y", "Path:Y"}, GrammarCase{"self::Y", "Path:Y"},
                      GrammarCase{"super::super::Y", "Path:Y"}, GrammarCase{"r#type", "Path:r#type"},
                      GrammarCase{"Ñandú<Größe>", "Path:Ñandú"}, GrammarCase{"T::Assoc<'a, u8>", "Path:Assoc"},
                      GrammarCase{"<T as Trait>::Assoc<u8>", "Path:Assoc"}, GrammarCase{"Option<fn()>", "Path:Option"},
                      // 2015 code may use the later keywords as names
                      GrammarCase{"dyn", "Path:dyn"}, GrammarCase{"async::try", "Path:try"},
                      GrammarCase{"dyn<T>", "Path:dyn"}));

// Arguments never change the kind, so each row expects the outer path, and the round trip checks
// that the argument was read to its end. The same goes for parenthesized arguments and their
// return type: `Fn(A, B) -> C` is `Path:Fn`, not `Path:C`. Constants appear bare, negated, in
// braces and as literals, while `Item = u8` and `Item: Clone` are a binding and a constraint on an
// associated type.
INSTANTIATE_TEST_SUITE_P(
    GenericArguments, TypeTable,
    ::testing::Values(
        GrammarCase{"Foo<3>", "Path:Foo"}, GrammarCase{"Foo<-1>", "Path:Foo"},
        GrammarCase{"Foo<{ N + 1 }>", "Path:Foo"}, GrammarCase{"Foo<true, false>", "Path:Foo"},
        GrammarCase{"Foo<N>", "Path:Foo"}, GrammarCase{"Foo<'a, T, 3, 'c'>", "Path:Foo"},
        GrammarCase{"Foo<b'x', \"s\">", "Path:Foo"}, GrammarCase{"Iterator<Item = u8>", "Path:Iterator"},
        GrammarCase{"Foo<Item<'a> = &'a T>", "Path:Foo"},
        GrammarCase{"Foo<Item: Clone + 'static, Other: ?Sized>", "Path:Foo"}, GrammarCase{"Foo<N = 3>", "Path:Foo"},
        GrammarCase{"Foo<N = { 3 }>", "Path:Foo"}, GrammarCase{"Foo<Item = T::Assoc, X = <T as Y>::Z>", "Path:Foo"},
        GrammarCase{"Trait<method(..): Send>", "Path:Trait"}, GrammarCase{"Foo<T::Assoc, m!(), ::x::Y>", "Path:Foo"},
        GrammarCase{"Fn(A, B) -> C", "Path:Fn"}, GrammarCase{"FnMut()", "Path:FnMut"},
        GrammarCase{"FnOnce(u8,) -> Box<dyn Fn() -> u8 + Send>", "Path:FnOnce"},
        GrammarCase{"Box<dyn Fn(&u8) -> &u8 + Send + Sync + 'static>", "Path:Box"}, GrammarCase{"Foo<>", "Path:Foo"}));

// The comma decides between a tuple and plain parentheses: `(u8)` is `Other`, `(u8,)` is
// `Tuple:1`. A trailing comma adds no element, so `(u8, u16,)` is still 2, and only the outer
// level counts, so `((),)` is 1. `(PhantomData<T>)` is `Other` too: the path inside parentheses is
// not reported as the type's own.
INSTANTIATE_TEST_SUITE_P(Compound, TypeTable,
                         ::testing::Values(GrammarCase{"()", "Tuple:0"}, GrammarCase{"(u8,)", "Tuple:1"},
                                           GrammarCase{"(u8, u16)", "Tuple:2"}, GrammarCase{"(u8, u16,)", "Tuple:2"},
                                           GrammarCase{"((), (), ())", "Tuple:3"}, GrammarCase{"(u8)", "Other"},
                                           GrammarCase{"(PhantomData<T>)", "Other"}, GrammarCase{"((),)", "Tuple:1"},
                                           GrammarCase{"&'a mut T", "Other"}, GrammarCase{"&&T", "Other"},
                                           GrammarCase{"&'static str", "Other"}, GrammarCase{"&mut &'a [u8]", "Other"},
                                           GrammarCase{"*const T", "Other"}, GrammarCase{"*mut [u8]", "Other"},
                                           GrammarCase{"[u8]", "Other"}, GrammarCase{"[u8; 4]", "Other"},
                                           GrammarCase{"[u8; N * 2]", "Other"}, GrammarCase{"[[u8; 2]; 3]", "Other"},
                                           GrammarCase{"[u8; size_of::<u64>()]", "Other"},
                                           GrammarCase{"[u8; { 1 + 2 }]", "Other"},
                                           GrammarCase{"[PhantomData<T>; 0]", "Other"}, GrammarCase{"!", "Other"},
                                           GrammarCase{"_", "Other"}, GrammarCase{"[_; 3]", "Other"}));

// Most rows can give nothing but `Other`, so their weight lies in the round trip. One later token
// may change the kind: `Trait` alone would be a path, but `Trait + Send`, and even `Trait +`, is a
// bare trait object, and `m!(...)` is a macro call. When such a type is an argument, as in
// `Box<Trait + Send>`, the outer path still decides.
INSTANTIATE_TEST_SUITE_P(
    FunctionsAndTraits, TypeTable,
    ::testing::Values(GrammarCase{"fn()", "Other"}, GrammarCase{"fn(u8) -> u16", "Other"},
                      GrammarCase{"unsafe extern \"C\" fn(a: u8, _: u16, ...) -> T", "Other"},
                      GrammarCase{"extern \"C\" fn(fmt: *const u8, args: ...)", "Other"},
                      GrammarCase{"for<'a> unsafe extern \"C-unwind\" fn(&'a u8) -> &'a u8", "Other"},
                      GrammarCase{"extern fn()", "Other"}, GrammarCase{"fn(#[cfg(x)] x: u8, y: a::B,)", "Other"},
                      GrammarCase{"fn(u8) -> !", "Other"}, GrammarCase{"fn() -> fn() -> u8", "Other"},
                      GrammarCase{"dyn Trait", "Other"}, GrammarCase{"dyn A + B + 'a", "Other"},
                      GrammarCase{"dyn for<'a> Fn(&'a u8) + Send", "Other"}, GrammarCase{"dyn ::x::Trait", "Other"},
                      GrammarCase{"dyn 'a + Trait", "Other"}, GrammarCase{"dyn (Trait) + Send", "Other"},
                      GrammarCase{"impl Trait + use<'a, T>", "Other"}, GrammarCase{"impl use<> + Trait", "Other"},
                      GrammarCase{"impl Iterator<Item = u8> + '_", "Other"},
                      GrammarCase{"impl Fn(u8) -> u8 + Send", "Other"}, GrammarCase{"impl ?Sized + Trait", "Other"},
                      GrammarCase{"&'a ?Sized", "Other"}, GrammarCase{"impl ~const Trait + const Other", "Other"},
                      GrammarCase{"impl for<'a> Trait<'a> + ?for<'b> Other<'b>", "Other"},
                      GrammarCase{"for<'a> Trait<'a>", "Other"}, GrammarCase{"(dyn Trait)", "Other"},
                      // bare trait objects of the 2015 edition
                      GrammarCase{"Box<Trait + Send>", "Path:Box"}, GrammarCase{"&(Trait + 'a)", "Other"},
                      GrammarCase{"Trait + Send", "Other"}, GrammarCase{"Box<'a + Trait>", "Path:Box"},
                      GrammarCase{"(Trait) + Send", "Other"}, GrammarCase{"Trait +", "Other"},
                      // macro invocations
                      GrammarCase{"m!(...)", "Other"}, GrammarCase{"m![a b c]", "Other"},
                      GrammarCase{"a::m! { x }", "Other"}));

// Groups without delimiters are how a macro_rules! macro hands over `$t:ty` and friends.
INSTANTIATE_TEST_SUITE_P(
    InvisibleGroups, TypeTable,
    ::testing::Values(GrammarCase{"«Vec<u8>»", "Other"}, GrammarCase{"«PhantomData<T>»", "Other"},
                      GrammarCase{"Vec<«u8»>", "Path:Vec"}, GrammarCase{"&«T»", "Other"},
                      GrammarCase{"«Trait» + Send", "Other"}, GrammarCase{"«dyn Trait»", "Other"},
                      GrammarCase{"[«u8»; «4»]", "Other"}, GrammarCase{"(«u8»,)", "Tuple:1"},
                      GrammarCase{"<«T» as «Trait»>::X", "Path:X"}, GrammarCase{"Foo<«3»>", "Path:Foo"},
                      // tokens that continue a path are read through the group, as the compiler does
                      GrammarCase{"«Vec»<u8>", "Path:Vec"}, GrammarCase{"«a»::B", "Path:B"},
                      GrammarCase{"dyn «Trait»", "Other"}, GrammarCase{"«» u8", "Path:u8"}));

// An error stands at the token the parser could not use: in `Vec<u8 u16>` that is `u16` at column
// 8. A reference takes one bound, so `&dyn A + B` leaves the `+` at column 8 for the complete
// parse to refuse. `Fn(u8) -> u8 + Send` is accepted on purpose, as a contrast: the return type
// stops before the `+`, which then joins `Send` to the bounds and makes the whole type `Other`.
INSTANTIATE_TEST_SUITE_P(
    Errors, TypeTable,
    ::testing::Values(
        GrammarCase{"", "unexpected end of input, expected type@cs"}, GrammarCase{"struct", "expected type@1:1"},
        GrammarCase{"1", "expected type@1:1"}, GrammarCase{"{}", "expected type@1:1"},
        GrammarCase{"Vec<u8", "expected `>`@cs"}, GrammarCase{"Vec<u8 u16>", "expected `>`@1:8"},
        GrammarCase{"*u8", "expected `const` or `mut`@1:2"},
        GrammarCase{"[u8; ]", "unexpected end of input, expected expression@1:6"},
        GrammarCase{"[u8 u16]", "unexpected token, expected `]`@1:5"},
        GrammarCase{"(u8 u16)", "unexpected token, expected `)`@1:5"}, GrammarCase{"Vec<u8>>", "unexpected token@1:8"},
        GrammarCase{"a::", "unexpected end of input, expected path segment after `::`@cs"},
        GrammarCase{"a::1", "expected path segment after `::`@1:4"},
        GrammarCase{"impl", "unexpected end of input, expected trait bound@cs"},
        GrammarCase{"dyn 'a + 1", "unexpected token@1:10"},
        GrammarCase{"&", "unexpected end of input, expected type@cs"},
        GrammarCase{"&dyn A + B", "unexpected token@1:8"},
        GrammarCase{"fn", "unexpected end of input, expected parentheses@cs"},
        GrammarCase{"unsafe u8", "expected `fn`@1:8"}, GrammarCase{"<T>", "expected `::`@cs"},
        GrammarCase{"<T as >::X", "expected identifier@1:7"},
        GrammarCase{"fn(u8 u16)", "unexpected token, expected `)`@1:7"}, GrammarCase{"Fn(u8) -> u8 + Send", "Other"},
        // The parenthesized bound's leftover is recorded after that of the bounds that follow it,
        // and is still the one reported: it comes first in the input.
        GrammarCase{"(A x) + Fn(u8 u16)", "unexpected token, expected `)`@1:4"}));

// --- expressions ---------------------------------------------------------------------------------

class ExprTable : public ::testing::TestWithParam<GrammarCase> {};

// An expression parses as the whole input and its range covers every token.
TEST_P(ExprTable, ExtentOrError) {
  const GrammarCase& c = GetParam();
  Source src(c.source);
  ASSERT_TRUE(src.ok()) << src.error();
  // `parse_expr` returns a range and no tree, so operator precedence and grouping cannot be
  // checked here. What can be checked is where the expression ends.
  auto expr = grammar_parse<Range>(src, [](Parser& p) { return parse_expr(p); });
  if (!expr) {
    EXPECT_EQ(grammar_error_text(src, expr.error()), c.expected);
    return;
  }
  // Catches a row that expected an error but parsed. The conversion to `std::string` is needed,
  // because `EXPECT_EQ` on two `const char*` values would compare addresses instead of text.
  EXPECT_EQ("ok", std::string(c.expected));
  EXPECT_EQ(grammar_with_spans(*expr, src), grammar_with_spans(src.all(), src));
}

// The hard part of finding the extent is tokens with two readings. After `X as i32` the `<` of `<=
// 5` is a comparison and must not open generic arguments. In `if S::X == y { 1 } else { 2 }` the
// brace after `y` opens the body, while in `S { a: 1, b, ..base }` it opens a struct literal. In
// `for i in 0.. {}` the range has no end, since the brace belongs to the loop. `&raw` with neither
// `const` nor `mut` after it borrows a variable named `raw`.
INSTANTIATE_TEST_SUITE_P(
    Accepted, ExprTable,
    ::testing::Values(
        GrammarCase{"1", "ok"}, GrammarCase{"-1", "ok"}, GrammarCase{"!x", "ok"}, GrammarCase{"*p", "ok"},
        GrammarCase{"&x", "ok"}, GrammarCase{"&mut x", "ok"}, GrammarCase{"&&x", "ok"},
        GrammarCase{"&raw const X", "ok"}, GrammarCase{"&raw mut X.y", "ok"}, GrammarCase{"&raw", "ok"},
        GrammarCase{"1 + 2 * 3 - 4 / 5 % 6", "ok"}, GrammarCase{"a << 2 | b >> 1 & c ^ d", "ok"},
        GrammarCase{"1u8 == 2 && c != d || !e", "ok"}, GrammarCase{"a < b", "ok"}, GrammarCase{"a <= b", "ok"},
        GrammarCase{"a >= -b", "ok"}, GrammarCase{"X as usize", "ok"}, GrammarCase{"X as i32 <= 5", "ok"},
        GrammarCase{"0.. == x", "ok"}, GrammarCase{"1 % .. != 2", "ok"}, GrammarCase{"-return.m()", "ok"},
        GrammarCase{"a.. -= 1", "ok"}, GrammarCase{"1 as u8 as u16 + 1", "ok"},
        GrammarCase{"x as *const u8 as usize", "ok"}, GrammarCase{"a.b.c", "ok"}, GrammarCase{"a.0.1", "ok"},
        GrammarCase{"t.0 .1", "ok"}, GrammarCase{"f(1, 2,)", "ok"}, GrammarCase{"f()", "ok"},
        GrammarCase{"v[0][i + 1]", "ok"}, GrammarCase{"x.method::<T, 3>(1).other()", "ok"}, GrammarCase{"x?.y?", "ok"},
        GrammarCase{"x.await", "ok"}, GrammarCase{"(1, 2)", "ok"}, GrammarCase{"(1,)", "ok"}, GrammarCase{"(1)", "ok"},
        GrammarCase{"()", "ok"}, GrammarCase{"[1, 2, 3,]", "ok"}, GrammarCase{"[0; 4]", "ok"}, GrammarCase{"[]", "ok"},
        GrammarCase{"{ let x = 1; x }", "ok"}, GrammarCase{"unsafe { f() }", "ok"}, GrammarCase{"const { 1 }", "ok"},
        GrammarCase{"S { a: 1, b, ..base }", "ok"}, GrammarCase{"S { 0: 1, 1: 2 }", "ok"},
        GrammarCase{"a::S::<T> { #[cfg(x)] a: 1 }", "ok"}, GrammarCase{"S {}", "ok"}, GrammarCase{"m!(x)", "ok"},
        GrammarCase{"vec![1, 2]", "ok"}, GrammarCase{"concat!(\"a\", \"b\")", "ok"}, GrammarCase{"0..10", "ok"},
        GrammarCase{"..", "ok"}, GrammarCase{"a..=b", "ok"}, GrammarCase{"..5", "ok"}, GrammarCase{"..=5", "ok"},
        GrammarCase{"5..", "ok"}, GrammarCase{"if a { 1 } else if b { 2 } else { 3 }", "ok"},
        GrammarCase{"if S::X == y { 1 } else { 2 }", "ok"}, GrammarCase{"match x { _ => 1 }", "ok"},
        GrammarCase{"match S::X { _ => 1 }.y", "ok"}, GrammarCase{"|a, b| a + b", "ok"}, GrammarCase{"move || 1", "ok"},
        GrammarCase{"|x: u8| -> u8 { x }", "ok"}, GrammarCase{"|(a, b): (u8, u8)| a", "ok"},
        GrammarCase{"async move { 1 }", "ok"}, GrammarCase{"async || 1", "ok"},
        GrammarCase{"<T as Trait>::CONST", "ok"}, GrammarCase{"<T>::f()", "ok"},
        GrammarCase{"<S as T>::Assoc { a: 1 }", "ok"}, GrammarCase{"Self::X", "ok"}, GrammarCase{"crate::X", "ok"},
        GrammarCase{"::core::mem::size_of::<T>()", "ok"}, GrammarCase{"\"str\"", "ok"}, GrammarCase{"b'a'", "ok"},
        GrammarCase{"r#\"raw\"#", "ok"}, GrammarCase{"1.5e3f64", "ok"}, GrammarCase{"true", "ok"},
        GrammarCase{"x = y", "ok"}, GrammarCase{"a += 1", "ok"}, GrammarCase{"a <<= 1", "ok"},
        GrammarCase{"loop { break 5 }", "ok"}, GrammarCase{"'a: loop {}", "ok"}, GrammarCase{"'a: {}", "ok"},
        GrammarCase{"if let Some(x) = y { x } else { 0 }", "ok"}, GrammarCase{"if let 1..=5 = y && z {}", "ok"},
        GrammarCase{"while x < 5 {}", "ok"}, GrammarCase{"for i in 0.. {}", "ok"},
        GrammarCase{"for (a, b) in pairs {}", "ok"}, GrammarCase{"return", "ok"}, GrammarCase{"return 1 + 2", "ok"},
        GrammarCase{"break 'a", "ok"}, GrammarCase{"#[cfg(x)] 1", "ok"}, GrammarCase{"[#[cfg(x)] 1, 2]", "ok"},
        GrammarCase{"«1 + 1» * 2", "ok"}, GrammarCase{"[«e»; 2]", "ok"}, GrammarCase{"- - - !x", "ok"},
        GrammarCase{"f(|x| x + 1, 2)", "ok"}, GrammarCase{"x.0.await?", "ok"},
        // a macro's `$e:expr` that starts with a prefix operator is one operand
        GrammarCase{"«-1» + «!x» * «*p»", "ok"}, GrammarCase{"- «-1»", "ok"}, GrammarCase{"«#[a] 1».f()", "ok"}));

// `1 => 2` stops at column 3: the `=` of `=>` must not be read as an assignment. In `«-» 1` the
// group is one complete operand although it holds a lone operator, so the `1` is left over at
// column 5; columns count characters, which makes each guillemet one column wide. An empty spot
// inside braces is reported at the closing brace, as in `S { a: }` at column 8.
INSTANTIATE_TEST_SUITE_P(Errors, ExprTable,
                         ::testing::Values(GrammarCase{"", "unexpected end of input, expected expression@cs"},
                                           GrammarCase{"1 +", "unexpected end of input, expected expression@cs"},
                                           GrammarCase{"(1 2)", "unexpected token, expected `)`@1:4"},
                                           GrammarCase{"[1, 2 3]", "unexpected token, expected `]`@1:7"},
                                           GrammarCase{"f(1 2)", "unexpected token, expected `)`@1:5"},
                                           GrammarCase{"a.", "unexpected end of input, expected identifier@cs"},
                                           GrammarCase{"a.struct", "expected identifier@1:3"},
                                           GrammarCase{"struct", "expected expression@1:1"},
                                           GrammarCase{"1 2", "unexpected token@1:3"},
                                           GrammarCase{"if x", "unexpected end of input, expected curly braces@cs"},
                                           GrammarCase{"S { a: }", "unexpected end of input, expected expression@1:8"},
                                           GrammarCase{"|x", "expected `|`@cs"},
                                           GrammarCase{"x as", "unexpected end of input, expected type@cs"},
                                           GrammarCase{"<T>", "expected `::`@cs"},
                                           GrammarCase{"1 => 2", "unexpected token@1:3"},
                                           GrammarCase{"«-» 1", "unexpected token@1:5"}));

// --- attributes ------------------------------------------------------------------------------------

std::string grammar_attr(const Attribute& a, const Source& src) {
  // Builds the summary line in a fixed order: style, path, arguments, a mark for a leading `::`,
  // then the segment count. `#[::a::b(c)]` becomes `outer :: a :: b list@1:9 leading:: segs=2`;
  // the leading colons are not counted as a segment.
  std::string s = a.style == AttrStyle::Inner ? "inner " : "outer ";
  s += grammar_rendered(a.path.range, src);
  // `a.list` is read for `List` and `a.eq` for `NameValue`, each without a null check, so the
  // parser must set the matching member whenever it chooses one of these forms. The recorded spans
  // are those of the opening delimiter and of the `=`; for a doc comment, whose `=` is generated,
  // that is the position of the comment itself.
  switch (a.args) {
    case AttrArgs::PathOnly: s += " path-only"; break;
    case AttrArgs::List: s += " list@" + src.describe(a.list->span_open); break;
    case AttrArgs::NameValue:
      s += " =@" + src.describe(a.eq->span) + " value[" + grammar_rendered(a.value, src) + "]";
      break;
  }
  if (a.path.leading_colon) s += " leading::";
  s += " segs=" + std::to_string(a.path.segments);
  return s;
}

// Each table has a fixture class of its own, without state, because a suite's rows go to every
// `TEST_P` of its fixture. Rows in the format of another table would be compared with the wrong
// summary.
class AttrTable : public ::testing::TestWithParam<GrammarCase> {};

// One attribute, outer or inner as written, with what it records; it prints back whole.
TEST_P(AttrTable, Recorded) {
  const GrammarCase& c = GetParam();
  Source src(c.source);
  ASSERT_TRUE(src.ok()) << src.error();
  // Tries inner attributes first and outer ones second, so one table serves both styles. It relies
  // on the inner parser returning an empty list, not an error, when it meets `#[`. The order also
  // fixes what is refused: in `#[a] #![b]` the outer parser stops at the second `#`, and the
  // complete parse reports it at 1:6.
  auto attrs = grammar_parse<Vec<Attribute>>(src, [](Parser& p) -> Result<Vec<Attribute>> {
    auto inner = parse_inner_attributes(p);
    if (!inner) return inner.take_error();
    auto outer = parse_outer_attributes(p);
    if (!outer) return outer.take_error();
    Vec<Attribute> all = inner.take();
    // `push` reports whether the element was stored. Checking it keeps a failed append from
    // passing for an input with fewer attributes.
    for (Attribute& a : *outer) EXPECT_TRUE(all.push(a));
    return all;
  });
  if (!attrs) {
    EXPECT_EQ(grammar_error_text(src, attrs.error()), c.expected);
    return;
  }
  // An assertion and not an expectation, since the lines below index element 0 and would read past
  // an empty list.
  ASSERT_EQ(attrs->size(), 1u);
  EXPECT_EQ(grammar_attr((*attrs)[0], src), c.expected);
  TokenStream out;
  print(out, src.view(), (*attrs)[0]);
  EXPECT_EQ(render_spans(out, src), grammar_with_spans(src.all(), src));
}

// The path accepts keywords, as `unsafe(no_mangle)` and `crate::x` show, and any of the three
// delimiters makes a list. Contents of a list are not recorded in the summary, only where it
// opens. A group without delimiters is read through when it wraps the whole attribute body, so
// `«repr(C)»` is a list at 1:8, but it stays visible as part of a value, as in `value[« "from a
// macro" »]`.
INSTANTIATE_TEST_SUITE_P(
    Forms, AttrTable,
    ::testing::Values(GrammarCase{"#[inline]", "outer inline path-only segs=1"},
                      GrammarCase{"#[repr(C, packed)]", "outer repr list@1:7 segs=1"},
                      GrammarCase{"#[repr[transparent]]", "outer repr list@1:7 segs=1"},
                      GrammarCase{"#[repr{C}]", "outer repr list@1:7 segs=1"},
                      GrammarCase{"#[doc = \"x\"]", "outer doc =@1:7 value[\"x\"] segs=1"},
                      GrammarCase{"/// hello", "outer doc =@1:1 value[\" hello\"] segs=1"},
                      GrammarCase{"//! inner doc", "inner doc =@1:1 value[\" inner doc\"] segs=1"},
                      GrammarCase{"#![allow(dead_code)]", "inner allow list@1:9 segs=1"},
                      GrammarCase{"#[unsafe(no_mangle)]", "outer unsafe list@1:9 segs=1"},
                      GrammarCase{"#[crate::x]", "outer crate :: x path-only segs=2"},
                      GrammarCase{"#[::a::b(c)]", "outer :: a :: b list@1:9 leading:: segs=2"},
                      GrammarCase{"#[r#raw]", "outer r#raw path-only segs=1"},
                      GrammarCase{"#[rustfmt::skip]", "outer rustfmt :: skip path-only segs=2"},
                      GrammarCase{"#[cfg_attr(feature = \"x\", repr(C))]", "outer cfg_attr list@1:11 segs=1"},
                      GrammarCase{"#[doc = concat!(\"a\", \"b\")]",
                                  "outer doc =@1:7 value[concat ! ( \"a\" , \"b\" )] segs=1"},
                      GrammarCase{"#[x = 1 + 2]", "outer x =@1:5 value[1 + 2] segs=1"},
                      GrammarCase{"#[doc = «\"from a macro\"»]", "outer doc =@1:7 value[« \"from a macro\" »] segs=1"},
                      // `$m:meta` arrives in a group without delimiters
                      GrammarCase{"#[«repr(C)»]", "outer repr list@1:8 segs=1"},
                      // CRLF sources: literals and doc comments hold LF alone, as from the compiler
                      GrammarCase{"#[doc = \"a\r\nb\"]", "outer doc =@1:7 value[\"a\nb\"] segs=1"},
                      GrammarCase{"/** a\r\n b */", "outer doc =@1:1 value[\" a\n b \"] segs=1"}));

// The brackets are parsed as an input of their own: what is missing inside them is reported at the
// `]`, so `#[]` gives 1:3, while a lone `#` runs out of top-level input and gives `cs`. The value
// after `=` goes through the expression grammar, which is why `#[a = (1 2)]` fails at the `2` in
// column 10.
INSTANTIATE_TEST_SUITE_P(Errors, AttrTable,
                         ::testing::Values(GrammarCase{"#[]", "unexpected end of input, expected identifier@1:3"},
                                           GrammarCase{"#[a b]", "unexpected token, expected `]`@1:5"},
                                           GrammarCase{"#[a(b) c]", "unexpected token, expected `]`@1:8"},
                                           GrammarCase{"#x", "expected square brackets@1:2"},
                                           GrammarCase{"#", "unexpected end of input, expected square brackets@cs"},
                                           GrammarCase{"#[a = ]", "unexpected end of input, expected expression@1:7"},
                                           GrammarCase{"#[a::]",
                                                       "unexpected end of input, expected path segment after `::`@1:6"},
                                           GrammarCase{"#[1]", "expected identifier@1:3"},
                                           GrammarCase{"#[a = (1 2)]", "unexpected token, expected `)`@1:10"},
                                           GrammarCase{"#[a] #![b]", "unexpected token@1:6"}));

// A bare path passes; arguments are refused at the list's opening delimiter or at the `=`.
TEST(Attributes, RequirePathOnly) {
  const std::vector<GrammarCase> cases = {
      {"#[trivial]", "ok"},
      {"#[trivial(x)]", "unexpected token in attribute@1:10"},
      {"#[trivial[x]]", "unexpected token in attribute@1:10"},
      {"#[trivial = true]", "unexpected token in attribute@1:11"},
  };
  for (const GrammarCase& c : cases) {
    // The cases share the same assertion lines, so the trace is what tells which source failed.
    SCOPED_TRACE(c.source);
    Source src(c.source);
    // Parsing has to succeed for each case, arguments included. The refusal under test comes from
    // `require_path_only`, a separate check made on an attribute that is already parsed, and it
    // reports the span recorded in `list` or `eq`: column 10 for the `(` of `#[trivial(x)]`,
    // column 11 for the `=` of `#[trivial = true]`.
    auto attrs = grammar_parse<Vec<Attribute>>(src, parse_outer_attributes);
    ASSERT_TRUE(attrs.ok());
    Checked s = require_path_only((*attrs)[0]);
    EXPECT_EQ(s.ok() ? "ok" : grammar_error_text(src, s.error()), c.expected);
  }
}

// --- visibility --------------------------------------------------------------------------------

class VisTable : public ::testing::TestWithParam<GrammarCase> {};

// A visibility, then whatever follows as a type: "kind [printed] rest".
TEST_P(VisTable, KindAndExtent) {
  const GrammarCase& c = GetParam();
  Source src(c.source);
  ASSERT_TRUE(src.ok()) << src.error();
  // Lets a single parsing step return both results. The type after the visibility shows where the
  // visibility ended, which the visibility alone could not prove.
  struct Both {
    Visibility vis;
    Type ty;
  };
  auto both = grammar_parse<Both>(src, [](Parser& p) -> Result<Both> {
    // Must run before the type, because it decides who owns a following parenthesis. For
    // `pub(crate) u8` it takes the group; for `pub (u8, u16)` it must put nothing but `pub` behind
    // it, so that the type parser still sees the tuple.
    auto vis = parse_visibility(p);
    if (!vis) return vis.take_error();
    auto ty = parse_type(p);
    if (!ty) return ty.take_error();
    return Both{*vis, *ty};
  });
  if (!both) {
    EXPECT_EQ(grammar_error_text(src, both.error()), c.expected);
    return;
  }
  // Indexed by the numeric value of the visibility's kind, so the names must stay in the order of
  // the enumerators. A reordered enum would print wrong names, and a new enumerator would index
  // past the end.
  const char* kinds[] = {"inherited", "pub", "restricted"};
  TokenStream vis;
  print(vis, src.view(), both->vis);
  std::string got = std::string(kinds[static_cast<int>(both->vis.kind)]) + " [" + render(vis, src) + "] " +
                    grammar_rendered(both->ty.range, src);
  EXPECT_EQ(got, c.expected);
}

// `crate` counts as a restriction when it stands alone in the parentheses: `pub (crate::X)` is a
// plain `pub` before a parenthesized type. `in`, on the other hand, commits the parser to a path,
// so `pub(in) u8` is an error at the `)` in column 7 and does not fall back to a type. A
// visibility from a macro keeps its group when printed, and an empty group means an inherited one,
// which prints as nothing.
INSTANTIATE_TEST_SUITE_P(
    Forms, VisTable,
    ::testing::Values(GrammarCase{"u8", "inherited [] u8"}, GrammarCase{"pub u8", "pub [pub] u8"},
                      GrammarCase{"pub(crate) u8", "restricted [pub ( crate )] u8"},
                      GrammarCase{"pub(self) u8", "restricted [pub ( self )] u8"},
                      GrammarCase{"pub(super) u8", "restricted [pub ( super )] u8"},
                      GrammarCase{"pub(in a::b) u8", "restricted [pub ( in a :: b )] u8"},
                      GrammarCase{"pub(in crate) u8", "restricted [pub ( in crate )] u8"},
                      // a restriction only for exactly `crate`/`self`/`super` or `in ...`
                      GrammarCase{"pub (u8, u16)", "pub [pub] ( u8 , u16 )"},
                      GrammarCase{"pub (crate::X)", "pub [pub] ( crate :: X )"},
                      GrammarCase{"pub (u8)", "pub [pub] ( u8 )"}, GrammarCase{"pub ()", "pub [pub] ( )"},
                      GrammarCase{"crate::X", "inherited [] crate :: X"},
                      // a macro's `$vis`
                      GrammarCase{"«» u8", "inherited [] u8"}, GrammarCase{"«pub» u8", "pub [« pub »] u8"},
                      GrammarCase{"«pub(crate)» u8", "restricted [« pub ( crate ) »] u8"},
                      GrammarCase{"pub(in) u8", "unexpected end of input, expected identifier@1:7"},
                      GrammarCase{"pub(in a b) u8", "unexpected token, expected `)`@1:10"}));

// --- generics and where clauses ------------------------------------------------------------------

std::string grammar_generics(const Generics& g, const Source& src) {
  std::string s;
  for (const GenericParam& p : g.params) {
    // Indexed by the parameter kind's numeric value, so the order has to follow the enum.
    const char* kinds[] = {"lifetime", "type", "const"};
    // Shows three nested ranges of the same parameter. `range` is all of it without the comma,
    // `head` stops before bounds and default, and `name` is the bare name. For `const N: usize =
    // 3` the head is `const N : usize`, because a constant's type belongs to its declaration, and
    // attributes are part of the head as well.
    s += std::string(kinds[static_cast<int>(p.kind)]) + "{[" + grammar_rendered(p.range, src) + "] head[" +
         grammar_rendered(p.head, src) + "] name[" + grammar_rendered(p.name, src) + "]";
    // Tests the colon and not the bounds, since `V:` is valid with no bounds at all. It shows as
    // `:[]`, while `U` without a colon shows nothing; whoever prints the parameter again can tell
    // the two apart.
    if (p.colon) s += " :[" + grammar_rendered(p.bounds, src) + "]";
    if (p.eq) s += " =[" + grammar_rendered(p.default_value, src) + "]";
    if (p.comma) s += ",";
    s += "} ";
  }
  // The keyword marks the presence of a clause, not its contents: `where` with no predicates gives
  // `where[]`.
  if (g.where.where_kw) s += "where[" + grammar_rendered(g.where.predicates, src) + "]";
  return s;
}

class GenericsTable : public ::testing::TestWithParam<GrammarCase> {};

// Parameters with every range they record, then the where clause.
TEST_P(GenericsTable, Recorded) {
  const GrammarCase& c = GetParam();
  Source src(c.source);
  ASSERT_TRUE(src.ok()) << src.error();
  auto g = grammar_parse<Generics>(src, [](Parser& p) -> Result<Generics> {
    // Parameters and where clause are parsed by separate calls because they need not be
    // neighbours: in `struct S<T>(T) where T: Copy;` the fields stand between them. Here they
    // follow each other directly, and the clause is then stored into the generics so that one
    // value carries both, as `DeriveInput` does.
    auto generics = parse_generics(p);
    if (!generics) return generics.take_error();
    auto w = parse_where_clause(p);
    if (!w) return w.take_error();
    generics->where = *w;
    return generics;
  });
  if (!g) {
    EXPECT_EQ(grammar_error_text(src, g.error()), c.expected);
    return;
  }
  EXPECT_EQ(grammar_generics(*g, src), c.expected);
}

// An input without a parameter list and an empty list `<>` both give the empty text. In `<T:
// Iterator<Item = Vec<u8>>>` the first two `>` belong to the bound and the third closes the list,
// so the recorded bound ends in `>>`. The braces around `{ 1 + 2 > 3 }` keep its `>` from closing
// the list early. The comma is noted per parameter, which tells a trailing comma from none.
INSTANTIATE_TEST_SUITE_P(
    Parameters, GenericsTable,
    ::testing::Values(
        GrammarCase{"", ""}, GrammarCase{"<>", ""},
        GrammarCase{"<'a: 'b + 'c, 'b, 'c:>",
                    "lifetime{['a : 'b + 'c] head['a] name['a] :['b + 'c],} lifetime{['b] head['b] name['b],} "
                    "lifetime{['c :] head['c] name['c] :[]} "},
        GrammarCase{"<T: Clone + ?Sized = u8, U, V:,>",
                    "type{[T : Clone + ? Sized = u8] head[T] name[T] :[Clone + ? Sized] =[u8],} "
                    "type{[U] head[U] name[U],} type{[V :] head[V] name[V] :[],} "},
        GrammarCase{"<const N: usize = 3, const M: i8 = -1, const B: bool = { 1 + 2 > 3 }, const C: u8 = X>",
                    "const{[const N : usize = 3] head[const N : usize] name[N] =[3],} "
                    "const{[const M : i8 = - 1] head[const M : i8] name[M] =[- 1],} "
                    "const{[const B : bool = { 1 + 2 > 3 }] head[const B : bool] name[B] =[{ 1 + 2 > 3 }],} "
                    "const{[const C : u8 = X] head[const C : u8] name[C] =[X]} "},
        GrammarCase{"<#[cfg(x)] 'a, #[a] #[b] T: 'a>",
                    "lifetime{[# [ cfg ( x ) ] 'a] head[# [ cfg ( x ) ] 'a] name['a],} "
                    "type{[# [ a ] # [ b ] T : 'a] head[# [ a ] # [ b ] T] name[T] :['a]} "},
        GrammarCase{"<T: for<'a> Fn(&'a u8) -> &'a u8 + Send + 'static>",
                    "type{[T : for < 'a > Fn ( & 'a u8 ) -> & 'a u8 + Send + 'static] head[T] name[T] "
                    ":[for < 'a > Fn ( & 'a u8 ) -> & 'a u8 + Send + 'static]} "},
        GrammarCase{"<T: Iterator<Item = Vec<u8>>>",
                    "type{[T : Iterator < Item = Vec < u8 >>] head[T] name[T] :[Iterator < Item = Vec < u8 >>]} "},
        GrammarCase{"<T: (Clone) + ~const Default + Sized +>",
                    "type{[T : ( Clone ) + ~ const Default + Sized +] head[T] name[T] :[( Clone ) + ~ const Default + "
                    "Sized +]} "},
        GrammarCase{"<T = «u8»>", "type{[T = « u8 »] head[T] name[T] =[« u8 »]} "},
        GrammarCase{"<r#T, Ünï>", "type{[r#T] head[r#T] name[r#T],} type{[Ünï] head[Ünï] name[Ünï]} "}));

// The recorded predicates include the commas, a trailing one too. A clause does not know what may
// follow it, so `where T: Copy U` ends after `Copy` and leaves `U` to be refused as a leftover at
// column 15. A predicate needs its colon, though not a bound after it: `Vec<T>:` passes, `where T`
// does not.
INSTANTIATE_TEST_SUITE_P(
    WhereClauses, GenericsTable,
    ::testing::Values(
        GrammarCase{"where", "where[]"}, GrammarCase{"<T> where T: Copy", "type{[T] head[T] name[T]} where[T : Copy]"},
        GrammarCase{"where 'a: 'b + 'c, T: 'a,", "where['a : 'b + 'c , T : 'a ,]"},
        GrammarCase{"where #[cfg(x)] T: Copy", "where[# [ cfg ( x ) ] T : Copy]"},
        GrammarCase{"where for<'a> &'a T: IntoIterator, [T; N]: Sized, <T as X>::Y: Z, Vec<T>:",
                    "where[for < 'a > & 'a T : IntoIterator , [ T ; N ] : Sized , < T as X >:: Y : Z , Vec < T >:]"},
        GrammarCase{"where T: Fn() -> u8, «U»: Clone", "where[T : Fn ( ) -> u8 , « U » : Clone]"},
        GrammarCase{"<T: Copy", "expected `>`@cs"},
        GrammarCase{"<1>", "expected one of: lifetime, `const`, identifier@1:2"},
        GrammarCase{"<T T>", "expected `>`@1:4"}, GrammarCase{"<const N>", "expected `:`@1:9"},
        GrammarCase{"where T", "expected `:`@cs"}, GrammarCase{"where T: Copy U", "unexpected token@1:15"}));

// --- derive inputs ---------------------------------------------------------------------------------

std::string grammar_fields(Slice<Field> fields, const Source& src) {
  // Writes each field as `[attributes@visibility name: type kind]`. `#[trivial] PhantomData<T>` in
  // a tuple struct gives `[1@PhantomData < T > Path:PhantomData]`: one attribute, no visibility,
  // no name.
  std::string s;
  for (const Field& f : fields) {
    s += "[";
    s += std::to_string(f.attrs.size()) + "@";
    TokenStream vis;
    print(vis, src.view(), f.vis);
    // An inherited visibility prints no tokens, so it must not add the separating space either.
    if (!vis.empty()) s += render(vis, src) + " ";
    if (f.unsafe_marker) s += "unsafe ";
    // `name` is null for tuple fields, which is what makes the output of `a: T` and `T` differ.
    if (f.name) s += str(src.text(*f.name)) + ": ";
    s += grammar_rendered(f.ty.range, src) + " " + grammar_kind(f.ty, src) + "]";
  }
  return s;
}

std::string grammar_input(const DeriveInput& in, const Source& src) {
  // Indexed by the numeric value of `in.body`, so the order must follow the enum. The word is the
  // sole difference between `struct S {}`, `struct S();` and `struct S;`, which have no fields to
  // show.
  const char* bodies[] = {"named", "unnamed", "unit", "enum", "union"};
  std::string s = str(src.text(*in.keyword)) + " " + str(src.text(*in.ident)) +
                  " attrs=" + std::to_string(in.attrs.size()) + " " + bodies[static_cast<int>(in.body)];
  // Parts that are empty are left out, which keeps the rows short. The item's own visibility is
  // not printed at all, so a row with `pub struct` says nothing about how it was recorded.
  if (!in.generics.params.empty()) s += " params=" + std::to_string(in.generics.params.size());
  if (in.generics.where.where_kw) s += " where[" + grammar_rendered(in.generics.where.predicates, src) + "]";
  if (!in.fields.empty()) s += " " + grammar_fields(in.fields, src);
  for (const Variant& v : in.variants) {
    // The suffix shows the kind of the variant's fields and the number after it is the attribute
    // count, not a value. `#[default] A = 1` is put together as `A`, no suffix, `1` for one
    // attribute, then `=1`, giving `A1=1`; `B(u8, u16)` starts with `B()0`.
    const char* kinds[] = {"{}", "()", ""};
    s += " " + str(src.text(*v.name)) + kinds[static_cast<int>(v.fields_kind)] + std::to_string(v.attrs.size());
    if (!v.fields.empty()) s += grammar_fields(v.fields, src);
    // The discriminant is a range, and an empty one means that none was written.
    if (!v.discriminant.empty()) s += "=" + grammar_rendered(v.discriminant, src);
  }
  return s;
}

class DeriveTable : public ::testing::TestWithParam<GrammarCase> {};

TEST_P(DeriveTable, Recorded) {
  const GrammarCase& c = GetParam();
  Source src(c.source);
  ASSERT_TRUE(src.ok()) << src.error();
  // Runs the same entry point as the hostile-input tests below, so these rows pin down what it
  // records while those check how it fails. Nothing is printed back here; the summary is the whole
  // check.
  auto in = grammar_parse<DeriveInput>(src, parse_derive_input);
  if (!in) {
    EXPECT_EQ(grammar_error_text(src, in.error()), c.expected);
    return;
  }
  EXPECT_EQ(grammar_input(*in, src), c.expected);
}

// A where clause stands before a braced body but after tuple fields, and both places are covered.
// `union` is a keyword just where an item may start, so `union union { union: union }` uses it as
// keyword, item name, field name and type. A field default such as `= 1` is read but does not
// appear among the recorded ranges. In the last row the hex escape ends at the `s` of `struct`,
// which is no hex digit; a source starting with `enum` would need the literal split after the byte
// order mark.
INSTANTIATE_TEST_SUITE_P(
    Bodies, DeriveTable,
    ::testing::Values(
        GrammarCase{"struct S;", "struct S attrs=0 unit"}, GrammarCase{"struct S {}", "struct S attrs=0 named"},
        GrammarCase{"struct S();", "struct S attrs=0 unnamed"},
        GrammarCase{"pub struct S { pub a: u8, b: Vec<T>, }",
                    "struct S attrs=0 named [0@pub a: u8 Path:u8][0@b: Vec < T > Path:Vec]"},
        GrammarCase{"struct S(pub(crate) u8, #[trivial] PhantomData<T>);",
                    "struct S attrs=0 unnamed [0@pub ( crate ) u8 Path:u8][1@PhantomData < T > Path:PhantomData]"},
        GrammarCase{"struct S(pub (u8, u16));", "struct S attrs=0 unnamed [0@pub ( u8 , u16 ) Tuple:2]"},
        GrammarCase{"struct S<T>(T) where T: Copy;", "struct S attrs=0 unnamed params=1 where[T : Copy] [0@T Path:T]"},
        GrammarCase{"struct S<T> where T: Copy { a: T }",
                    "struct S attrs=0 named params=1 where[T : Copy] [0@a: T Path:T]"},
        GrammarCase{"struct S<T> where T: Copy;", "struct S attrs=0 unit params=1 where[T : Copy]"},
        GrammarCase{"struct S where;", "struct S attrs=0 unit where[]"},
        GrammarCase{"#[repr(C)] /** doc */ struct r#match { r#type: u8 }",
                    "struct r#match attrs=2 named [0@r#type: u8 Path:u8]"},
        GrammarCase{"enum E { A, B(u8, u16), C { x: u8 }, }",
                    "enum E attrs=0 enum A0 B()0[0@u8 Path:u8][0@u16 Path:u16] C{}0[0@x: u8 Path:u8]"},
        GrammarCase{"enum E { #[default] A = 1, B = 1 << 2, C = X as isize + 1, D(u8) = { 4 } }",
                    "enum E attrs=0 enum A1=1 B0=1 << 2 C0=X as isize + 1 D()0[0@u8 Path:u8]={ 4 }"},
        GrammarCase{"enum E<T> where T: Copy {}", "enum E attrs=0 enum params=1 where[T : Copy]"},
        GrammarCase{"enum E {}", "enum E attrs=0 enum"},
        GrammarCase{"union U { a: u8, b: f32 }", "union U attrs=0 union [0@a: u8 Path:u8][0@b: f32 Path:f32]"},
        GrammarCase{"union U<T: Copy> where T: Clone { a: T }",
                    "union U attrs=0 union params=1 where[T : Clone] [0@a: T Path:T]"},
        // what a macro_rules! macro hands over
        GrammarCase{"«» struct S(«» «u8»);", "struct S attrs=0 unnamed [0@« u8 » Other]"},
        GrammarCase{"«pub» struct S { «pub(crate)» a: «Vec<u8>» }",
                    "struct S attrs=0 named [0@« pub ( crate ) » a: « Vec < u8 > » Other]"},
        GrammarCase{"#[«repr(C)»] struct S;", "struct S attrs=1 unit"},
        GrammarCase{"enum E { A = «1 + 2», «» B }", "enum E attrs=0 enum A0=« 1 + 2 » B0"},
        GrammarCase{"enum E { A = «-1», B = «!0» }", "enum E attrs=0 enum A0=« - 1 » B0=« ! 0 »"},
        // older editions and contextual keywords
        GrammarCase{"struct S { async: u8, dyn: dyn Trait, union: union }",
                    "struct S attrs=0 named [0@async: u8 Path:u8][0@dyn: dyn Trait Other][0@union: union Path:union]"},
        GrammarCase{"struct union;", "struct union attrs=0 unit"},
        GrammarCase{"union union { union: union }", "union union attrs=0 union [0@union: union Path:union]"},
        GrammarCase{"struct S { a: u8 = 1 }", "struct S attrs=0 named [0@a: u8 Path:u8]"},
        // `unsafe` before a name is the unsafe-field marker; in a tuple field it starts the type
        GrammarCase{"struct S { pub unsafe a: u8 }", "struct S attrs=0 named [0@pub unsafe a: u8 Path:u8]"},
        GrammarCase{"struct S { unsafe f: unsafe fn(), g: unsafe fn() }",
                    "struct S attrs=0 named [0@unsafe f: unsafe fn ( ) Other][0@g: unsafe fn ( ) Other]"},
        GrammarCase{"struct S(unsafe fn());", "struct S attrs=0 unnamed [0@unsafe fn ( ) Other]"},
        GrammarCase{"struct S(pub unsafe extern \"C\" fn(u8) -> u8);",
                    "struct S attrs=0 unnamed [0@pub unsafe extern \"C\" fn ( u8 ) -> u8 Other]"},
        GrammarCase{
            "struct S(for<'a> unsafe fn(&'a u8), unsafe extern fn());",
            "struct S attrs=0 unnamed [0@for < 'a > unsafe fn ( & 'a u8 ) Other][0@unsafe extern fn ( ) Other]"},
        GrammarCase{"enum E { A(unsafe fn()), B { f: unsafe fn() } }",
                    "enum E attrs=0 enum A()0[0@unsafe fn ( ) Other] B{}0[0@f: unsafe fn ( ) Other]"},
        GrammarCase{
            "struct S(«unsafe fn()», «unsafe extern \"C\" fn(u8) -> u8»);",
            "struct S attrs=0 unnamed [0@« unsafe fn ( ) » Other][0@« unsafe extern \"C\" fn ( u8 ) -> u8 » Other]"},
        // a file that starts with a byte order mark
        GrammarCase{"\xEF\xBB\xBFstruct S;", "struct S attrs=0 unit"}));

// The alternatives named in a message shrink as the parser advances. After the name, `where`,
// braces, parentheses and `;` are possible; once a where clause has been read in `struct S where
// T: X [u8];`, only braces or `;` remain. A tuple struct must end in `;`, while after a braced
// body the `;` is itself the leftover, at column 12 of `struct S {};`. The default in `a: u8 = }`
// is not part of the summary, but it still has to be an expression.
INSTANTIATE_TEST_SUITE_P(
    Errors, DeriveTable,
    ::testing::Values(
        GrammarCase{"fn x() {}", "expected one of: `struct`, `enum`, `union`@1:1"},
        GrammarCase{"", "unexpected end of input, expected one of: `struct`, `enum`, `union`@cs"},
        GrammarCase{"pub", "unexpected end of input, expected one of: `struct`, `enum`, `union`@cs"},
        GrammarCase{"#[a] pub(crate) trait T {}", "expected one of: `struct`, `enum`, `union`@1:17"},
        GrammarCase{"struct", "unexpected end of input, expected identifier@cs"},
        GrammarCase{"struct struct;", "expected identifier, found keyword `struct`@1:8"},
        GrammarCase{"struct S", "unexpected end of input, expected one of: `where`, curly braces, parentheses, `;`@cs"},
        GrammarCase{"struct S = 1;", "expected one of: `where`, curly braces, parentheses, `;`@1:10"},
        GrammarCase{"struct S where T: X [u8];", "expected curly braces or `;`@1:21"},
        GrammarCase{"struct S { a: u8 b: u8 }", "unexpected token, expected `}`@1:18"},
        GrammarCase{"struct S { a u8 }", "expected `:`@1:14"}, GrammarCase{"struct S(u8) x", "expected `;`@1:14"},
        GrammarCase{"struct S(u8)", "expected `;`@cs"}, GrammarCase{"struct S;;", "unexpected token@1:10"},
        GrammarCase{"struct S {};", "unexpected token@1:12"},
        GrammarCase{"enum E { A B }", "unexpected token, expected `}`@1:12"},
        GrammarCase{"enum E { A = }", "unexpected end of input, expected expression@1:14"},
        GrammarCase{"enum E;", "expected curly braces@1:7"}, GrammarCase{"union U(u8);", "expected curly braces@1:8"},
        GrammarCase{"#![x] struct S;", "inner attributes are not allowed here@1:1"},
        GrammarCase{"struct S { #![x] a: u8 }", "inner attributes are not allowed here@1:12"},
        GrammarCase{"struct S { a: u8 = }", "unexpected end of input, expected expression@1:20"}));

// --- hostile input -----------------------------------------------------------------------------

// 1 MiB: far below a compiler thread's stack. AddressSanitizer's frames are several times larger.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kSmallStack = 8 << 20;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang's way of announcing AddressSanitizer. The test sits in a nested `#if` because a
// preprocessor without `__has_feature` could not parse the call in the same condition as
// `defined`. Eight MiB still leave fewer than 84 bytes for each of 100000 levels.
constexpr size_t kSmallStack = 8 << 20;
#else
// 1048576 bytes cut both ways: 100000 levels would have about 10 bytes each, so recursion without
// a limit must overflow, while the 256 permitted levels have to fit, at no more than 4096 bytes a
// level. Larger frames in the parser can therefore break these tests without any change to the
// grammar.
constexpr size_t kSmallStack = 1 << 20;
#endif
#else
// For compilers that have neither `__has_feature` nor a defined `__SANITIZE_ADDRESS__`; the value
// must match the plain build above.
constexpr size_t kSmallStack = 1 << 20;
#endif

// Runs `body` on a thread with a small stack, so that unbounded recursion would crash the test.
void grammar_on_small_stack(const std::function<void()>& body) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // The size is fixed when a thread is created, so the attribute has to be set before
  // `pthread_create` reads it.
  pthread_attr_setstacksize(&attr, kSmallStack);
  pthread_t thread;
  // `pthread_create` takes a plain function pointer, which only a lambda without captures converts
  // to. The body therefore travels through the `void*` argument; the `const_cast` below merely
  // fits that type, and the cast here restores the `const`.
  auto run = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  // `ASSERT_EQ` returns from the enclosing function when it fails, which is why this function
  // returns `void` and hands its results out through what `body` captures.
  ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&body)), 0);
  // The thread works on a borrowed `body` and on the caller's locals, so the function must not
  // return before it ends. The join also makes what the thread wrote visible to the caller without
  // a lock.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

// Zero or a negative count gives an empty string.
std::string grammar_repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

// Returns `ok`, the error text with its span, or a lexer failure for a derive input read on the
// small stack. If the thread cannot be started the result stays empty, which matches no
// expectation.
std::string grammar_derive_outcome(const std::string& text) {
  std::string result;
  // The source is built, parsed and destroyed inside the thread, so lexing and cleanup face the
  // same stack limit as the grammar. Only the finished string leaves it; the error has to be
  // turned into text here, while the source that gives its spans their positions still exists.
  grammar_on_small_stack([&] {
    Source src(text);
    if (!src.ok()) {
      // The prefix keeps a failure of the test lexer from being taken for a refusal by the
      // grammar; no expected text starts with it.
      result = "lexer: " + src.error();
      return;
    }
    auto in = grammar_parse<DeriveInput>(src, parse_derive_input);
    result = in.ok() ? "ok" : grammar_error_text(src, in.error());
  });
  return result;
}

// The 256 is spelled out and has to agree with `kMaxDepth`, which the position check below uses.
// There, `struct S(` fills columns 1 to 9, the permitted brackets fill 10 to 265, and the error
// falls on the next one, at 9 + 256 + 1 = 266.
constexpr const char* kTooDeep = "nesting too deep: velto reads at most 256 levels of nested types and expressions";

TEST(Hostile, DeepNestingIsACompileError) {
  // Far beyond the limit, so a recursive step that forgets to count its level overflows the small
  // stack instead of slipping through.
  const int n = 100000;
  // Each input nests 100000 levels through a different recursive step.
  const std::vector<std::string> cases = {
      "struct S(" + grammar_repeat("(", n) + "u8" + grammar_repeat(")", n) + ");",
      "struct S(" + grammar_repeat("&", n) + "u8);",
      "struct S(" + grammar_repeat("Vec<", n) + "u8" + grammar_repeat(">", n) + ");",
      "struct S(" + grammar_repeat("Vec<Item = ", n) + "u8" + grammar_repeat(">", n) + ");",
      "struct S([u8; " + grammar_repeat("(", n) + "1" + grammar_repeat(")", n) + "]);",
      "struct S([u8; " + grammar_repeat("[", n) + "1" + grammar_repeat("]", n) + "]);",
      "enum E { A = " + grammar_repeat("f(", n) + "1" + grammar_repeat(")", n) + " }",
      "enum E { A = " + grammar_repeat("|x| ", n) + "1 }",
      "struct S<T: " + grammar_repeat("(", n) + "Copy" + grammar_repeat(")", n) + ">(T);",
      "#[doc = " + grammar_repeat("[", n) + grammar_repeat("]", n) + "] struct S;",
  };
  for (const std::string& text : cases) {
    // The inputs run to hundreds of thousands of characters, so the trace shows just the start,
    // which is enough to tell the construct.
    SCOPED_TRACE(text.substr(0, 40));
    std::string got = grammar_derive_outcome(text);
    // Cuts the span off, because the column depends on how each construct counts its levels.
    // Without an `@`, `find` returns `npos` and `substr` keeps the whole text, so an unexpected
    // `ok` is compared as it is.
    EXPECT_EQ(got.substr(0, got.find('@')), kTooDeep);
  }
  // The guard gives up at the first token past the limit: `[` number 257.
  EXPECT_EQ(grammar_derive_outcome("struct S(" + grammar_repeat("[", n) + "u8" + grammar_repeat("]", n) + ");"),
            std::string(kTooDeep) + "@1:" + std::to_string(9 + kMaxDepth + 1));
  // A group without delimiters is taken whole, without recursion.
  EXPECT_EQ(grammar_derive_outcome("struct S(" + grammar_repeat("«", n) + "u8" + grammar_repeat("»", n) + ");"), "ok");
}

// A loop that meets a token it does not take must end, never spin: each input stops one loop
// of the grammar at such a token (`#!` where only outer attributes may stand, mostly), and the
// parse fails with an error instead of hanging.
TEST(Hostile, EveryLoopStopsAtATokenItDoesNotTake) {
  // The expected column is that of the `#`, which shows that the loop stopped there and took
  // nothing more: in `struct S([u8; #![a] 0]);` it is column 15. The closure row is the exception
  // and succeeds, as the parameters between the two `|` are not examined as patterns. A doc
  // comment `//!` serves as another way to write an inner attribute.
  const std::vector<GrammarCase> cases = {
      // expression operands, prefix and postfix
      {"struct S([u8; #![a] 0]);", "expected expression@1:15"},
      {"enum E { A = #![x] 1 }", "expected expression@1:14"},
      {"#[doc = #![x] 1] struct S;", "expected expression@1:9"},
      {"struct S([u8; //! inner doc\n 0]);", "expected expression@1:15"},
      {"enum E { A = f(#![a] 1) }", "expected expression@1:16"},
      {"enum E { A = [1, #![a] 2] }", "expected expression@1:18"},
      {"enum E { A = X { #![a] f: 1 } }", "expected identifier@1:18"},
      {"enum E { A = 1 + #![a] 2 }", "expected expression@1:18"},
      {"enum E { A = x.#![a] }", "expected identifier@1:16"},
      {"enum E { A = x as #![a] }", "expected type@1:19"},
      {"enum E { A = if #![a] {} }", "expected expression@1:17"},
      {"enum E { A = |#![a]| 1 }", "ok"},
      {"enum E { A = async #![a] }", "unexpected token, expected `}`@1:20"},
      // types, paths and generics
      {"struct S(fn(#![a] u8));", "expected type@1:13"},
      {"struct S(Vec<#![a] u8>);", "expected type@1:14"},
      {"struct S((u8, #![a] u16));", "expected type@1:15"},
      {"struct S(a::#![b]);", "expected path segment after `::`@1:13"},
      {"struct S(Fn(#![a]) -> u8);", "expected type@1:13"},
      {"struct S(Box<dyn Copy + #![a]>);", "expected `>`@1:25"},
      {"struct S(impl Copy + use<#![a]>);", "expected identifier@1:26"},
      {"struct S<#![a] T>(T);", "expected one of: lifetime, `const`, identifier@1:10"},
      {"struct S<T: #![a] Copy>(T);", "expected `>`@1:13"},
      {"struct S<T: ?#![a]>(T);", "expected trait bound@1:14"},
      {"struct S<T>(T) where #![a] T: Copy;", "expected type@1:22"},
      {"struct S<T>(T) where T: #![a];", "expected `;`@1:25"},
      // attributes, fields and variants
      {"#[a::#![b]] struct S;", "expected path segment after `::`@1:6"},
      {"struct S(#![a] u8);", "inner attributes are not allowed here@1:10"},
      {"enum E { #![a] A }", "inner attributes are not allowed here@1:10"},
      {"pub(in #![a]) struct S;", "expected identifier@1:8"},
  };
  for (const GrammarCase& c : cases) {
    SCOPED_TRACE(c.source);
    // Compares the full text with its position. A loop that did spin would not fail this line; the
    // test would simply never finish.
    EXPECT_EQ(grammar_derive_outcome(c.source), c.expected);
  }
}

// The loop guard itself: an iteration that consumed nothing ends the loop, and the complete parse
// then fails at the token it stood on (or at the end of the input), even though the step that
// ran the loop reported success.
TEST(Hostile, LoopThatConsumesNothingFailsTheParse) {
  // The rows differ in where the loop stands still: before a token, at the end of the input, and
  // inside a group. The second matters most, since after `a` no token is left over and the failure
  // can come from nothing but the guard. In the third the outer parser has taken the whole group,
  // so the error at 1:4 has to come from the group's own content.
  for (const GrammarCase& c : std::vector<GrammarCase>{
           {"a b", "unexpected token@1:3"}, {"a", "unexpected end of input@cs"}, {"(a b)", "unexpected token@1:4"}}) {
    SCOPED_TRACE(c.source);
    Source src(c.source);
    ASSERT_TRUE(src.ok()) << src.error();
    int iterations = 0;
    auto r = grammar_parse<Unit>(src, [&](Parser& p) -> Status {
      Parser* inner = &p;
      // Declared outside the `if` because `inner` will point into it. A group local to that block
      // would be gone before the loop runs.
      std::optional<ParsedGroup> group;
      if (p.peek_group(Delim::Paren)) {
        auto g = p.parse_group(Delim::Paren);
        if (!g) return g.take_error();
        group.emplace(g.take());
        inner = &group->content;
      }
      // On an error the macro returns it from the lambda, hence the explicit `Status` return type.
      // Taking one identifier first puts the loop in the middle of the input, so the reported
      // position is that of the second token and not of the start.
      VELTO_TRY(inner->parse_ident_any());
      // The first `next()` returns true, the second sees that the parser has not moved since and
      // returns false, which gives one iteration. The guard also has to leave a mark on the
      // parser, because the lambda goes on to report success.
      for (Progress step(*inner); step.next();) ++iterations; // never consumes
      return success();
    });
    EXPECT_EQ(iterations, 1);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(grammar_error_text(src, r.error()), c.expected);
  }
}

// Nesting below the limit is fine: a realistic deep type needs far fewer levels.
TEST(Hostile, ModerateNestingIsAccepted) {
  // Sixty nested types also end in a run of sixty `>`, of which each level must take its own one.
  EXPECT_EQ(grammar_derive_outcome("struct S(" + grammar_repeat("Vec<", 60) + "u8" + grammar_repeat(">", 60) + ");"),
            "ok");
  // The same kind of nesting as in the refused inputs above, here in an array length, so it passes
  // through the type grammar and the expression grammar and counts towards one limit.
  EXPECT_EQ(
      grammar_derive_outcome("struct S([u8; " + grammar_repeat("(", 100) + "1" + grammar_repeat(")", 100) + "]);"),
      "ok");
  // References recurse in the type grammar, so 100 of them pass and 100000 are refused, unlike the
  // prefix operators of expressions below.
  EXPECT_EQ(grammar_derive_outcome("struct S(" + grammar_repeat("&", 100) + "u8);"), "ok");
}

// Long flat input is read in loops: 100000 terms, elements, bounds or prefix operators.
TEST(Hostile, LongFlatInputIsAccepted) {
  // The same count as in the nesting test, but side by side. These inputs must neither use up the
  // depth limit nor take stack per element, so a rewrite of one of these loops as recursion fails
  // here.
  const int n = 100000;
  EXPECT_EQ(grammar_derive_outcome("enum E { A = 1" + grammar_repeat(" + 1", n) + " }"), "ok");
  EXPECT_EQ(grammar_derive_outcome("enum E { A = 1" + grammar_repeat(" as u8", n) + " }"), "ok");
  // Prefix operators of an expression are consumed in a loop, so their number is not bound by the
  // depth limit.
  EXPECT_EQ(grammar_derive_outcome("enum E { A = " + grammar_repeat("- ", n) + "1 }"), "ok");
  EXPECT_EQ(grammar_derive_outcome("enum E { A = x" + grammar_repeat(".f()", n) + " }"), "ok");
  // Chained ranges are read on as one extent and not refused, since all the parser needs to find
  // is where the array length ends.
  EXPECT_EQ(grammar_derive_outcome("struct S([u8; 0" + grammar_repeat(" .. 1", n) + "]);"), "ok");
  EXPECT_EQ(grammar_derive_outcome("struct S((" + grammar_repeat("u8, ", n) + "));"), "ok");
  EXPECT_EQ(grammar_derive_outcome("struct S<T: Copy" + grammar_repeat(" + Copy", n) + ">(T);"), "ok");
  // Covers two loops at once: the one over the fields and, within each field, the one over its
  // attributes, which has to start afresh every time.
  EXPECT_EQ(grammar_derive_outcome("struct S(" + grammar_repeat("#[a] u8, ", n) + ");"), "ok");
  EXPECT_EQ(grammar_derive_outcome("struct S(a" + grammar_repeat("::a", n) + ");"), "ok");
}

} // namespace
} // namespace velto::test
