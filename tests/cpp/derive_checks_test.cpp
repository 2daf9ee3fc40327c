// The analysis both derives run before generating anything: the representation check and the
// field classification, with exact messages, order and spans.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "derive/checks.h"
#include "support/source.h"
#include "syntax/grammar.h"

namespace velto {
namespace {

using test::Source;

// A place in the test source: the token that starts at the first occurrence of `needle` (`nth`
// counts further occurrences), or with `whole` the group that opens there, as describe() shows it.
struct Spot {
  // The search runs over the whole test text, attribute and struct alike, so the needle has to
  // occur first at the intended token. An empty needle stands for the call site, which
  // describe_spot() prints as `cs`.
  std::string needle;
  bool whole = false;
  // With `at("repr", 1)` in `#[repr(C)] #[repr]`, the hit at offset 2 is skipped and the one at
  // offset 13 is taken, printed as `1:14`.
  int nth = 0;
};
Spot at(std::string needle, int nth = 0) { return Spot{std::move(needle), false, nth}; }
Spot group(std::string needle) { return Spot{std::move(needle), true, 0}; }
const Spot kCs{"", false, 0};

// Line and column both start at 1 and a column is one char, so offset 28 of a one-line text gives
// `1:29`. The form has to match what Source::describe() prints, because the two are compared as
// strings.
std::string position(const std::string& text, size_t offset) {
  int line = 1, col = 1;
  for (size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      col = 1;
    } else {
      ++col;
    }
  }
  return std::to_string(line) + ":" + std::to_string(col);
}

// A needle that is missing or whose group never closes yields a marker text such as `<no x>`
// instead of stopping the test. No real position looks like that, so the mistake surfaces when the
// lines are compared.
std::string describe_spot(const std::string& text, const Spot& spot) {
  if (spot.needle.empty()) return "cs";
  size_t at = text.find(spot.needle);
  // Each further search starts one char after the previous hit, so overlapping occurrences count
  // separately. The loop has to stop on npos, because npos + 1 wraps to 0 and would restart the
  // search from the beginning.
  for (int k = 0; k < spot.nth && at != std::string::npos; ++k) at = text.find(spot.needle, at + 1);
  if (at == std::string::npos) return "<no " + spot.needle + ">";
  if (!spot.whole) return position(text, at);
  // The matching closing delimiter, counting the group's own kind of bracket.
  char open = text[at], close = open == '(' ? ')' : open == '[' ? ']' : '}';
  // The needle's first char must be an opening bracket, since it selects the closer that is
  // counted. For `(8)` in `#[repr(C, align(8))]` the depth becomes 1 at offset 15 and returns to 0
  // at offset 17, which gives `1:16-1:18`.
  int depth = 0;
  for (size_t i = at; i < text.size(); ++i) {
    if (text[i] == open) ++depth;
    if (text[i] == close && --depth == 0) return position(text, at) + "-" + position(text, i);
  }
  return "<unclosed " + spot.needle + ">";
}

// A message alone, as in `{kRequires}`, describes an error at the call site: both ends then
// resolve to `cs`.
struct Expected {
  std::string message;
  Spot start = kCs;
  std::optional<Spot> end = std::nullopt; // the start when absent
};

// Must build its lines in exactly the form actual_lines() uses. `{kAligned, at("align"),
// group("(8)")}` on `#[repr(C, align(8))]` becomes the message followed by ` @ 1:11 .. 1:16-1:18`.
std::vector<std::string> expected_lines(const std::string& text, const std::vector<Expected>& entries) {
  std::vector<std::string> lines;
  for (const Expected& e : entries) {
    std::string start = describe_spot(text, e.start);
    // Falling back to the start makes both strings equal, and the ` .. ` part is then left out.
    std::string end = describe_spot(text, e.end ? *e.end : e.start);
    lines.push_back(e.message + " @ " + start + (end == start ? "" : " .. " + end));
  }
  return lines;
}

// Entries keep the order in which they were reported, so comparing the whole vector checks the
// number and order of errors as well as their text and spans.
std::vector<std::string> actual_lines(const Source& src, const Error& error) {
  std::vector<std::string> lines;
  for (const ErrorEntry& e : error.entries()) {
    std::string start = src.describe(e.start), end = src.describe(e.end);
    lines.push_back(str(e.message) + " @ " + start + (end == start ? "" : " .. " + end));
  }
  return lines;
}

// The derive input of a test source; the source must outlive it.
Outcome<DeriveInput> parse_input(const Source& src) {
  return parse_complete(src.view(), src.all(), kCallSite, parse_derive_input);
}

// Goes through the same rendering as the expansion tests, so spacing in the expected type texts
// follows the tokens and not the source layout: `PhantomData<U>` reads `PhantomData < U >`.
std::string printed(const Type& ty, const Source& src) {
  TokenStream out;
  print(out, src.view(), ty);
  return test::render(out, src);
}

// --- representation check ---------------------------------------------------------------------

constexpr const char* kRequires = "Velto trait requires #[repr(transparent)]";
constexpr const char* kUnrecognized = "unrecognized repr on struct that implements Velto";
constexpr const char* kAligned = "aligned repr on struct that implements Velto is not supported";
constexpr const char* kComma = "expected `,`";

struct ReprCase {
  std::string attrs; // written before `struct S(u8);`
  // Empty means the attributes must be accepted; otherwise this is the complete list, in the order
  // of reporting.
  std::vector<Expected> errors;
};

// A failed ASSERT returns from this function and skips the rest of the table, while a failed
// EXPECT goes on to the next case. The trace carries the full source text, so a failure can be
// tied to its row.
void check_repr_cases(const std::vector<ReprCase>& cases) {
  for (const ReprCase& c : cases) {
    std::string text = c.attrs + " struct S(u8);";
    SCOPED_TRACE(text);
    Source src(text);
    ASSERT_TRUE(src.ok()) << src.error();
    auto input = parse_input(src);
    // The streamed part is evaluated only when the assertion fails, so error() is not called on a
    // successful outcome. The same holds for the message on the accepted branch below.
    ASSERT_TRUE(input.ok()) << actual_lines(src, input.error())[0];
    Checked status = check_repr(*input);
    if (c.errors.empty()) {
      EXPECT_TRUE(status.ok()) << testing::PrintToString(actual_lines(src, status.error()));
      continue;
    }
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(actual_lines(src, status.error()), expected_lines(text, c.errors));
  }
}

// Items add up over all `repr` attributes of the struct: `packed` is tolerated, but it is the `C`
// or `transparent` beside it, in the same attribute or another one, that satisfies the check. The
// kind of bracket around the list makes no difference.
TEST(DeriveRepr, AcceptedRepresentations) {
  check_repr_cases({
      {"#[repr(transparent)]", {}},
      {"#[repr(C)]", {}},
      {"#[repr(C, packed)]", {}},
      {"#[repr(packed, C)]", {}},
      {"#[repr(C,)]", {}},
      {"#[repr[transparent]]", {}},
      {"#[repr{C}]", {}},
      {"#[repr(packed)] #[repr(transparent)]", {}},
      // Other attributes are looked at only for their path.
      {"/// docs\n#[derive(Clone)] #[trivial(x)] #[velto::repr(u8)] #[repr(C)]", {}},
  });
}

// The missing-representation error has no token to point at and sits at the call site. It depends
// on whether `C` or `transparent` was found, not on other faults: `#[repr(C)]  #[repr(u8)]`
// reports the refused `u8` alone. A path such as `core::repr` does not count as the attribute.
TEST(DeriveRepr, RequiresTransparentOrC) {
  check_repr_cases({
      {"", {{kRequires}}},
      {"#[derive(Clone)] #[core::repr(C)]", {{kRequires}}},
      {"#[repr(packed)]", {{kRequires}}},
      {"#[repr()]", {{kRequires}}},
      {"#[repr(C)]  #[repr(u8)]", {{kUnrecognized, at("u8")}}},
  });
}

// An error runs from the first token of the item to its last, value or suffix included, so `u8 = 1
// + 2` is reported from `u8` to `2`. Refusing an item does not end the list, hence two errors for
// `u8, u16`. The call-site error comes first although it can be decided only after all items are
// read.
TEST(DeriveRepr, RefusedItemsSpanTheirExtent) {
  check_repr_cases({
      {"#[repr(u8)]", {{kRequires}, {kUnrecognized, at("u8")}}},
      {"#[repr(u8, u16)]", {{kRequires}, {kUnrecognized, at("u8")}, {kUnrecognized, at("u16")}}},
      {"#[repr(C, align(8))]", {{kAligned, at("align"), group("(8)")}}},
      {"#[repr(align = 8)]", {{kRequires}, {kAligned, at("align"), at("8")}}},
      {"#[repr(align)]", {{kRequires}, {kAligned, at("align")}}},
      {"#[repr(Rust)]", {{kRequires}, {kUnrecognized, at("Rust")}}},
      {"#[repr(::C)]", {{kRequires}, {kUnrecognized, at("::"), at("C")}}},
      {"#[repr(core::C)]", {{kRequires}, {kUnrecognized, at("core"), at("C")}}},
      {"#[repr(r#C)]", {{kRequires}, {kUnrecognized, at("r#C")}}},
      {"#[repr(C, u8 = 1 + 2)]", {{kUnrecognized, at("u8"), at("2")}}},
      {"#[repr(C, align(8), u8)]", {{kAligned, at("align"), group("(8)")}, {kUnrecognized, at("u8")}}},
      // Only a parenthesized group is a suffix: `[8]` is left for the comma check.
      {"#[repr(C, align[8])]", {{kAligned, at("align")}, {kComma, at("[8]")}}},
  });
}

// A syntax fault ends the reading of its attribute, but items before it still count. In `C,
// packed(2)` the `C` has been seen and just the comma error remains; in `packed(2), C` the `C` is
// never reached, so the missing representation is reported too.
TEST(DeriveRepr, MalformedItems) {
  check_repr_cases({
      {"#[repr(C, packed(2))]", {{kComma, at("(2)")}}},
      {"#[repr(packed(2), C)]", {{kRequires}, {kComma, at("(2)")}}},
      {"#[repr(C = 1)]", {{kComma, at("=")}}},
      {"#[repr(u8(1) x)]", {{kRequires}, {kUnrecognized, at("u8"), group("(1)")}, {kComma, at("x")}}},
      {"#[repr(1)]", {{kRequires}, {"expected identifier", at("1")}}},
      {"#[repr(C, 1)]", {{"expected identifier", at("1")}}},
      {"#[repr(C, type)]", {{"expected identifier, found keyword `type`", at("type")}}},
      {"#[repr(C, (x))]", {{"expected identifier", at("(x)")}}},
      {"#[repr(C, core::, u8)]", {{"expected path segment after `::`", at(", u8")}}},
      // At the very end of the contents the error points at the closing delimiter.
      {"#[repr(C, ::)]", {{"unexpected end of input, expected identifier", at(")]")}}},
      {"#[repr(C, core::)]", {{"unexpected end of input, expected path segment after `::`", at(")]")}}},
      {"#[repr[C, core::]]", {{"unexpected end of input, expected path segment after `::`", at("]]")}}},
      // A malformed value is the expression parser's error, and no error for the item.
      {"#[repr(C, align =)]", {{"unexpected end of input, expected expression", at(")]")}}},
      {"#[repr(C, align = 1 + , u8)]", {{"expected expression", at(", u8")}}},
      // Tokens an expression leaves inside its group are reported once the items are done.
      {"#[repr(C, align = [1 2], u8)]",
       {{kAligned, at("align"), group("[1 2]")},
        {kUnrecognized, at("u8")},
        {"unexpected token, expected `]`", at("2")}}},
  });
}

// Without arguments the error points at the attribute's path, and with `= value` it points at the
// `=`. Neither form contributes a representation, so a separate `#[repr(C)]` is what keeps the
// call-site error away in the last case.
TEST(DeriveRepr, ArgumentForms) {
  check_repr_cases({
      {"#[repr]", {{kRequires}, {"expected attribute arguments in parentheses: #[repr(...)]", at("repr")}}},
      {"#[repr = \"C\"]", {{kRequires}, {"expected parentheses: #[repr(...)]", at("=")}}},
      {"#[repr(C)] #[repr]", {{"expected attribute arguments in parentheses: #[repr(...)]", at("repr", 1)}}},
  });
}

// A malformed attribute does not stop the ones after it. In the first case `C` from the third
// attribute is still found, so no call-site error appears; in the second, reading stops at `y`,
// yet `align(2)` of the next attribute is reported.
TEST(DeriveRepr, ProblemsOfSeveralAttributesInSourceOrder) {
  check_repr_cases({
      {"#[repr(u8)] #[repr = \"x\"] #[repr(i32, C)]",
       {{kUnrecognized, at("u8")}, {"expected parentheses: #[repr(...)]", at("=")}, {kUnrecognized, at("i32")}}},
      {"#[repr(u8, x y)] #[repr(align(2))]",
       {{kRequires},
        {kUnrecognized, at("u8")},
        {kUnrecognized, at("x")},
        {kComma, at("y")},
        {kAligned, at("align"), group("(2)")}}},
  });
}

// --- field classification ------------------------------------------------------------------

constexpr const char* kSingle = "Velto requires a struct with a single field";
constexpr const char* kUnsafeField =
    "Velto does not support unsafe fields: a cast would bypass the invariant the field upholds";

// Either the classification ("<field type> | <trivial type>, <trivial type>") or one error.
struct FieldsCase {
  std::string item; // written after `#[repr(transparent)]`
  // Left empty when an error is expected, as it is not compared then.
  std::string classified;
  std::optional<Expected> error = std::nullopt;
};

// The three steps run in sequence and the first failure is kept, so a case shows which check
// speaks first. The representation is always valid here and check_repr() is not called.
void check_field_cases(const std::vector<FieldsCase>& cases) {
  for (const FieldsCase& c : cases) {
    std::string text = "#[repr(transparent)] " + c.item;
    SCOPED_TRACE(text);
    Source src(text);
    ASSERT_TRUE(src.ok()) << src.error();
    auto input = parse_input(src);
    ASSERT_TRUE(input.ok()) << actual_lines(src, input.error())[0];
    // The order both generators use.
    std::optional<Error> error;
    // Stays empty unless all three steps succeed; it also serves as the failure message when an
    // expected error did not occur.
    std::string classified;
    auto list = fields(*input);
    if (!list) {
      error.emplace(list.take_error());
    } else if (auto only = only_field_ty(input->tokens, *list); !only) {
      error.emplace(only.take_error());
    } else if (auto trivial = trivial_fields(input->tokens, *list); !trivial) {
      // Both functions read the same field list, and a list that only_field_ty() accepted is
      // expected to pass trivial_fields() too. The error is stored as well, so the comparison
      // below still has something to report.
      ADD_FAILURE() << "trivial_fields failed after only_field_ty succeeded";
      error.emplace(trivial.take_error());
    } else {
      // `only` is declared in an earlier condition but remains in scope through the rest of the
      // else chain. The bar is written even with no trivial fields, which is why such cases expect
      // `u8 |`.
      classified = printed(**only, src) + " |";
      for (size_t i = 0; i < trivial->size(); ++i) classified += (i ? ", " : " ") + printed(*(*trivial)[i], src);
    }
    if (c.error) {
      ASSERT_TRUE(error) << classified;
      // Wrapping the one expected error in a list also checks that no second entry was reported.
      EXPECT_EQ(actual_lines(src, *error), expected_lines(text, {*c.error}));
    } else {
      ASSERT_FALSE(error) << actual_lines(src, *error)[0];
      EXPECT_EQ(classified, c.classified);
    }
  }
}

// With no `#[trivial]` on a field, the written type decides: `()` is trivial, and so is a path
// whose last segment is `PhantomData` or `PhantomPinned`, whatever comes before it. The trivial
// types keep declaration order and duplicates, so `PhantomData<A>` on both sides of `Inner` is
// listed twice.
TEST(DeriveFields, ImplicitTest) {
  check_field_cases({
      {"struct S(u8);", "u8 |"},
      {"struct S { inner: T, marker: PhantomData<U> }", "T | PhantomData < U >"},
      {"struct S((), PhantomPinned, Inner);", "Inner | ( ), PhantomPinned"},
      {"struct S(PhantomData<A>, Inner, PhantomData<A>);", "Inner | PhantomData < A >, PhantomData < A >"},
      // `unsafe` in a tuple field is part of the type, which is copied out whole
      {"struct S(unsafe fn());", "unsafe fn ( ) |"},
      {"struct S(PhantomData<T>, unsafe extern \"C\" fn(u8) -> u8);",
       "unsafe extern \"C\" fn ( u8 ) -> u8 | PhantomData < T >"},
      {"struct S { f: for<'a> unsafe fn(&'a u8) }", "for < 'a > unsafe fn ( & 'a u8 ) |"},
      {"struct S(«unsafe fn()»);", "« unsafe fn ( ) » |"},
      {"struct S(core::marker::PhantomData<T>, u8);", "u8 | core :: marker :: PhantomData < T >"},
      {"struct S(::std::marker::PhantomPinned, u8);", "u8 | :: std :: marker :: PhantomPinned"},
      {"struct S(<X as Y>::PhantomData, u8);", "u8 | < X as Y >:: PhantomData"},
      {"struct S(str);", "str |"},
      {"struct S([u16]);", "[ u16 ] |"},
      {"struct S(PhantomData<T>, dyn Trait);", "dyn Trait | PhantomData < T >"},
      // A field marked on the struct itself is not a field mark.
      {"#[trivial] struct S(Tag, PhantomData<T>);", "Tag | PhantomData < T >"},
  });
}

// A reference, parentheses, an array or a one-element tuple around a trivial type makes it an
// ordinary field. Together with `u8` that is two non-trivial fields, hence the single-field error
// at the call site.
TEST(DeriveFields, OnlyTheWrittenFormCounts) {
  check_field_cases({
      {"struct S(&'a PhantomData<T>, u8);", "", Expected{kSingle}},
      {"struct S((PhantomData<T>), u8);", "", Expected{kSingle}},
      {"struct S([PhantomData<T>; 0], u8);", "", Expected{kSingle}},
      {"struct S(((),), u8);", "", Expected{kSingle}},
      {"struct S(phantomdata<T>, u8);", "", Expected{kSingle}},
      {"struct S(Marker, u8);", "", Expected{kSingle}}, // an alias is not looked through
      // A type a macro passed as `$t:ty` arrives in an invisible group and is opaque.
      {"struct S(«PhantomData<T>», u8);", "", Expected{kSingle}},
      {"struct S(«u8»);", "« u8 » |"},
  });
}

// One `#[trivial]` on a field turns the implicit test off for the whole struct, so an unmarked
// `PhantomData<T>` then counts as a second real field. `#[velto::trivial]` is not a mark: in the
// last case the implicit test still applies. Once a field has a plain mark, a later
// `#[trivial(x)]` on it raises no error.
TEST(DeriveFields, ExplicitTest) {
  check_field_cases({
      {"struct S { #[trivial] tag: Tag, inner: Inner }", "Inner | Tag"},
      {"struct S(#[trivial] A, B, #[trivial] A);", "B | A, A"},
      {"struct S { #[trivial] tag: Tag, marker: PhantomData<T>, inner: Inner }", "", Expected{kSingle}},
      {"struct S { #[trivial] #[trivial(x)] a: A, b: B }", "B | A"},
      {"struct S(#[doc = \"x\"] #[velto::trivial] #[trivial] A, B);", "B | A"},
      {"struct S(#[velto::trivial] PhantomData<T>, u8);", "u8 | PhantomData < T >"},
  });
}

// No non-trivial field and more than one give the same message at the call site, as counting has
// no single token to blame. A malformed mark is reported at the first token after the attribute's
// path, so `#[trivial = true]` points at the `=`.
TEST(DeriveFields, Failures) {
  const char* bad_attr = "unexpected token in attribute";
  check_field_cases({
      {"struct S;", "", Expected{"Velto does not support unit structs"}},
      {"enum E { A(u8) }", "", Expected{"Velto does not support enums"}},
      {"union U { a: u8 }", "", Expected{"Velto does not support unions"}},
      {"struct S(PhantomData<T>);", "", Expected{kSingle}},
      {"struct S(());", "", Expected{kSingle}},
      {"struct S(u8, u16);", "", Expected{kSingle}},
      {"struct S {}", "", Expected{kSingle}},
      {"struct S();", "", Expected{kSingle}},
      {"struct S(#[trivial] A);", "", Expected{kSingle}},
      {"struct S(#[trivial(x)] A, B);", "", Expected{bad_attr, at("(x)")}},
      {"struct S(#[trivial = true] A, B);", "", Expected{bad_attr, at("= true")}},
      {"struct S(#[trivial[x]] A, B);", "", Expected{bad_attr, at("[x]")}},
      // The decision scan meets the malformed mark before anything counts fields.
      {"struct S(A, B, #[trivial(x)] C);", "", Expected{bad_attr, at("(x)")}},
      {"struct S(#[trivial] A, #[trivial(x)] B, C);", "", Expected{bad_attr, at("(x)")}},
      // The scan stops at the second non-trivial field and never reaches `D`.
      {"struct S(#[trivial] A, B, C, #[trivial(x)] D);", "", Expected{kSingle}},
      {"struct S(#[trivial] A, B, #[trivial(x)] D);", "", Expected{bad_attr, at("(x)")}},
      // An unsafe field's marker: refused at the marker, trivial or not, before any counting.
      {"struct S { unsafe f: u8 }", "", Expected{kUnsafeField, at("unsafe")}},
      {"struct S { g: unsafe fn(), #[trivial] pub unsafe m: () }", "", Expected{kUnsafeField, at("unsafe m")}},
      {"struct S { a: u8, unsafe b: u8 }", "", Expected{kUnsafeField, at("unsafe")}},
  });
}

} // namespace
} // namespace velto
