// Printing: every parsed node prints back as exactly its input tokens with their spans, and the
// generics of a struct split for an impl block.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/source.h"
#include "syntax/grammar.h"

namespace velto::test {
namespace {

// These tests parse a Rust item held as text and compare what the printers give back with literal
// expected strings. A round-trip case goes through print_parse, then print_every_node walks the
// result and has PrintNodes collect labelled token streams, which are checked as text and by span
// against the input. A split case runs the four generics printers on one parsed item and compares
// their texts. Parsed nodes are printed together with the token view they were parsed from, so the
// item and its Source stay side by side in each test. The ASSERT lines come before the parse
// result is dereferenced, so a failed lex or parse ends the test there.
Outcome<DeriveInput> print_parse(const Source& src) {
  return parse_complete(src.view(), src.all(), kCallSite, parse_derive_input);
}

// --- round trip ------------------------------------------------------------------------------------

// One printed node: its label and its tokens.
struct PrintedNode {
  // Leading spaces show nesting and are part of the expected text. The exact labels "generics" and
  // "where" also decide which nodes skip the span check.
  std::string label;
  TokenStream tokens;
};

// Gathers nodes in the order they are added. That order is part of what the test compares, so
// swapping two calls changes the listing even when the tokens stay the same.
class PrintNodes {
 public:
  // Nodes and ranges passed in later must belong to this same view, because they are printed by
  // looking them up in it.
  explicit PrintNodes(const TokenView& in) : in_(in) {}
  void add(std::string label, TokenStream&& tokens) {
    nodes_.push_back(PrintedNode{std::move(label), std::move(tokens)});
  }
  // Prints a stretch of the input directly, without a node's own printer. Whole params, fields and
  // variants go this way, as do bounds, defaults and discriminants.
  void range(std::string label, Range r) {
    TokenStream out;
    out.print(in_, r);
    add(std::move(label), std::move(out));
  }
  // The type of the node selects the print overload, so this one template serves attributes,
  // paths, visibilities and types.
  template <class Node>
  void node(std::string label, const Node& n) {
    TokenStream out;
    print(out, in_, n);
    add(std::move(label), std::move(out));
  }
  // Here the label is only a prefix: "  " yields "  attr" and "  attr path". `#[doc = "x"]` gives
  // three lines, while `#[repr(C)]` gives two because it has no value after an `=`.
  void attrs(const std::string& label, Slice<Attribute> attrs) {
    for (const Attribute& a : attrs) {
      node(label + "attr", a);
      node(label + "attr path", a.path);
      if (a.args == AttrArgs::NameValue) range(label + "attr value", a.value);
    }
  }
  // The prefix is "" for the fields of a struct or union and "  " for those of a variant.
  // Attributes sit one step deeper, so an attribute on a variant's field is labelled with four
  // spaces before "attr".
  void fields(const std::string& label, Slice<Field> fields) {
    for (const Field& f : fields) {
      range(label + "field", f.range);
      attrs(label + "  ", f.attrs);
      // A field without a written visibility has an empty range and gets no line, rather than a
      // label with nothing after it.
      if (!f.vis.range.empty()) node(label + "  vis", f.vis);
      node(label + "  type", f.ty);
    }
  }
  // The reference points into this object, so the PrintNodes must outlive the loop over it.
  const std::vector<PrintedNode>& all() const { return nodes_; }

