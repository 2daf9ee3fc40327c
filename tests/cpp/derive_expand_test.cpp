// The generated implementations of both derives, compared token by token as rendered text: one
// space between tokens, none after a joint punctuation character (so `::` reads `::` only when its
// first colon is joint and `->` only when its `-` is).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "diag/messages.h"
#include "support/expand.h"
#include "support/source.h"
#include "syntax/grammar.h"

namespace velto {
namespace {

using test::Source;

// Layout of expected text is for reading only: runs of white space count as one space.
std::string squash(std::string_view text) {
  // White space is held back as a flag and written only when another character follows. So leading
  // and trailing runs vanish and inner ones become one space: " a \n  b " gives "a b". Only spaces
  // and newlines count, so a tab would be copied through as text.
  std::string r;
  bool space = false;
  for (char c : text) {
    if (c == ' ' || c == '\n') {
      // With nothing written yet the flag stays false, which is what drops the newline that opens
      // each raw string literal.
      space = !r.empty();
      continue;
    }
    if (space) r.push_back(' ');
    space = false;
    r.push_back(c);
  }
  return r;
}

using Expand = Outcome<TokenStream> (*)(DeriveInput&&);

// Outcome of one run, flattened to strings so a mismatch prints readably and nothing in it refers
// back to the source it came from.
struct Expanded {
  // Stays false when lexing, parsing or the derive fails. In those cases `text` holds the reason
  // and both lists stay empty.
  bool ok = false;
  std::string text;                 // the rendering, or the errors' messages joined by " | "
  std::vector<std::string> reused;  // input tokens in the output, as `text@span`
  std::vector<std::string> foreign; // generated tokens without the call-site span
};

// Every token the generator makes must carry the call-site span; input tokens come back as
// themselves with their own spans.
Expanded expand(const Source& src, Expand fn) {
  // Runs parse, derive and rendering in turn and stops at the first stage that fails. A parse
  // failure gives only its first message, prefixed with "parse error: ", so it can't be mistaken
  // for an error the derive itself reports.
  Expanded e;
  auto input = parse_complete(src.view(), src.all(), kCallSite, parse_derive_input);
  if (!input) {
    e.text = "parse error: " + str(input.error().entries()[0].message);
    return e;
  }
  // The derive takes its input as an rvalue, so the parsed value is handed over here and not used
  // again. `src` has to stay alive past this point, because reused tokens are looked up in it
  // below.
  auto out = fn(input.take());
  if (!out) {
    // Errors are joined in the order the derive reported them, each followed by its start
    // position. The expected strings therefore check order and place as well as wording; an error
    // at the call site ends in "@ cs".
    for (const ErrorEntry& entry : out.error().entries())
      e.text += (e.text.empty() ? "" : " | ") + str(entry.message) + " @ " + src.describe(entry.start);
    return e;
  }
  e.ok = true;
  e.text = test::render(*out, src);
  // Sorts each top-level output token into one of three groups: copied from the input, generated
  // at the call site (recorded nowhere), or generated with some other span. A test can then demand
  // an exact list of the first and an empty list of the last.
  for (const velto_token& t : out->tokens()) {
    if (t.code == VELTO_REUSE) {
      const Token* in = src.tree(t.tree);
      if (!in) {
        // A handle that leads to no input token is recorded as an entry of its own, so a
        // comparison with an exact list fails with a readable value and the null pointer is not
        // dereferenced.
        e.reused.push_back("<no tree>");
        continue;
      }
      // The token is rendered alone in a stream of its own, so a delimited group counts as one
      // entry with its contents, as in "( crate )@1:15-1:21".
      TokenStream one;
      one.reuse(*in);
      // The position comes from the output token, not from the input token it refers to. A derive
      // that reused the right token but gave it another span would show up here.
      e.reused.push_back(test::render(one, src) + "@" + src.describe(t.span));
    } else if (t.span != kCallSite || t.span_open != kCallSite || t.span_close != kCallSite) {
      // A token lands here if any of its three spans is off, but only the main span is printed. An
      // entry that shows "cs" therefore means that the opening or closing span is the wrong one.
      e.foreign.push_back(std::to_string(t.code) + "@" + src.describe(t.span));
    }
  }
  return e;
}

// Lexes the text first and then defers to the overload above. The local `Source` may die on return
// because the result holds only strings.
Expanded expand(const std::string& text, Expand fn) {
  Source src(text);
  if (!src.ok()) return Expanded{false, "lex error: " + src.error(), {}, {}};
  return expand(src, fn);
}

// The layout check both functions carry, for a struct whose name string is `name`.
std::string layout(std::string_view name) {
  // `name` goes in exactly as given, so callers pass the quotes as part of it: "\"Slice\""
  // produces the token `"Slice"`. The line breaks in the result are left for `velto_impl` to
  // squash.
  std::string n(name);
  return R"(
    # [ cfg ( debug_assertions ) ]
    {
      # [ allow ( unused_imports ) ]
      use :: velto :: __private :: LayoutUnsized ;
      :: velto :: __private :: assert_layout :: < Self , Self :: From > (
        )" +
         n + R"( ,
        :: velto :: __private :: Layout :: < Self > :: SIZE ,
        :: velto :: __private :: Layout :: < Self :: From > :: SIZE ,
        :: velto :: __private :: Layout :: < Self > :: ALIGN ,
        :: velto :: __private :: Layout :: < Self :: From > :: ALIGN ,
      ) ;
    }
  )";
}

