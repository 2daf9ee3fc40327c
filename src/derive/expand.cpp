// The two derive generators. Fixed tokens carry the call-site span and are copied from runs
// lexed at compile time; interpolated nodes are printed from the input so that they keep their
// own spans.
#include "derive/checks.h"
#include "derive/derive.h"
#include "syntax/grammar.h"
#include "token/output_runs.h"
#include "token/runtime_paths.h"

namespace velto {
namespace {

using namespace runs;

void put(TokenStream& out, RunView run) { out.run(run, kCallSite); }

// Checks and values both derives need, computed in the same order for each.
struct ExpandParts {
  const Type* field_ty = nullptr;
  Vec<const Type*> trivial;
  TokenStream crate_path; // empty: `::velto`
};

// Fills `parts` in place: it holds a stream, which a returned value would move.
Checked expand_analyse(const DeriveInput& input, ExpandParts& parts) {
  Checked repr = check_repr(input);
  Checked crate = check_crate_attribute(input, parts.crate_path);
  if (!repr || !crate) {
    Error errors;
    if (!repr) collect(errors, repr.take_error());
    if (!crate) collect(errors, crate.take_error());
    return errors;
  }
  VELTO_TRY_LET(list, fields(input));
  VELTO_TRY_ASSIGN(parts.field_ty, only_field_ty(input.tokens, list));
  VELTO_TRY_ASSIGN(parts.trivial, trivial_fields(input.tokens, list));
  return success();
}

// `::velto::__private::assert_trivial::<T>();` for each trivial field type.
void expand_trivial_asserts(TokenStream& out, const TokenView& in, Slice<const Type*> types) {
  for (const Type* ty : types) {
    put(out, kAssertTrivial);
    print(out, in, *ty);
    put(out, kAssertTrivialEnd);
  }
}

// `if false { ::velto::__private::assert_trivial::<T>(); ... }`, nothing without trivial fields.
void expand_trivial_block(TokenStream& out, const TokenView& in, Slice<const Type*> types) {
  if (types.empty()) return;
  put(out, kTrivialOpen);
  expand_trivial_asserts(out, in, types);
  put(out, kClose);
}

// `#[inline] fn velto(_from: &Self::From) -> &Self { ... }` and its `mut` twin; the debug-build
// layout check and the trivial-field block stand in both, so that a program calling only one of
// them still has its fields checked.
void expand_cast_fn(TokenStream& out, const TokenView& in, bool mut, Str name, Slice<const Type*> trivial) {
  put(out, mut ? RunView(kVeltoMutHead) : RunView(kVeltoHead));
  expand_trivial_block(out, in, trivial);
  put(out, kLayoutHead);
  out.string(name, kCallSite);
  put(out, kLayoutTail);
  put(out, mut ? RunView(kVeltoMutBody) : RunView(kVeltoBody));
}

// `for <name><type generics> <where clause>` after the trait, the `for` already written.
void expand_self_type(TokenStream& out, const DeriveInput& input) {
  out.reuse(*input.ident);
  print_type_generics(out, input.tokens, input.generics);
  print_where_clause(out, input.tokens, input.generics);
}

} // namespace

Checked expand_velto_into(DeriveInput&& input, TokenStream& out) {
  ExpandParts parts;
  VELTO_TRY(expand_analyse(input, parts));
  // The identifier's text as printed: a raw identifier keeps its `r#`.
  Str name = input.tokens.text(*input.ident);
  if (!parts.crate_path.empty()) out.set_crate_path(parts.crate_path);

  put(out, kImpl);
  print_impl_generics(out, input.tokens, input.generics);
  put(out, kVeltoFor);
  expand_self_type(out, input);
  put(out, kTypeFrom);
  print(out, input.tokens, *parts.field_ty);
  expand_cast_fn(out, input.tokens, false, name, parts.trivial);
  expand_cast_fn(out, input.tokens, true, name, parts.trivial); // closes the impl block too
  return success();
}

Checked expand_velto_custom_into(DeriveInput&& input, TokenStream& out) {
  VELTO_TRY(check_reserved_names(input));
  ExpandParts parts;
  VELTO_TRY(expand_analyse(input, parts));
  if (!parts.crate_path.empty()) out.set_crate_path(parts.crate_path);

  // The marker is visible only inside this block, so each derive in a module gets its own.
  put(out, kCustomHead);
  print(out, input.tokens, input.vis);
  put(out, kCustomMarker);
  print_impl_generics(out, input.tokens, input.generics);
  put(out, kCustomTrait);
  print(out, input.tokens, *parts.field_ty);
  put(out, kCustomFor);
  expand_self_type(out, input);
  put(out, kCustomBody);
  // A constant rather than a function: the cast evaluates it, so its checks hold for a `const fn`
  // cast that is only ever evaluated at compile time as well as for one that is compiled.
  if (!parts.trivial.empty()) {
    put(out, kStaticAssert);
    expand_trivial_asserts(out, input.tokens, parts.trivial);
    put(out, kStaticAssertEnd);
  }
  put(out, kCustomEnd);
  return success();
}

} // namespace velto
