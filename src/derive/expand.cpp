// The two derive generators. Fixed tokens carry the call-site span and are copied from runs
// lexed at compile time; interpolated nodes are printed from the input so that they keep their
// own spans.
#include "derive/checks.h"
#include "derive/derive.h"
#include "runtime_paths.h"
#include "syntax/grammar.h"
#include "token/run.h"

namespace velto {
namespace {

// clang-format off
VELTO_RUN(kImpl, "impl");
VELTO_RUN(kVeltoFor, VELTO_RT_VELTO_TRAIT " for");
VELTO_RUN(kTypeFrom, "{ type " VELTO_RT_FROM " =");
VELTO_RUN(kVeltoHead, "; # [ inline ] fn " VELTO_RT_VELTO " ( _from : & Self :: " VELTO_RT_FROM " ) -> & Self {");
VELTO_RUN(kVeltoMutHead, "# [ inline ] fn " VELTO_RT_VELTO_MUT " ( _from : & mut Self :: " VELTO_RT_FROM " ) -> & mut Self {");
VELTO_RUN(kTrivialOpen, "if false {");
VELTO_RUN(kAssertTrivial, VELTO_RT_ASSERT_TRIVIAL " :: <");
VELTO_RUN(kAssertTrivialEnd, "> ( ) ;");
VELTO_RUN(kClose, "}");
VELTO_RUN(kLayoutHead,
          "# [ cfg ( debug_assertions ) ] { # [ allow ( unused_imports ) ] use " VELTO_RT_LAYOUT_UNSIZED " ; "
          VELTO_RT_ASSERT_LAYOUT " :: < Self , Self :: " VELTO_RT_FROM " > (");
VELTO_RUN(kLayoutTail,
          ", " VELTO_RT_LAYOUT " :: < Self > :: " VELTO_RT_SIZE " , "
          VELTO_RT_LAYOUT " :: < Self :: " VELTO_RT_FROM " > :: " VELTO_RT_SIZE " , "
          VELTO_RT_LAYOUT " :: < Self > :: " VELTO_RT_ALIGN " , "
          VELTO_RT_LAYOUT " :: < Self :: " VELTO_RT_FROM " > :: " VELTO_RT_ALIGN " , ) ; }");
VELTO_RUN(kVeltoBody, "unsafe { & * ( _from as * const Self :: " VELTO_RT_FROM " as * const Self ) } }");
VELTO_RUN(kVeltoMutBody, "unsafe { & mut * ( _from as * mut Self :: " VELTO_RT_FROM " as * mut Self ) } } }");
VELTO_RUN(kCustomHead,
          "const _ : ( ) = { # [ non_exhaustive ]");
VELTO_RUN(kCustomMarker, "struct " VELTO_RT_MARKER_STRUCT " { } unsafe impl");
VELTO_RUN(kCustomTrait, VELTO_RT_VELTO_CUSTOM_TRAIT " <");
VELTO_RUN(kCustomFor, "> for");
VELTO_RUN(kCustomBody, "{ type " VELTO_RT_CURRENT_CRATE_NAME " = " VELTO_RT_MARKER_STRUCT " ;");
VELTO_RUN(kStaticAssert, "fn " VELTO_RT_STATIC_ASSERT " ( ) {");
VELTO_RUN(kCustomEnd, "} } ;");
// clang-format on

void put(TokenStream& out, RunView run) { out.run(run, kCallSite); }

// Checks and values both derives need, computed in the same order for each.
struct ExpandParts {
  const Type* field_ty = nullptr;
  Vec<const Type*> trivial;
};

Outcome<ExpandParts> expand_analyse(const DeriveInput& input) {
  Checked repr = check_repr(input);
  if (!repr) return repr.take_error();
  auto list = fields(input);
  if (!list) return list.take_error();
  auto only = only_field_ty(*list);
  if (!only) return only.take_error();
  auto trivial = trivial_fields(*list);
  if (!trivial) return trivial.take_error();
  ExpandParts parts;
  parts.field_ty = *only;
  parts.trivial = trivial.take();
  return parts;
}

// `if false { ::velto::__private::assert_trivial::<T>(); ... }`, nothing without trivial fields.
void expand_trivial_block(TokenStream& out, Slice<const Type*> types) {
  if (types.empty()) return;
  put(out, kTrivialOpen);
  for (const Type* ty : types) {
    put(out, kAssertTrivial);
    print(out, *ty);
    put(out, kAssertTrivialEnd);
  }
  put(out, kClose);
}

// `#[inline] fn velto(_from: &Self::From) -> &Self { ... }` and its `mut` twin; the debug-build
// layout check and the trivial-field block stand in both, so that a program calling only one of
// them still has its fields checked.
void expand_cast_fn(TokenStream& out, bool mut, Str name, Slice<const Type*> trivial) {
  put(out, mut ? RunView(kVeltoMutHead) : RunView(kVeltoHead));
  expand_trivial_block(out, trivial);
  put(out, kLayoutHead);
  out.string(name, kCallSite);
  put(out, kLayoutTail);
  put(out, mut ? RunView(kVeltoMutBody) : RunView(kVeltoBody));
}

// `for <name><type generics> <where clause>` after the trait, the `for` already written.
void expand_self_type(TokenStream& out, const DeriveInput& input) {
  out.reuse(*input.ident);
  print_type_generics(out, input.generics);
  print_where_clause(out, input.generics);
}

} // namespace

Outcome<TokenStream> expand_velto(DeriveInput&& input) {
  auto parts = expand_analyse(input);
  if (!parts) return parts.take_error();
  // The identifier's text as printed: a raw identifier keeps its `r#`.
  Str name = input.ident->text;

  TokenStream out;
  put(out, kImpl);
  print_impl_generics(out, input.generics);
  put(out, kVeltoFor);
  expand_self_type(out, input);
  put(out, kTypeFrom);
  print(out, *parts->field_ty);
  expand_cast_fn(out, false, name, parts->trivial);
  expand_cast_fn(out, true, name, parts->trivial); // closes the impl block too
  return out;
}

Outcome<TokenStream> expand_velto_custom(DeriveInput&& input) {
  auto parts = expand_analyse(input);
  if (!parts) return parts.take_error();

  TokenStream out;
  // The marker is visible only inside this block, so each derive in a module gets its own.
  put(out, kCustomHead);
  print(out, input.vis);
  put(out, kCustomMarker);
  print_impl_generics(out, input.generics);
  put(out, kCustomTrait);
  print(out, *parts->field_ty);
  put(out, kCustomFor);
  expand_self_type(out, input);
  put(out, kCustomBody);
  if (!parts->trivial.empty()) {
    put(out, kStaticAssert);
    expand_trivial_block(out, parts->trivial);
    put(out, kClose);
  }
  put(out, kCustomEnd);
  return out;
}

} // namespace velto