// The compile-time checks `velto` carries after it: the layout, then `pinned`, the field pins.
std::string same_layout(std::string_view pinned) {
  // `pinned` lands inside the `const` block, after the size check, so the pins are part of what
  // the compiler evaluates there. It has to be complete statements, since the block closes right
  // after it.
  return R"(
    {
      # [ allow ( unused_imports ) ]
      use :: velto :: __private :: SameLayoutUnsized ;
      let ( ) = const {
        :: velto :: __private :: assert_fits ( :: velto :: __private :: SameLayout :: < Self , Self :: From > :: REFERENCE ) ;
        )" +
         std::string(pinned) + R"(
      } ;
    }
  )";
}

// What `velto_mut` has in place of the checks of `velto`: a mention of it.
const char* const kVeltoMutChecks = " if false { let _ = < Self as :: velto :: Velto > :: velto ( _from ) ; } ";

// One trivial field in the pins: its type as rendered with the `>` after it (which a joint `>` of
// the type's own glues to), and its member.
struct PinnedTrivial {
  // For `PhantomData<T>` this is "PhantomData < T >>", because the type's last `>` is joint with
  // the generated one. For `()` it is "( ) >", because a group doesn't glue to what follows.
  const char* ty;
  const char* member;
};

// The closure that pins the fields: `pattern` names them, `cast_from` compares the field cast from,
// and the trivial fields' types come back as a nested tuple.
std::string pins(std::string_view pattern, std::string_view cast_from, std::vector<PinnedTrivial> trivial = {}) {
  // `_self` is destructured without `..`, so Rust rejects a pattern that leaves out a field.
  // `cast_from` must end in its own semicolon, because the tuple, when there is one, follows it as
  // the closure's result.
  std::string s = " :: velto :: __private :: check_trivials ( | _self : & mut Self | { let Self " +
                  std::string(pattern) + " = _self ; " + std::string(cast_from);
  // With no trivial fields the closure ends after `cast_from` and returns unit. Otherwise each
  // field opens a tuple, `( )` fills the innermost place and the loop below closes them all:
  // fields A and B give `( A , ( B , ( ) ) )`.
  if (!trivial.empty()) {
    for (const PinnedTrivial& t : trivial)
      s += std::string(" ( :: velto :: __private :: trivial_field :: < ") + t.ty + " ( & mut & raw mut _self . " +
           t.member + " ) ,";
    s += " ( )";
    for (size_t i = 0; i < trivial.size(); ++i) s += " )";
  }
  // The trailing space is harmless only because every use is squashed, either by `velto_impl` or
  // by the test itself.
  return s + " } ) ; ";
}

// The pin of the field cast from, in the `Velto` impl.
std::string velto_pin(std::string_view member) {
  // `member` is an index or a field name as rendered, such as "1" or "inner". The type is not
  // spelled out, since the generated line names it through `Self :: From`.
  return "let _ : & mut * mut Self :: From = & mut & raw mut _self . " + std::string(member) + " ;";
}

// The same in the `VeltoCustom` impl, for the field type `ty`.
std::string custom_pin(std::string_view ty, std::string_view member) {
  // The `>` after `ty` is written with a space before it, so this suits types such as `u8` or `[
  // u16 ]`. A type that ends in its own `>` would render as `>>` and not match.
  return ":: velto :: __private :: custom_field :: < Self , " + std::string(ty) + " > ( & mut & raw mut _self . " +
         std::string(member) + " ) ;";
}

// The whole `Velto` implementation; `checks` is what `velto` begins with, `pinned` its field pins.
std::string velto_impl(std::string_view header, std::string_view from, std::string_view name, std::string_view pinned,
                       std::string_view checks = "") {
  // `header` runs from `impl` to the end of any where clause, without the brace. The layout check
  // goes into both functions, while `checks` and the field pins go into `velto` alone. Pieces are
  // joined with loose spacing and squashed once at the end.
  std::string s(header);
  s += " { type From = ";
  s += from;
  s += " ; # [ inline ] fn velto ( _from : & Self :: From ) -> & Self { ";
  s += checks;
  s += layout(name);
  s += same_layout(pinned);
  s += " unsafe { & * ( _from as * const Self :: From as * const Self ) } }";
  s += " # [ inline ] fn velto_mut ( _from : & mut Self :: From ) -> & mut Self { ";
  s += layout(name);
  s += kVeltoMutChecks;
  s += " unsafe { & mut * ( _from as * mut Self :: From as * mut Self ) } } }";
  return squash(s);
}

