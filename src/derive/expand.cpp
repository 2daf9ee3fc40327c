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
  FieldList fields;
  const Field* cast_from = nullptr; // the field whose type is `field_ty`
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
  VELTO_TRY_ASSIGN(parts.fields, fields(input));
  VELTO_TRY_ASSIGN(parts.field_ty, only_field_ty(input.tokens, parts.fields));
  VELTO_TRY_ASSIGN(parts.trivial, trivial_fields(input.tokens, parts.fields));
  for (const Field& field : parts.fields)
    if (&field.ty == parts.field_ty) parts.cast_from = &field;
  return success();
}

// `::velto::__private::assert_trivial::<T>();` for each trivial field type, or the same call of
// `check_trivial` with `head` kCheckTrivial.
void expand_trivial_asserts(TokenStream& out, const TokenView& in, Slice<const Type*> types,
                            RunView head = kAssertTrivial) {
  for (const Type* ty : types) {
    put(out, head);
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

// `_self.<field>`'s field: the name of a named field, the index of an unnamed one.
void expand_field_member(TokenStream& out, const ExpandParts& parts, const Field& field) {
  if (field.name) {
    out.reuse(*field.name);
    return;
  }
  auto index = static_cast<uint32_t>(&field - parts.fields.begin());
  char digits[10];
  size_t len = 0;
  do {
    digits[sizeof(digits) - ++len] = static_cast<char>('0' + index % 10);
    index /= 10;
  } while (index != 0);
  out.literal(Str(digits + sizeof(digits) - len, len), kCallSite);
}

// Which derive the pins are for: each compares the field cast from with its own trait impl.
enum class PinFor { Velto, Custom };

// The closure that pins the struct the compiler finally checks to the fields the derive read (see
// VELTO_RUNS_PINS): an attribute macro below the derive may add, remove, rename or retype fields
// of the item that the derive has already read.
void expand_field_pins(TokenStream& out, const TokenView& in, const ExpandParts& parts, PinFor pin_for) {
  put(out, kPinOpen);
  bool named = !parts.fields.empty() && parts.fields.front().name;
  out.open(named ? Delim::Brace : Delim::Paren, kCallSite);
  for (const Field& field : parts.fields) {
    if (named) {
      out.reuse(*field.name);
      put(out, kPinIgnoreNamed);
    } else {
      put(out, kPinIgnoreUnnamed);
    }
  }
  out.close();
  put(out, kPinMatched);
  if (pin_for == PinFor::Velto) {
    put(out, kPinVeltoField);
    expand_field_member(out, parts, *parts.cast_from);
    put(out, kPinEnd);
  } else {
    put(out, kPinCustomField);
    print(out, in, *parts.field_ty);
    put(out, kPinCustomFieldTail);
    expand_field_member(out, parts, *parts.cast_from);
    put(out, kPinCustomEnd);
  }
  // `(trivial_field::<A>(..), (trivial_field::<B>(..), ()))`: the trivial fields' types, compared
  // with the fields' own, for the checks; nothing, which is `()` as well, without trivial fields.
  if (parts.trivial.empty()) {
    put(out, kPinClose);
    return;
  }
  for (const Field& field : parts.fields) {
    if (&field == parts.cast_from) continue;
    out.open(Delim::Paren, kCallSite);
    put(out, kPinTrivial);
    print(out, in, field.ty);
    put(out, kPinTrivialTail);
    expand_field_member(out, parts, field);
    put(out, kPinTrivialEnd);
  }
  out.open(Delim::Paren, kCallSite);
  out.close();
  for (size_t trivial = parts.trivial.size(); trivial != 0; --trivial) out.close();
  put(out, kPinClose);
}

// `#[inline] fn velto(_from: &Self::From) -> &Self { ... }` with the trivial-field block, the
// debug-build layout check, the compile-time one and the field pins, and its `mut` twin with the
// debug-build check and a call of `velto` in dead code: the compiler evaluates the constants of
// every function that a compiled one mentions, so a program that only ever calls `velto_mut` has
// `velto`'s checks made as well, and each failed check is reported once, not once per function.
void expand_cast_fn(TokenStream& out, const TokenView& in, bool mut, Str name, const ExpandParts& parts) {
  put(out, mut ? RunView(kVeltoMutHead) : RunView(kVeltoHead));
  if (!mut) expand_trivial_block(out, in, parts.trivial);
  put(out, kLayoutHead);
  out.string(name, kCallSite);
  put(out, kLayoutTail);
  if (mut) {
    put(out, kVeltoMutChecks);
  } else {
    put(out, kSameLayout);
    expand_field_pins(out, in, parts, PinFor::Velto);
    put(out, kSameLayoutEnd);
  }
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
  expand_cast_fn(out, input.tokens, false, name, parts);
  expand_cast_fn(out, input.tokens, true, name, parts); // closes the impl block too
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
  put(out, kStaticAssert);
  expand_trivial_asserts(out, input.tokens, parts.trivial, kCheckTrivial);
  put(out, kCustomSameLayout);
  print(out, input.tokens, *parts.field_ty);
  put(out, kCustomSameLayoutEnd);
  expand_field_pins(out, input.tokens, parts, PinFor::Custom);
  put(out, kStaticAssertEnd);
  // What an owned cast, generic over the field's sizedness, cannot tell itself; it names the checks
  // above, so that `cargo check` evaluates them where it can.
  put(out, kCustomExactLayout);
  print(out, input.tokens, *parts.field_ty);
  put(out, kCustomExactLayoutMid);
  print(out, input.tokens, *parts.field_ty);
  put(out, kCustomExactLayoutEnd);
  // The field against this impl's own header, through the trait's signature.
  put(out, kCustomPinHead);
  print(out, input.tokens, *parts.field_ty);
  put(out, kCustomPinMid);
  expand_field_member(out, parts, *parts.cast_from);
  put(out, kCustomPinEnd);
  put(out, kCustomImplEnd);
  // At most one `VeltoCustom` impl per struct, so that the pins' trait bound names this one.
  put(out, kImpl);
  print_impl_generics(out, input.tokens, input.generics);
  put(out, kCustomOnceFor);
  expand_self_type(out, input);
  put(out, kCustomEnd);
  return success();
}

} // namespace velto