 private:
  TokenView in_;
  std::vector<PrintedNode> nodes_;
};

// Fixes the order of the listing: attributes, visibility, parameters, generics, where clause,
// fields, variants. Parameters are listed in source order, while the generics line shows them with
// lifetimes first, so the two can differ for the same item.
PrintNodes print_every_node(const DeriveInput& in) {
  PrintNodes n(in.tokens);
  n.attrs("", in.attrs);
  if (!in.vis.range.empty()) n.node("vis", in.vis);
  for (const GenericParam& p : in.generics.params) {
    n.range("param", p.range);
    if (!p.bounds.empty()) n.range("  bounds", p.bounds);
    // The `=` token decides whether there is a default. The printed range starts after it, so `N:
    // usize = 4` gives "default: 4".
    if (p.eq) n.range("  default", p.default_value);
  }
  // Generics are written into a stream of their own because they are assembled parameter by
  // parameter, not copied as one range. With no parameters, even for `S<>`, nothing is written and
  // the line is left out.
  TokenStream written;
  print_generic_params(written, in.tokens, in.generics);
  if (!written.empty()) n.add("generics", std::move(written));
  TokenStream where;
  print_where_clause(where, in.tokens, in.generics);
  if (!where.empty()) n.add("where", std::move(where));
  n.fields("", in.fields);
  for (const Variant& v : in.variants) {
    n.range("variant", v.range);
    n.attrs("  ", v.attrs);
    n.fields("  ", v.fields);
    // The range leaves out the `=`: `NotFound = 1 << 4` gives "discriminant: 1 << 4", while the
    // variant's own line shows the whole text.
    if (!v.discriminant.empty()) n.range("  discriminant", v.discriminant);
  }
  return n;
}

struct RoundTripCase {
  const char* name;
  const char* source;
  const char* nodes; // "label: rendering" per node, one a line
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RoundTripCase. It makes a failure show the case name instead of raw bytes.
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Each node prints as the tokens it came from: its rendering matches the expected text, and its
// tokens with their spans are a run of the input's own tokens with their spans. The whole input
// prints back unchanged from the same array.
TEST_P(RoundTrip, EveryNodePrintsItsTokens) {
  const RoundTripCase& c = GetParam();
  Source src(c.source);
  ASSERT_TRUE(src.ok()) << src.error();
  auto in = print_parse(src);
  ASSERT_TRUE(in.ok()) << in.error().entries()[0].message << " at " << src.describe(in.error().entries()[0].start);
  TokenStream whole;
  whole.print(src.view(), src.all());
  std::string whole_spans = " " + render_spans(whole, src) + " ";

  std::string lines;
  PrintNodes nodes = print_every_node(*in);
  for (const PrintedNode& node : nodes.all()) {
    lines += node.label + ": " + render(node.tokens, src) + "\n";
    // The labels are matched literally, so renaming them in print_every_node would put these nodes
    // under the span check. Reordered generics fail it: `<T, 'a>` prints `'a` first, which is no
    // run of the input.
    if (node.label == "generics" || node.label == "where") continue; // rebuilt from several pieces
    std::string spans = render_spans(node.tokens, src);
    // Text alone cannot tell a copied token from a new one with the same spelling. Spans can,
    // since a token made at the call site renders with a different position and the search fails.
    EXPECT_NE(whole_spans.find(spans), std::string::npos) << node.label << " " << spans;
  }
  // Comparing the whole listing at once also catches a missing, extra or misplaced node, which a
  // check per node would not.
  EXPECT_EQ(lines, c.nodes);
}

// Doc comments reach the parser as `#[doc = "..."]`, hence the attr lines for them. The « » pairs
// mark groups, which must survive printing; an empty pair where a visibility could stand gives no
// vis line. Punctuation written without a gap stays joined in the rendering: `Option<<T` becomes
// `Option << T`.
INSTANTIATE_TEST_SUITE_P(
    Corpus, RoundTrip,
    ::testing::Values(
        RoundTripCase{"generic tuple struct", R"(/// A view into a buffer.
#[repr(transparent)]
pub struct View<T: ?Sized + Debug = [u8], 'a, const N: usize = 4, 'b: 'a>(PhantomData<&'a &'b ()>, T)
where
    T: 'a + Send,
    [u8; N]: Sized;)",
                      R"(attr: # [ doc = " A view into a buffer." ]
attr path: doc
attr value: " A view into a buffer."
attr: # [ repr ( transparent ) ]
attr path: repr
vis: pub
param: T : ? Sized + Debug = [ u8 ]
  bounds: ? Sized + Debug
  default: [ u8 ]
param: 'a
param: const N : usize = 4
  default: 4
param: 'b : 'a
  bounds: 'a
generics: < 'a , 'b : 'a , T : ? Sized + Debug = [ u8 ] , const N : usize = 4 , >
where: where T : 'a + Send , [ u8 ; N ] : Sized
field: PhantomData <& 'a & 'b ( ) >
  type: PhantomData <& 'a & 'b ( ) >
field: T
  type: T
)"},
        RoundTripCase{"raw and non-ASCII names", R"(#[repr(C)]
pub(crate) struct r#Type<'a, Größe: 'a> { pub r#match: &'a Größe, Ñandú: PhantomData<Größe>, r#struct: u8 })",
                      R"(attr: # [ repr ( C ) ]
attr path: repr
vis: pub ( crate )
param: 'a
param: Größe : 'a
  bounds: 'a
generics: < 'a , Größe : 'a >
field: pub r#match : & 'a Größe
  vis: pub
  type: & 'a Größe
field: Ñandú : PhantomData < Größe >
  type: PhantomData < Größe >
field: r#struct : u8
  type: u8
)"},
        RoundTripCase{"types of every kind", R"(struct Handlers<'a, T: Iterator> where T::Item: Clone {
    on_event: Box<dyn Fn(&'a str, u32) -> bool + Send + Sync + 'a>,
    callback: for<'b> unsafe extern "C" fn(*const u8, len: usize, ...) -> i32,
    item: <T as Iterator>::Item,
    first: Option<<T as IntoIterator>::IntoIter>,
    legacy: &'a (Debug + 'a),
    raw: *mut [u8; 16],
    never: fn() -> !,
    tuple: ((), (u8,), (u8, u16)),
    mac: ty!(u8),
    global: ::core::marker::PhantomData<fn(T) -> T>,
    hidden: impl_trait::Ty<Item = u8, Assoc: Copy>,
    opaque: impl Iterator<Item = &'a u8> + use<'a>,
})",
                      R"(param: 'a
param: T : Iterator
  bounds: Iterator
generics: < 'a , T : Iterator >
where: where T :: Item : Clone
field: on_event : Box < dyn Fn ( & 'a str , u32 ) -> bool + Send + Sync + 'a >
  type: Box < dyn Fn ( & 'a str , u32 ) -> bool + Send + Sync + 'a >
field: callback : for < 'b > unsafe extern "C" fn ( * const u8 , len : usize , ... ) -> i32
  type: for < 'b > unsafe extern "C" fn ( * const u8 , len : usize , ... ) -> i32
field: item : < T as Iterator >:: Item
  type: < T as Iterator >:: Item
field: first : Option << T as IntoIterator >:: IntoIter >
  type: Option << T as IntoIterator >:: IntoIter >
field: legacy : & 'a ( Debug + 'a )
  type: & 'a ( Debug + 'a )
field: raw : * mut [ u8 ; 16 ]
  type: * mut [ u8 ; 16 ]
field: never : fn ( ) -> !
  type: fn ( ) -> !
field: tuple : ( ( ) , ( u8 , ) , ( u8 , u16 ) )
  type: ( ( ) , ( u8 , ) , ( u8 , u16 ) )
field: mac : ty ! ( u8 )
  type: ty ! ( u8 )
field: global : :: core :: marker :: PhantomData < fn ( T ) -> T >
  type: :: core :: marker :: PhantomData < fn ( T ) -> T >
field: hidden : impl_trait :: Ty < Item = u8 , Assoc : Copy >
  type: impl_trait :: Ty < Item = u8 , Assoc : Copy >
field: opaque : impl Iterator < Item = & 'a u8 > + use < 'a >
  type: impl Iterator < Item = & 'a u8 > + use < 'a >
)"},
        RoundTripCase{"enum with discriminants", R"(#[repr(u8)]
pub enum Code {
    /// All good.
    Ok = 0,
    NotFound = 1 << 4,
    Other = b'x' as u8 + 1,
    #[doc(hidden)]
    Last = u8::MAX,
})",
                      R"(attr: # [ repr ( u8 ) ]
attr path: repr
vis: pub
variant: # [ doc = " All good." ] Ok = 0
  attr: # [ doc = " All good." ]
  attr path: doc
  attr value: " All good."
  discriminant: 0
variant: NotFound = 1 << 4
  discriminant: 1 << 4
variant: Other = b'x' as u8 + 1
  discriminant: b'x' as u8 + 1
variant: # [ doc ( hidden ) ] Last = u8 :: MAX
  attr: # [ doc ( hidden ) ]
  attr path: doc
  discriminant: u8 :: MAX
)"},
        RoundTripCase{"enum with data", R"(enum Shape<T> {
    Unit,
    Tuple(T, #[trivial] PhantomData<T>),
    Named { x: T, /** the other one */ y: [T; 2] },
    WithDisc(u8) = 3,
})",
                      R"(param: T
generics: < T >
variant: Unit
variant: Tuple ( T , # [ trivial ] PhantomData < T > )
  field: T
    type: T
  field: # [ trivial ] PhantomData < T >
    attr: # [ trivial ]
    attr path: trivial
    type: PhantomData < T >
variant: Named { x : T , # [ doc = " the other one " ] y : [ T ; 2 ] }
  field: x : T
    type: T
  field: # [ doc = " the other one " ] y : [ T ; 2 ]
    attr: # [ doc = " the other one " ]
    attr path: doc
    attr value: " the other one "
    type: [ T ; 2 ]
variant: WithDisc ( u8 ) = 3
  field: u8
    type: u8
  discriminant: 3
)"},
        RoundTripCase{"union", R"(#[repr(C)] union Bits { pub int: u32, float: f32, bytes: [u8; 4] })",
                      R"(attr: # [ repr ( C ) ]
attr path: repr
field: pub int : u32
  vis: pub
  type: u32
field: float : f32
  type: f32
field: bytes : [ u8 ; 4 ]
  type: [ u8 ; 4 ]
)"},
        RoundTripCase{
            "as a macro_rules! macro hands it over",
            R"(#[doc = «"Generated."»] #[«repr(transparent)»] «pub» struct Wrapper<T: «Clone» = «u8»>(«» «PhantomData<T>», «pub(crate)» «Vec<T>») where «T»: «Send»;)",
            R"(attr: # [ doc = « "Generated." » ]
attr path: doc
attr value: « "Generated." »
attr: # [ « repr ( transparent ) » ]
attr path: repr
vis: « pub »
param: T : « Clone » = « u8 »
  bounds: « Clone »
  default: « u8 »
generics: < T : « Clone » = « u8 » >
where: where « T » : « Send »
field: « » « PhantomData < T > »
  type: « PhantomData < T > »
field: « pub ( crate ) » « Vec < T > »
  vis: « pub ( crate ) »
  type: « Vec < T > »
)"},
        RoundTripCase{"visibility against tuple types",
                      R"(pub struct Pair(pub (u8, u16), pub(crate) (i8), pub(in self::a) ());)",
                      R"(vis: pub
field: pub ( u8 , u16 )
  vis: pub
  type: ( u8 , u16 )
field: pub ( crate ) ( i8 )
  vis: pub ( crate )
  type: ( i8 )
field: pub ( in self :: a ) ( )
  vis: pub ( in self :: a )
  type: ( )
)"},
        RoundTripCase{"attributes on parameters, trailing commas",
                      R"(struct S<#[cfg(a)] 'a, #[cfg(b)] T: 'a,>(&'a T,) where T: Copy,;)",
                      R"(param: # [ cfg ( a ) ] 'a
param: # [ cfg ( b ) ] T : 'a
  bounds: 'a
generics: <# [ cfg ( a ) ] 'a , # [ cfg ( b ) ] T : 'a ,>
where: where T : Copy ,
field: & 'a T
  type: & 'a T
)"},
        RoundTripCase{
            "const generic expressions",
            R"(struct Arr<const N: usize = { 2 + 2 }, const M: i32 = -1>([u8; N * 2 + 1], [i32; { M as usize }]);)",
            R"(param: const N : usize = { 2 + 2 }
  default: { 2 + 2 }
param: const M : i32 = - 1
  default: - 1
generics: < const N : usize = { 2 + 2 } , const M : i32 = - 1 >
field: [ u8 ; N * 2 + 1 ]
  type: [ u8 ; N * 2 + 1 ]
field: [ i32 ; { M as usize } ]
  type: [ i32 ; { M as usize } ]
)"},
        RoundTripCase{"unit struct with where", R"(struct Marker<T> where T: ?Sized;)", R"(param: T
generics: < T >
where: where T : ? Sized
)"}));

// --- split generics --------------------------------------------------------------------------------

struct SplitCase {
  const char* source;
  // Parameters as an impl declares them, with bounds but without defaults: `T: Clone = u16`
  // becomes `T : Clone`.
  const char* impl_generics;
  // Parameters as arguments to the type, names only: `const N: usize = 0` becomes `N`.
  const char* type_generics;
  // Empty when there is no clause and also for a bare `where;`. A trailing comma in the source is
  // kept.
  const char* where_clause;
  const char* written; // print_generic_params
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.source; }

class Split : public ::testing::TestWithParam<SplitCase> {};

// Compares text without spans, so an inserted comma looks like a written one here;
// SpansComeFromTheDeclaration tells them apart.
TEST_P(Split, ImplTypeWhereAndWritten) {
  const SplitCase& c = GetParam();
  Source src(c.source);
  ASSERT_TRUE(src.ok()) << src.error();
  auto in = print_parse(src);
  ASSERT_TRUE(in.ok()) << in.error().entries()[0].message;
  // Each printer gets its own stream, because printing appends to what is already there.
  TokenStream impl, type, where, written;
  print_impl_generics(impl, src.view(), in->generics);
  print_type_generics(type, src.view(), in->generics);
  print_where_clause(where, src.view(), in->generics);
  print_generic_params(written, src.view(), in->generics);
  EXPECT_EQ(render(impl, src), c.impl_generics);
  EXPECT_EQ(render(type, src), c.type_generics);
  EXPECT_EQ(render(where, src), c.where_clause);
  EXPECT_EQ(render(written, src), c.written);
}

// Commas travel with their parameter. In `<T, 'a>` the lifetime moves first and gets a new comma,
// while T keeps its own, which ends up trailing: `< 'a , T , >`. Spacing travels too: the comma in
// `'static,>` was written tight against `>`, so it renders as `,T` once T follows it.
INSTANTIATE_TEST_SUITE_P(
    Cases, Split,
    ::testing::Values(
        SplitCase{"struct S;", "", "", "", ""}, SplitCase{"struct S<>;", "", "", "", ""},
        SplitCase{"struct S<T>(T);", "< T >", "< T >", "", "< T >"},
        SplitCase{"struct Slice<'a, T: Clone = u16, const N: usize = 0>(PhantomData<&'a T>, [T]) where T: Debug;",
                  "< 'a , T : Clone , const N : usize >", "< 'a , T , N >", "where T : Debug",
                  "< 'a , T : Clone = u16 , const N : usize = 0 >"},
        // a lifetime after the others moves first; the comma it lacked is inserted
        SplitCase{"struct S<T, 'a>(&'a T);", "< 'a , T , >", "< 'a , T , >", "", "< 'a , T , >"},
        SplitCase{"struct S<T: 'a + Clone, 'a: 'static,>(&'a T);", "< 'a : 'static ,T : 'a + Clone , >", "< 'a ,T , >",
                  "", "< 'a : 'static ,T : 'a + Clone , >"},
        SplitCase{"struct S<const N: usize, 'a, T>(&'a T);", "< 'a , const N : usize , T >", "< 'a , N , T >", "",
                  "< 'a , const N : usize , T >"},
        SplitCase{"struct S<'a, 'b: 'a, T>(&'a &'b T);", "< 'a , 'b : 'a , T >", "< 'a , 'b , T >", "",
                  "< 'a , 'b : 'a , T >"},
        // `T:` with no bounds prints `T`; defaults are left off
        SplitCase{"struct S<T: , U: = u8, 'a: >(T, U);", "< 'a , T , U , >", "< 'a , T , U , >", "",
                  "< 'a : , T : , U : = u8 , >"},
        // attributes stay with their parameter in the impl generics only
        SplitCase{"struct S<#[a] T: Copy = u8, #[b] 'a>(&'a T);", "<# [ b ] 'a , # [ a ] T : Copy , >", "<'a , T , >",
                  "", "<# [ b ] 'a , # [ a ] T : Copy = u8 , >"},
        SplitCase{"struct S<'a>(&'a u8);", "< 'a >", "< 'a >", "", "< 'a >"},
        SplitCase{"struct S<T> where;", "< T >", "< T >", "", "< T >"},
        SplitCase{"struct S<T> where T: Copy, { t: T }", "< T >", "< T >", "where T : Copy ,", "< T >"},
        SplitCase{"enum E<T> where T: Copy { A(T) }", "< T >", "< T >", "where T : Copy", "< T >"}));

// The split keeps the declaration's tokens and spans; only an inserted comma is at the call site.
TEST(Split, SpansComeFromTheDeclaration) {
  // The lifetime comes last and has no comma, which forces the one insertion this test is about.
  Source src("struct S<T: Copy = u8, 'a>(&'a T) where T: 'a;");
  ASSERT_TRUE(src.ok());
  auto in = print_parse(src);
  ASSERT_TRUE(in.ok());
  TokenStream impl, type, where;
  print_impl_generics(impl, src.view(), in->generics);
  print_type_generics(type, src.view(), in->generics);
  print_where_clause(where, src.view(), in->generics);
  // Positions are line:column counted from 1, and `@cs` is the call site. The comma after `'a` is
  // the inserted one; T's own comma keeps 1:22, although it now stands before `>`.
  EXPECT_EQ(render_spans(impl, src), "<@1:9 '@1:24a@1:25 ,@cs T@1:10 :@1:11 Copy@1:13 ,@1:22 >@1:26");
  EXPECT_EQ(render_spans(type, src), "<@1:9 '@1:24a@1:25 ,@cs T@1:10 ,@1:22 >@1:26");
  EXPECT_EQ(render_spans(where, src), "where@1:35 T@1:41 :@1:42 '@1:44a@1:45");
}

// Printing the parsed pieces of an item again gives back the item, token for token with spans.
TEST(Print, NodesOfAStructReassembleIt) {
  // The lifetime is already first, so printing the generics does not reorder them. With `<T, 'a>`
  // the head would no longer match the source.
  Source src("#[repr(C)] pub struct S<'a, T>(pub &'a T, PhantomData<T>) where T: 'a;");
  ASSERT_TRUE(src.ok());
  auto in = print_parse(src);
  ASSERT_TRUE(in.ok());
  TokenStream out;
  for (const Attribute& a : in->attrs) print(out, src.view(), a);
  print(out, src.view(), in->vis);
  // Keyword and name are single tokens rather than nodes, so they are added from the parsed item
  // directly, at their place in source order.
  out.reuse(*in->keyword);
  out.reuse(*in->ident);
  print_generic_params(out, src.view(), in->generics);
  TokenStream whole;
  whole.print(src.view(), src.all());
  std::string head = render_spans(out, src);
  // The extra space makes the match end at a token boundary. Without it, a head ending in `>@1:3`
  // would also match an input containing `>@1:30`.
  EXPECT_EQ(render_spans(whole, src).substr(0, head.size() + 1), head + " ");
  TokenStream fields;
  // Only the types are printed, so `pub` and the comma between the fields are absent from the
  // expected text.
  for (const Field& f : in->fields) print(fields, src.view(), f.ty);
  EXPECT_EQ(render(fields, src), "& 'a T PhantomData < T >");
}

} // namespace
} // namespace velto::test