// Spells the whole implementation out by hand instead of calling `velto_impl`, so a mistake in
// that helper can't hide here. When the generated text changes on purpose, this literal and the
// helpers above must change together.
TEST(DeriveVelto, PlainStruct) {
  Expanded e = expand("#[repr(transparent)] struct Name(str);", expand_velto);
  ASSERT_TRUE(e.ok) << e.text;
  EXPECT_EQ(e.text, squash(R"(
    impl :: velto :: Velto for Name {
      type From = str ;
      # [ inline ]
      fn velto ( _from : & Self :: From ) -> & Self {
        # [ cfg ( debug_assertions ) ]
        {
          # [ allow ( unused_imports ) ]
          use :: velto :: __private :: LayoutUnsized ;
          :: velto :: __private :: assert_layout :: < Self , Self :: From > (
            "Name" ,
            :: velto :: __private :: Layout :: < Self > :: SIZE ,
            :: velto :: __private :: Layout :: < Self :: From > :: SIZE ,
            :: velto :: __private :: Layout :: < Self > :: ALIGN ,
            :: velto :: __private :: Layout :: < Self :: From > :: ALIGN ,
          ) ;
        }
        {
          # [ allow ( unused_imports ) ]
          use :: velto :: __private :: SameLayoutUnsized ;
          let ( ) = const {
            :: velto :: __private :: assert_fits ( :: velto :: __private :: SameLayout :: < Self , Self :: From > :: REFERENCE ) ;
            :: velto :: __private :: check_trivials ( | _self : & mut Self | {
              let Self ( _ , ) = _self ;
              let _ : & mut * mut Self :: From = & mut & raw mut _self . 0 ;
            } ) ;
          } ;
        }
        unsafe { & * ( _from as * const Self :: From as * const Self ) }
      }
      # [ inline ]
      fn velto_mut ( _from : & mut Self :: From ) -> & mut Self {
        # [ cfg ( debug_assertions ) ]
        {
          # [ allow ( unused_imports ) ]
          use :: velto :: __private :: LayoutUnsized ;
          :: velto :: __private :: assert_layout :: < Self , Self :: From > (
            "Name" ,
            :: velto :: __private :: Layout :: < Self > :: SIZE ,
            :: velto :: __private :: Layout :: < Self :: From > :: SIZE ,
            :: velto :: __private :: Layout :: < Self > :: ALIGN ,
            :: velto :: __private :: Layout :: < Self :: From > :: ALIGN ,
          ) ;
        }
        if false { let _ = < Self as :: velto :: Velto > :: velto ( _from ) ; }
        unsafe { & mut * ( _from as * mut Self :: From as * mut Self ) }
      }
    }
  )"));
  // Only the name and the field type come from the input; the rest is at the call site.
  EXPECT_EQ(e.reused, (std::vector<std::string>{"Name@1:29", "str@1:34"}));
  // The name string "Name" is among the generated tokens: it is absent from `reused`, and the
  // empty list here shows that it carries the call-site span.
  EXPECT_TRUE(e.foreign.empty()) << testing::PrintToString(e.foreign);
}

// The `PhantomData` field has no `#[trivial]` attribute and still counts as trivial, which leaves
// `[T]` at index 1 as the field cast from. Bounds stay in the `impl` parameter list and are
// dropped from the arguments after the type's name.
TEST(DeriveVelto, GenericsAndTrivialFields) {
  Expanded e = expand(
      "#[derive(Velto)] #[repr(transparent)] struct Slice<'a, T: Clone = u16, const N: usize = 0>"
      "(PhantomData<&'a T>, [T]) where T: Debug;",
      expand_velto);
  ASSERT_TRUE(e.ok) << e.text;
  // Defaults are left off; the name string has no generics.
  EXPECT_EQ(e.text,
            velto_impl("impl < 'a , T : Clone , const N : usize > :: velto :: Velto for Slice < 'a , T , N > "
                       "where T : Debug",
                       "[ T ]", "\"Slice\"", pins("( _ , _ , )", velto_pin("1"), {{"PhantomData <& 'a T >>", "0"}}),
                       "if false { :: velto :: __private :: assert_trivial :: < PhantomData <& 'a T >> ( ) ; }"));
  EXPECT_TRUE(e.foreign.empty()) << testing::PrintToString(e.foreign);
}

TEST(DeriveVelto, TrivialBlockInVeltoOnly) {
  // Two fields of one type give two statements, in declaration order, in `velto` alone.
  Expanded e = expand("#[repr(C)] struct W<T> { a: PhantomData<T>, inner: u8, b: PhantomData<T>, }", expand_velto);
  ASSERT_TRUE(e.ok) << e.text;
  // The `>>` is the type's own closing bracket glued to the generated one, as in the `ty` strings
  // of `PinnedTrivial`.
  std::string stmt = ":: velto :: __private :: assert_trivial :: < PhantomData < T >> ( ) ;";
  EXPECT_EQ(e.text, velto_impl("impl < T > :: velto :: Velto for W < T >", "u8", "\"W\"",
                               pins("{ a : _ , inner : _ , b : _ , }", velto_pin("inner"),
                                    {{"PhantomData < T >>", "a"}, {"PhantomData < T >>", "b"}}),
                               "if false { " + stmt + " " + stmt + " }"));
  // Lists the copied tokens in output order. Angle brackets are separate tokens, so `<T>` takes
  // three entries, once for the `impl` parameters and once for the type's arguments. `u8` appears
  // once, since later uses go through `Self :: From`. Each trivial type appears twice, in its
  // assertion and in its pin.
  EXPECT_EQ(e.reused,
            (std::vector<std::string>{
                "<@1:20", "T@1:21", ">@1:22", "W@1:19", "<@1:20", "T@1:21", ">@1:22", "u8@1:52",
                // velto
                "PhantomData@1:29", "<@1:40", "T@1:41", ">@1:42", "PhantomData@1:59", "<@1:70", "T@1:71", ">@1:72",
                // its pins: every field's name in the pattern, the field cast from, the trivial ones
                "a@1:26", "inner@1:45", "b@1:56", "inner@1:45", "PhantomData@1:29", "<@1:40", "T@1:41", ">@1:42",
                "a@1:26", "PhantomData@1:59", "<@1:70", "T@1:71", ">@1:72", "b@1:56"}));
  // The colons and underscores of the field pattern are generated, which is why they are missing
  // from the list above and must be at the call site.
  EXPECT_TRUE(e.foreign.empty()) << testing::PrintToString(e.foreign);
}

// Covers how one parameter list becomes two: the `impl` side keeps bounds and attributes, the
// type's side keeps bare names, and defaults go from both. Empty `<>` and an empty `where` leave
// nothing behind.
TEST(DeriveVelto, SplitGenerics) {
  struct Case {
    const char* item;
    const char* header;
  };
  // In `<T, 'a>` the lifetime had no comma of its own, and moving it to the front needs one: `'a ,
  // T ,`. The comma that followed `T` stays and becomes a trailing one, which Rust allows.
  const Case cases[] = {
      {"struct W<>(u8);", "impl :: velto :: Velto for W"},
      {"struct W<T>(T) where;", "impl < T > :: velto :: Velto for W < T >"},
      // Lifetimes first; a comma is inserted after the last one when the declaration had none.
      {"struct W<T, 'a>(&'a T);", "impl < 'a , T , > :: velto :: Velto for W < 'a , T , >"},
      {"struct W<T: ?Sized, 'a: 'b, 'b>(&'a T, PhantomData<&'b ()>);",
       "impl < 'a : 'b , 'b , T : ? Sized , > :: velto :: Velto for W < 'a , 'b , T , >"},
      {"struct W< #[cfg(x)] T = u8, const N: usize = { 1 }>([T; N]) where T: Copy, [T; N]: Sized, ;",
       "impl < # [ cfg ( x ) ] T , const N : usize > :: velto :: Velto for W < T , N > where T : Copy , [ T ; N ] : "
       "Sized ,"},
  };
  for (const Case& c : cases) {
    std::string text = std::string("#[repr(transparent)] ") + c.item;
    SCOPED_TRACE(text);
    Expanded e = expand(text, expand_velto);
    ASSERT_TRUE(e.ok) << e.text;
    // The suffix fixes where the header ends, so a leftover `where` or an extra argument before
    // the brace would fail the comparison too.
    std::string header = squash(c.header) + " { type From";
    // Only the start of the output is compared, since the body is covered by other tests. If the
    // output is shorter than the header, `substr` returns what there is and the comparison fails.
    EXPECT_EQ(e.text.substr(0, header.size()), header);
  }
}

// The `r#` prefix is kept both in the type's name and in the name string. The struct's `pub`
// leaves no trace in the implementation.
TEST(DeriveVelto, RawIdentifierName) {
  Expanded e = expand("#[repr(transparent)] pub struct r#match(u8);", expand_velto);
  ASSERT_TRUE(e.ok) << e.text;
  EXPECT_EQ(e.text,
            velto_impl("impl :: velto :: Velto for r#match", "u8", "\"r#match\"", pins("( _ , )", velto_pin("0"))));
}

// The pins of both derives: the pattern names every field in declaration order (raw names as
// written, unnamed ones by an index literal at the call site), and the trivial fields' types come
// back in a tuple nested once per field.
TEST(DerivePins, NameEveryFieldAndCompareItsType) {
  // `item` is written without its `repr`, which the loop puts in front.
  struct Case {
    const char* item;
    std::string velto;  // the closure in `velto`
    std::string custom; // the closure in `__static_assert`, or empty when not compared
  };
  // Eleven unit fields at indexes 0 to 10 put the field cast from at index 11, so two-digit
  // indexes are checked both for a trivial field and for the main one.
  std::vector<PinnedTrivial> units;
  const char* members[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
  for (const char* m : members) units.push_back({"( ) >", m});
  // In the first item the pattern keeps the field names with their `r#`, but neither the
  // `#[trivial]` attribute nor the `pub(crate)` in front of them.
  const Case cases[] = {
      {"struct S { #[trivial] r#type: (), pub(crate) r#match: u8 }",
       pins("{ r#type : _ , r#match : _ , }", velto_pin("r#match"), {{"( ) >", "r#type"}}),
       pins("{ r#type : _ , r#match : _ , }", custom_pin("u8", "r#match"), {{"( ) >", "r#type"}})},
      {"struct S((), (), (), (), (), (), (), (), (), (), (), [u16]);",
       pins("( _ , _ , _ , _ , _ , _ , _ , _ , _ , _ , _ , _ , )", velto_pin("11"), units),
       pins("( _ , _ , _ , _ , _ , _ , _ , _ , _ , _ , _ , _ , )", custom_pin("[ u16 ]", "11"), units)},
  };
  for (const Case& c : cases) {
    std::string text = std::string("#[repr(C)] ") + c.item;
    SCOPED_TRACE(text);
    Expanded velto = expand(text, expand_velto);
    ASSERT_TRUE(velto.ok) << velto.text;
    std::string pinned = squash(c.velto);
    // In `velto` only, once.
    size_t at = velto.text.find(pinned);
    EXPECT_NE(at, std::string::npos) << velto.text;
    // "| _self" is how the closure's parameter begins, so finding none after the first match means
    // that no second set of pins follows, neither in `velto` nor in `velto_mut`.
    EXPECT_EQ(velto.text.find("| _self", at + pinned.size()), std::string::npos);
    EXPECT_LT(at, velto.text.find("fn velto_mut"));
    EXPECT_TRUE(velto.foreign.empty()) << testing::PrintToString(velto.foreign);
    Expanded custom = expand(text, expand_velto_custom);
    ASSERT_TRUE(custom.ok) << custom.text;
    // The appended " } ;" closes the constant's block, so the match also requires the pins to be
    // the last statement in `__static_assert`.
    EXPECT_NE(custom.text.find(squash(c.custom) + " } ;"), std::string::npos) << custom.text;
  }
}

// --- VeltoCustom ---------------------------------------------------------------------------

TEST(DeriveVeltoCustom, WithTrivialField) {
  // The outer `const _` gives each derive a scope of its own, so several types in one module can
  // each declare `VeltoCurrentCrate`. `__exact_layout` names `__static_assert` first because Rust
  // evaluates an associated constant only when it is used; reading the one thus forces the checks
  // in the other.
  Expanded e = expand("#[derive(VeltoCustom)] #[repr(transparent)] pub struct Path<'a>(PhantomData<&'a ()>, str);",
                      expand_velto_custom);
  ASSERT_TRUE(e.ok) << e.text;
  EXPECT_EQ(e.text, squash(R"(
    const _ : ( ) = {
      # [ non_exhaustive ]
      pub struct VeltoCurrentCrate { }
      unsafe impl < 'a > :: velto :: __private :: VeltoCustom < str > for Path < 'a > {
        type CurrentCrate = VeltoCurrentCrate ;
        const __static_assert : ( ) = {
          :: velto :: __private :: check_trivial :: < PhantomData <& 'a ( ) >> ( ) ;
          # [ allow ( unused_imports ) ]
          use :: velto :: __private :: CustomLayoutUnsized ;
          :: velto :: __private :: assert_fits ( :: velto :: __private :: CustomLayout :: < Self , str > :: REFERENCE ) ;
          :: velto :: __private :: check_trivials ( | _self : & mut Self | {
            let Self ( _ , _ , ) = _self ;
            :: velto :: __private :: custom_field :: < Self , str > ( & mut & raw mut _self . 1 ) ;
            ( :: velto :: __private :: trivial_field :: < PhantomData <& 'a ( ) >> ( & mut & raw mut _self . 0 ) , ( ) )
          } ) ;
        } ;
        const __exact_layout : :: core :: option :: Option < bool > = {
          let ( ) = < Self as :: velto :: __private :: VeltoCustom < str > > :: __static_assert ;
          # [ allow ( unused_imports ) ] use :: velto :: __private :: CustomLayoutUnsized ;
          :: velto :: __private :: CustomLayout :: < Self , str > :: EXACT
        } ;
        fn __pin_field ( _self : & mut Self , _pin : :: velto :: __private :: PinFn < str > ) { _pin ( & mut & raw mut _self . 1 ) ; }
      }
      impl < 'a > :: velto :: __private :: OneVeltoCustom for Path < 'a > { }
    } ;
  )"));
  // The marker struct and the names that begin with two underscores are all generated, so they
  // have to be at the call site as well.
  EXPECT_TRUE(e.foreign.empty()) << testing::PrintToString(e.foreign);
}

// The marker struct copies the visibility of the deriving struct, since Rust refuses an associated
// type that is more private than its implementation allows. The three cases cover no visibility,
// `pub(crate)` and a `pub(in ...)` path.
TEST(DeriveVeltoCustom, Visibility) {
  struct Case {
    const char* item;
    const char* expected;
  };
  // The last case also shows that a where clause is repeated on both `impl` blocks, and that
  // `#[trivial]` on a bare type parameter yields a check and a pin for `T`, moving the field cast
  // from to index 1.
  const Case cases[] = {
      {"struct Id(u32);", R"(
        const _ : ( ) = {
          # [ non_exhaustive ] struct VeltoCurrentCrate { }
          unsafe impl :: velto :: __private :: VeltoCustom < u32 > for Id {
            type CurrentCrate = VeltoCurrentCrate ;
            const __static_assert : ( ) = {
              # [ allow ( unused_imports ) ] use :: velto :: __private :: CustomLayoutUnsized ;
              :: velto :: __private :: assert_fits ( :: velto :: __private :: CustomLayout :: < Self , u32 > :: REFERENCE ) ;
              :: velto :: __private :: check_trivials ( | _self : & mut Self | {
                let Self ( _ , ) = _self ;
                :: velto :: __private :: custom_field :: < Self , u32 > ( & mut & raw mut _self . 0 ) ;
              } ) ;
            } ;
            const __exact_layout : :: core :: option :: Option < bool > = {
              let ( ) = < Self as :: velto :: __private :: VeltoCustom < u32 > > :: __static_assert ;
              # [ allow ( unused_imports ) ] use :: velto :: __private :: CustomLayoutUnsized ;
              :: velto :: __private :: CustomLayout :: < Self , u32 > :: EXACT
            } ;
            fn __pin_field ( _self : & mut Self , _pin : :: velto :: __private :: PinFn < u32 > ) { _pin ( & mut & raw mut _self . 0 ) ; }
          }
          impl :: velto :: __private :: OneVeltoCustom for Id { }
        } ;
      )"},
      {"pub(crate) struct Id(u32);", R"(
        const _ : ( ) = {
          # [ non_exhaustive ] pub ( crate ) struct VeltoCurrentCrate { }
          unsafe impl :: velto :: __private :: VeltoCustom < u32 > for Id {
            type CurrentCrate = VeltoCurrentCrate ;
            const __static_assert : ( ) = {
              # [ allow ( unused_imports ) ] use :: velto :: __private :: CustomLayoutUnsized ;
              :: velto :: __private :: assert_fits ( :: velto :: __private :: CustomLayout :: < Self , u32 > :: REFERENCE ) ;
              :: velto :: __private :: check_trivials ( | _self : & mut Self | {
                let Self ( _ , ) = _self ;
                :: velto :: __private :: custom_field :: < Self , u32 > ( & mut & raw mut _self . 0 ) ;
              } ) ;
            } ;
            const __exact_layout : :: core :: option :: Option < bool > = {
              let ( ) = < Self as :: velto :: __private :: VeltoCustom < u32 > > :: __static_assert ;
              # [ allow ( unused_imports ) ] use :: velto :: __private :: CustomLayoutUnsized ;
              :: velto :: __private :: CustomLayout :: < Self , u32 > :: EXACT
            } ;
            fn __pin_field ( _self : & mut Self , _pin : :: velto :: __private :: PinFn < u32 > ) { _pin ( & mut & raw mut _self . 0 ) ; }
          }
          impl :: velto :: __private :: OneVeltoCustom for Id { }
        } ;
      )"},
      {"pub(in crate::a) struct Id<T: Copy>(#[trivial] T, u32) where T: Default;", R"(
        const _ : ( ) = {
          # [ non_exhaustive ] pub ( in crate :: a ) struct VeltoCurrentCrate { }
          unsafe impl < T : Copy > :: velto :: __private :: VeltoCustom < u32 > for Id < T > where T : Default {
            type CurrentCrate = VeltoCurrentCrate ;
            const __static_assert : ( ) = {
              :: velto :: __private :: check_trivial :: < T > ( ) ;
              # [ allow ( unused_imports ) ] use :: velto :: __private :: CustomLayoutUnsized ;
              :: velto :: __private :: assert_fits ( :: velto :: __private :: CustomLayout :: < Self , u32 > :: REFERENCE ) ;
              :: velto :: __private :: check_trivials ( | _self : & mut Self | {
                let Self ( _ , _ , ) = _self ;
                :: velto :: __private :: custom_field :: < Self , u32 > ( & mut & raw mut _self . 1 ) ;
                ( :: velto :: __private :: trivial_field :: < T > ( & mut & raw mut _self . 0 ) , ( ) )
              } ) ;
            } ;
            const __exact_layout : :: core :: option :: Option < bool > = {
              let ( ) = < Self as :: velto :: __private :: VeltoCustom < u32 > > :: __static_assert ;
              # [ allow ( unused_imports ) ] use :: velto :: __private :: CustomLayoutUnsized ;
              :: velto :: __private :: CustomLayout :: < Self , u32 > :: EXACT
            } ;
            fn __pin_field ( _self : & mut Self , _pin : :: velto :: __private :: PinFn < u32 > ) { _pin ( & mut & raw mut _self . 1 ) ; }
          }
          impl < T : Copy > :: velto :: __private :: OneVeltoCustom for Id < T > where T : Default { }
        } ;
      )"},
  };
  for (const Case& c : cases) {
    std::string text = std::string("#[repr(C)] ") + c.item;
    SCOPED_TRACE(text);
    Expanded e = expand(text, expand_velto_custom);
    ASSERT_TRUE(e.ok) << e.text;
    EXPECT_EQ(e.text, squash(c.expected));
    EXPECT_TRUE(e.foreign.empty()) << testing::PrintToString(e.foreign);
  }
}

// `pub(crate)` comes back as two tokens, the word and a group whose span is a range. `u32` appears
// six times: twice in the trait's arguments, twice for `CustomLayout`, once in `custom_field` and
// once in `PinFn`. `Tag` appears in its check and in its pin.
TEST(DeriveVeltoCustom, InputTokensKeepTheirSpans) {
  Expanded e = expand("#[repr(C)] pub(crate) struct Id(#[trivial] Tag, u32);", expand_velto_custom);
  ASSERT_TRUE(e.ok) << e.text;
  EXPECT_EQ(e.reused,
            (std::vector<std::string>{"pub@1:12", "( crate )@1:15-1:21", "u32@1:49", "Id@1:30", "Tag@1:44", "u32@1:49",
                                      "u32@1:49", "Tag@1:44", "u32@1:49", "u32@1:49", "u32@1:49", "Id@1:30"}));
  EXPECT_TRUE(e.foreign.empty()) << testing::PrintToString(e.foreign);
}

// --- the crate path ----------------------------------------------------------------------------

// `text` with every `:: velto ::` that starts a path written as `path ::`.
std::string with_crate(std::string text, const std::string& path) {
  // The match ends in a `::` that belongs to the rest of the path, so only the 8 characters of "::
  // velto" are replaced. The step past the inserted text is needed: with the path ":: facade ::
  // velto" the result contains the pattern again, and a search from the same place would not end.
  for (size_t at = 0; (at = text.find(":: velto ::", at)) != std::string::npos; at += path.size())
    text.replace(at, 8, path);
  return text;
}

// Expands each item twice, with the `crate` option and with an empty `#[velto()]`, and derives the
// expected text from the second. A runtime path that ignored the option would keep `:: velto` and
// fail the comparison.
TEST(DeriveCratePath, EveryRuntimePathGoesThroughIt) {
  struct Case {
    const char* attr;
    const char* path; // as rendered
  };
  // Covers both spellings of the value, a string literal (plain or raw) and a bare path, along
  // with a trailing comma and an extra empty attribute. A path without a leading `::` must come
  // out without one.
  const Case cases[] = {
      {"#[velto(crate = \"::facade::velto\")]", ":: facade :: velto"},
      {"#[velto(crate = \"facade :: velto\",)]", "facade :: velto"},
      {"#[velto(crate = r#\"crate::rt\"#)]", "crate :: rt"},
      {"#[velto(crate = ::facade::velto)]", ":: facade :: velto"},
      {"#[velto(crate = super::rt)] #[velto()]", "super :: rt"},
  };
  // The item has a trivial field and a generic parameter so that the checks for trivial fields,
  // and the paths in them, are part of the output of both derives.
  const char* item = " #[repr(C)] struct W<T>(PhantomData<T>, [T]);";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attr);
    std::string text = std::string(c.attr) + item;
    std::string plain = std::string("#[velto()]") + item;
    for (Expand fn : {expand_velto, expand_velto_custom}) {
      Expanded e = expand(text, fn);
      Expanded without = expand(plain, fn);
      ASSERT_TRUE(e.ok) << e.text;
      ASSERT_TRUE(without.ok) << without.text;
      EXPECT_EQ(e.text, with_crate(without.text, c.path));
      // Guards the comparison above, which would also hold if neither text contained a path to
      // replace.
      EXPECT_NE(e.text, without.text);
    }
  }
}

TEST(DeriveCratePath, PathTokensCarryTheirSpans) {
  // From a string, every token at the literal's span; a path's own tokens come back as they are.
  Expanded str = expand("#[velto(crate = \"f::v\")] #[repr(C)] struct S(u8);", expand_velto);
  ASSERT_TRUE(str.ok) << str.text;
  // Tokens parsed out of the string literal are not input tokens, so no part of the path shows up
  // here.
  EXPECT_EQ(str.reused, (std::vector<std::string>{"S@1:44", "u8@1:46"}));
  // The path is repeated throughout the output, so the entries are reduced to the distinct ones.
  // Each is a token code followed by the start of the literal, 1:17.
  std::set<std::string> foreign(str.foreign.begin(), str.foreign.end());
  EXPECT_EQ(foreign, (std::set<std::string>{"0@1:17", "1@1:17"})); // identifiers and `::`
  Expanded path = expand("#[velto(crate = f::v)] #[repr(C)] struct S(u8);", expand_velto_custom);
  // Each use of `f::v` gives four entries in the list below, because both colons are tokens of
  // their own. The eleven uses account for 44 entries, and the rest are `u8` and `S`.
  ASSERT_TRUE(path.ok) << path.text;
  // The trait path, the layout check's import, `assert_fits` and `CustomLayout`, the pins'
  // `check_trivials` and `custom_field`, the owned casts' constant (the trait again, the import
  // and `CustomLayout`), the field pin's path and type, and the one-impl marker's path and the name.
  EXPECT_EQ(path.reused,
            (std::vector<std::string>{
                "f@1:17",  ":@1:18",  ":@1:19", "v@1:20", "u8@1:44", "S@1:42",  "f@1:17", ":@1:18", ":@1:19",
                "v@1:20",  "f@1:17",  ":@1:18", ":@1:19", "v@1:20",  "f@1:17",  ":@1:18", ":@1:19", "v@1:20",
                "u8@1:44", "f@1:17",  ":@1:18", ":@1:19", "v@1:20",  "f@1:17",  ":@1:18", ":@1:19", "v@1:20",
                "u8@1:44", "f@1:17",  ":@1:18", ":@1:19", "v@1:20",  "u8@1:44", "f@1:17", ":@1:18", ":@1:19",
                "v@1:20",  "f@1:17",  ":@1:18", ":@1:19", "v@1:20",  "u8@1:44", "f@1:17", ":@1:18", ":@1:19",
                "v@1:20",  "u8@1:44", "f@1:17", ":@1:18", ":@1:19",  "v@1:20",  "S@1:42"}));
  // A bare path consists of input tokens, so unlike the string form it adds nothing here.
  EXPECT_TRUE(path.foreign.empty()) << testing::PrintToString(path.foreign);
}

// Both derives must report the same text at the same place for a bad `velto` attribute, whatever
// they generate otherwise.
TEST(DeriveCratePath, MalformedAttributes) {
  struct Case {
    const char* attrs;
    const char* errors;
  };
  // A fault inside a string is reported at the literal, 1:17, not within it. Where something is
  // missing, the position is the token found instead: for `#[velto(crate)]` that is the closing
  // parenthesis at 1:14. A bad value doesn't stop the parsing, so `x` after the comma is reported
  // too, and duplicates are found across separate attributes.
  const Case cases[] = {
      {"#[velto(krate = \"v\")]", "unknown velto attribute, expected `crate` @ 1:9"},
      {"#[velto(\"v\")]", "unknown velto attribute, expected `crate` @ 1:9"},
      {"#[velto(crate = \"v\", crate = \"w\")]", "duplicate velto attribute `crate` @ 1:22"},
      {"#[velto(crate = v)] #[velto(crate = v)]", "duplicate velto attribute `crate` @ 1:29"},
      {"#[velto(crate = 5)]", "expected a path or a string literal holding one @ 1:17"},
      {"#[velto(crate = a::b<T>, x = 1)]",
       "expected a path or a string literal holding one @ 1:17 | unknown velto attribute, expected `crate` @ 1:26"},
      {"#[velto(crate = )]", "expected a path or a string literal holding one @ 1:17"},
      {"#[velto(crate = \"a b\")]", "expected a path @ 1:17"},
      {"#[velto(crate = \"\")]", "expected a path @ 1:17"},
      {"#[velto(crate)]", "expected `=` @ 1:14"},
      {"#[velto(crate v)]", "expected `=` @ 1:15"},
      {"#[velto(crate = v w)]", "expected a path or a string literal holding one @ 1:17"},
      {"#[velto]", "expected attribute arguments in parentheses: #[velto(...)] @ 1:3"},
      {"#[velto = \"v\"]", "expected parentheses: #[velto(...)] @ 1:9"},
  };
  for (const Case& c : cases) {
    for (Expand fn : {expand_velto, expand_velto_custom}) {
      std::string text = std::string(c.attrs) + " #[repr(C)] struct S(u8);";
      SCOPED_TRACE(text + (fn == expand_velto ? " (Velto)" : " (VeltoCustom)"));
      Expanded e = expand(text, fn);
      EXPECT_FALSE(e.ok);
      EXPECT_EQ(e.text, c.errors);
    }
  }
  // After the representation's errors, before the fields'.
  Expanded repr = expand("#[velto(x)] #[repr(align(2))] struct S(u8, u8);", expand_velto);
  // Errors follow the order of the checks, not of the source, so 1:20 comes before 1:9. The two
  // `u8` fields would be a fault as well, but it is not reported once the earlier checks have
  // failed.
  EXPECT_EQ(repr.text,
            "Velto trait requires #[repr(transparent)] @ cs | aligned repr on struct that implements Velto is not "
            "supported @ 1:20 | unknown velto attribute, expected `crate` @ 1:9");
}

// --- failures --------------------------------------------------------------------------------

TEST(DeriveFailures, FirstFaultOnlyForBothDerives) {
  // Both derives share these messages, including the ones that speak of the `Velto` trait, so each
  // case holds one expected text for the two.
  struct Case {
    const char* item;
    const char* errors;
  };
  // `#[repr(C)]` is accepted although the message names only `transparent`, which is why the later
  // cases use it to get past that check and reach their own fault. One stage may report several
  // errors, as `repr(Rust)` does.
  const Case cases[] = {
      {"struct S(u8);", "Velto trait requires #[repr(transparent)] @ cs"},
      // The representation fault hides the field fault.
      {"#[repr(Rust)] struct S(u8, u16);",
       "Velto trait requires #[repr(transparent)] @ cs | unrecognized repr on struct that implements Velto @ 1:8"},
      {"#[repr(C)] enum E { A(u8) }", "Velto does not support enums @ cs"},
      {"#[repr(C)] struct S;", "Velto does not support unit structs @ cs"},
      {"#[repr(C)] union U { a: u8 }", "Velto does not support unions @ cs"},
      {"#[repr(C)] struct S(u8, u16);", "Velto requires a struct with a single field @ cs"},
      {"#[repr(C)] struct S(#[trivial = 1] u8, u16);", "unexpected token in attribute @ 1:31"},
  };
  for (const Case& c : cases) {
    for (Expand fn : {expand_velto, expand_velto_custom}) {
      SCOPED_TRACE(std::string(c.item) + (fn == expand_velto ? " (Velto)" : " (VeltoCustom)"));
      Expanded e = expand(c.item, fn);
      EXPECT_FALSE(e.ok);
      EXPECT_EQ(e.text, c.errors);
    }
  }
}

// The marker's name in any place of the input would meet the marker inside the derive's block.
TEST(DeriveFailures, ReservedMarkerName) {
  // `errors` holds "%s" where the message goes, so each case shows only the position that matters.
  struct Case {
    const char* item;
    const char* errors;
  };
  // The name is found as the struct itself, as a type parameter, behind `r#`, at the end of a path
  // and inside brackets in a where clause. Only the first place is reported: the second item uses
  // the name twice and gives one error, at 1:28.
  const Case cases[] = {
      {"#[repr(C)] pub struct VeltoCurrentCrate(u8);", "%s @ 1:23"},
      {"#[repr(C)] pub struct Even<VeltoCurrentCrate>(u32, PhantomData<VeltoCurrentCrate>);", "%s @ 1:28"},
      {"#[repr(C)] struct S(#[trivial] VeltoCurrentCrate, u32);", "%s @ 1:32"},
      {"#[repr(C)] struct S(#[trivial] m::r#VeltoCurrentCrate, u32);", "%s @ 1:35"},
      {"#[repr(C)] struct S<T>(T) where T: Into<[VeltoCurrentCrate; 1]>;", "%s @ 1:42"},
      // Before every other check.
      {"struct VeltoCurrentCrate;", "%s @ 1:8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    Expanded e = expand(c.item, expand_velto_custom);
    EXPECT_FALSE(e.ok);
    std::string errors = c.errors;
    // The "%s" is filled in by hand, replacing its two characters. The message is copied by
    // pointer and length, so it need not end in a null character.
    errors.replace(errors.find("%s"), 2, std::string(msg::kReservedName.data(), msg::kReservedName.size()));
    EXPECT_EQ(e.text, errors);
  }
  // The Velto derive declares no marker, and a name that only contains the marker's is fine.
  Expanded velto = expand("#[repr(C)] pub struct VeltoCurrentCrate(u8);", expand_velto);
  EXPECT_TRUE(velto.ok) << velto.text;
  Expanded longer = expand("#[repr(C)] struct S(VeltoCurrentCrateX, ::VeltoCurrentCrate2);", expand_velto_custom);
  EXPECT_FALSE(longer.ok); // two non-trivial fields: the usual error, not the reserved name
  // The comparison is with whole identifiers, so `VeltoCurrentCrateX` passes the check and the
  // derive goes on to count fields.
  EXPECT_EQ(longer.text, "Velto requires a struct with a single field @ cs");
}

// The compiler reads `#[r#repr(...)]` as `#[repr(...)]`.
TEST(DeriveFailures, RawReprIsTheReprAttribute) {
  struct Case {
    const char* item;
    const char* errors;
  };
  // An empty `errors` means that the derive must succeed. The second item shows that a raw `repr`
  // counts even after a plain one that would have been enough by itself; if it were skipped, the
  // alignment would go unnoticed.
  const Case cases[] = {
      {"#[r#repr(C)] struct S(u8);", ""},
      {"#[repr(C)] #[r#repr(align(64))] pub struct Custom(pub u8);",
       "aligned repr on struct that implements Velto is not supported @ 1:21"},
      {"#[r#repr(align(8))] struct S(u8);",
       "Velto trait requires #[repr(transparent)] @ cs | aligned repr on struct that implements Velto is not "
       "supported @ 1:10"},
      // Inside the list a raw identifier is not read as the item: refused, which errs on the safe side.
      {"#[repr(r#C)] struct S(u8);",
       "Velto trait requires #[repr(transparent)] @ cs | unrecognized repr on struct that implements Velto @ 1:8"},
  };
  for (const Case& c : cases) {
    for (Expand fn : {expand_velto, expand_velto_custom}) {
      SCOPED_TRACE(std::string(c.item) + (fn == expand_velto ? " (Velto)" : " (VeltoCustom)"));
      Expanded e = expand(c.item, fn);
      // Success is expected exactly when the case lists no errors. The text is compared only for
      // the others, since on success it holds the rendered implementation, which differs between
      // the two derives.
      EXPECT_EQ(e.ok, *c.errors == 0) << e.text;
      if (*c.errors) {
        EXPECT_EQ(e.text, c.errors);
      }
    }
  }
}

} // namespace
} // namespace velto
