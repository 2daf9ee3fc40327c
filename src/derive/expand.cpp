// The two derive generators. Fixed tokens carry the call-site span; interpolated nodes are printed
// from the input so that they keep their own spans.
#include "derive/checks.h"
#include "derive/derive.h"
#include "runtime_paths.h"
#include "syntax/grammar.h"

namespace velto {
namespace {

// Appends fixed tokens at the call site.
class ExpandOut {
 public:
  explicit ExpandOut(TokenStream& out) : out_(out) {}

  ExpandOut& id(Str text) {
    out_.ident(text, kCallSite);
    return *this;
  }
  // One punctuation character, alone.
  ExpandOut& p(char c) {
    out_.punct(static_cast<unsigned char>(c), false, kCallSite);
    return *this;
  }
  // `::` or `->`: the first character joint.
  ExpandOut& op(Str chars) {
    out_.op(chars, kCallSite);
    return *this;
  }
  ExpandOut& open(Delim d) {
    out_.open(d, kCallSite);
    return *this;
  }
  ExpandOut& close() {
    out_.close();
    return *this;
  }
  // `::velto::__private::<item>`
  ExpandOut& private_path(Str item) {
    op("::").id(runtime::kCrate).op("::").id(runtime::kPrivate).op("::").id(item);
    return *this;
  }
  // `#[name]` or `#[name(arg)]`
  ExpandOut& attr(Str name, Str arg = {}) {
    p('#').open(Delim::Bracket).id(name);
    if (!arg.empty()) open(Delim::Paren).id(arg).close();
    return close();
  }
  // `Self::From`
  ExpandOut& self_from() { return id("Self").op("::").id(runtime::kFrom); }
  TokenStream& raw() { return out_; }

 private:
  TokenStream& out_;
};

// Checks and values both derives need, computed in the same order for each.
struct ExpandParts {
  const Type* field_ty = nullptr;
  Vec<const Type*> trivial;
};

Result<ExpandParts> expand_analyse(const DeriveInput& input) {
  Status repr = check_repr(input);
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
void expand_trivial_block(ExpandOut& o, Slice<const Type*> types) {
  if (types.empty()) return;
  o.id("if").id("false").open(Delim::Brace);
  for (const Type* ty : types) {
    o.private_path(runtime::kAssertTrivial).op("::").p('<');
    print(o.raw(), *ty);
    o.p('>').open(Delim::Paren).close().p(';');
  }
  o.close();
}

// `::velto::__private::Layout::<T>::<constant>` with T `Self` or `Self::From`.
void expand_layout_const(ExpandOut& o, bool from, Str constant) {
  o.private_path(runtime::kLayout).op("::").p('<');
  if (from)
    o.self_from();
  else
    o.id("Self");
  o.p('>').op("::").id(constant).p(',');
}

// The debug-build layout check, the same in both functions.
void expand_layout_block(ExpandOut& o, Str name) {
  o.attr("cfg", "debug_assertions").open(Delim::Brace);
  o.attr("allow", "unused_imports");
  o.id("use").private_path(runtime::kLayoutUnsized).p(';');
  o.private_path(runtime::kAssertLayout).op("::").p('<').id("Self").p(',').self_from().p('>');
  o.open(Delim::Paren);
  o.raw().string(name, kCallSite);
  o.p(',');
  expand_layout_const(o, false, runtime::kSize);
  expand_layout_const(o, true, runtime::kSize);
  expand_layout_const(o, false, runtime::kAlign);
  expand_layout_const(o, true, runtime::kAlign);
  o.close().p(';');
  o.close();
}

// `#[inline] fn velto(_from: &Self::From) -> &Self { ... }` and its `mut` twin.
void expand_cast_fn(ExpandOut& o, bool mut, Str name, Slice<const Type*> trivial) {
  o.attr("inline");
  o.id("fn").id(mut ? runtime::kVeltoMut : runtime::kVelto);
  o.open(Delim::Paren).id("_from").p(':').p('&');
  if (mut) o.id("mut");
  o.self_from().close();
  o.op("->").p('&');
  if (mut) o.id("mut");
  o.id("Self");
  o.open(Delim::Brace);
  // In both functions, so that a program calling only one of them still has its fields checked.
  expand_trivial_block(o, trivial);
  expand_layout_block(o, name);
  const char* ptr = mut ? "mut" : "const";
  o.id("unsafe").open(Delim::Brace).p('&');
  if (mut) o.id("mut");
  o.p('*').open(Delim::Paren).id("_from").id("as").p('*').id(ptr).self_from();
  o.id("as").p('*').id(ptr).id("Self").close();
  o.close();
  o.close();
}

// `<impl generics> <path> for <name><type generics> <where clause>`, the trait `::velto::Velto`
// or, given the field type, `::velto::__private::VeltoCustom<T>`.
void expand_impl_header(ExpandOut& o, const DeriveInput& input, const Type* custom_of) {
  o.id("impl");
  print_impl_generics(o.raw(), input.generics);
  if (custom_of) {
    o.private_path(runtime::kVeltoCustomTrait).p('<');
    print(o.raw(), *custom_of);
    o.p('>');
  } else {
    o.op("::").id(runtime::kCrate).op("::").id(runtime::kVeltoTrait);
  }
  o.id("for");
  o.raw().reuse(*input.ident);
  print_type_generics(o.raw(), input.generics);
  print_where_clause(o.raw(), input.generics);
}

} // namespace

Result<TokenStream> expand_velto(DeriveInput&& input) {
  auto parts = expand_analyse(input);
  if (!parts) return parts.take_error();
  // The identifier's text as printed: a raw identifier keeps its `r#`.
  Str name = input.ident->text;

  TokenStream out;
  ExpandOut o(out);
  expand_impl_header(o, input, nullptr);
  o.open(Delim::Brace);
  o.id("type").id(runtime::kFrom).p('=');
  print(out, *parts->field_ty);
  o.p(';');
  expand_cast_fn(o, false, name, parts->trivial);
  expand_cast_fn(o, true, name, parts->trivial);
  o.close();
  return out;
}

Result<TokenStream> expand_velto_custom(DeriveInput&& input) {
  auto parts = expand_analyse(input);
  if (!parts) return parts.take_error();

  TokenStream out;
  ExpandOut o(out);
  o.id("const").id("_").p(':').open(Delim::Paren).close().p('=').open(Delim::Brace);

  // The marker is visible only inside this block, so each derive in a module gets its own.
  o.attr("non_exhaustive");
  print(out, input.vis);
  o.id("struct").id(runtime::kMarkerStruct).open(Delim::Brace).close();

  o.id("unsafe");
  expand_impl_header(o, input, parts->field_ty);
  o.open(Delim::Brace);
  o.id("type").id(runtime::kCurrentCrateType).p('=').id(runtime::kMarkerStruct).p(';');
  if (!parts->trivial.empty()) {
    o.id("fn").id(runtime::kStaticAssert).open(Delim::Paren).close().open(Delim::Brace);
    expand_trivial_block(o, parts->trivial);
    o.close();
  }
  o.close();

  o.close().p(';');
  return out;
}

} // namespace velto
