// The finished cast function: the declaration's signature followed by a body that has the
// compiler check the conversion and then performs it through the runtime crate.
#include "custom/function.h"
#include "syntax/grammar.h"
#include "token/output_runs.h"
#include "token/runtime_paths.h"

namespace velto {
namespace {

using namespace runs;

bool fn_has_inline(const Function& f) {
  for (const Attribute& attr : f.outer_attrs) {
    if (attr.path.is_ident(f.tokens, "inline")) return true;
  }
  return false;
}

void fn_signature(TokenStream& out, const Function& f) {
  for (const Attribute& attr : f.outer_attrs) print(out, f.tokens, attr);
  if (!fn_has_inline(f)) out.run(kInline, kCallSite);
  print(out, f.tokens, f.visibility);
  const Token* qualifiers[] = {f.const_kw, f.async_kw, f.unsafe_kw, f.extern_abi.extern_kw, f.extern_abi.name};
  for (const Token* kw : qualifiers) {
    if (kw) out.reuse(*kw);
  }
  out.reuse(*f.fn_kw);
  out.reuse(*f.fn_name);
  print_generic_params(out, f.tokens, f.generics);
  // The parameter list loses a trailing comma, so it is a new group over the old one's extent.
  out.open(Delim::Paren, f.arg_parens.whole);
  out.reuse(*f.arg_name);
  out.reuse(*f.arg_colon);
  print(out, f.tokens, f.source_ty);
  out.close();
  out.reuse(f.return_arrow[0]);
  out.reuse(f.return_arrow[1]);
  print(out, f.tokens, f.target_ty);
  print_where_clause(out, f.tokens, f.generics);
}

// `<From, To>` after a `::<` run, at the body's span.
void fn_type_args(TokenStream& out, const Function& f, SpanId span) {
  print(out, f.tokens, f.source_ty);
  out.run(kTypeComma, span);
  print(out, f.tokens, f.target_ty);
  out.run(kTypeEnd, span);
}

// `(argument)`
void fn_argument(TokenStream& out, const Function& f, SpanId span) {
  out.run(kParenOpen, span);
  out.reuse(*f.arg_name);
  out.run(kParenClose, span);
}

// Whether the argument's type is written as a reference, `&T` or `&mut T`, seen through invisible
// groups (a `$t:ty` of a macro) but not through parentheses: only such an argument can be
// reborrowed by the check in the body, every other one is taken by value.
bool fn_takes_reference(const Function& f) {
  const Token* t = f.source_ty.range.begin;
  while (t != f.source_ty.range.end && t->is_open(Delim::None)) ++t;
  return t != f.source_ty.range.end && t->is_punct('&');
}

void fn_body(TokenStream& out, const Function& f) {
  SpanId span = f.semicolon->span;
  bool by_value = !fn_takes_reference(f);
  // A closure that is never called: only type-checked. An argument taken by value is the
  // closure's own parameter, so that the closure does not move the function's.
  if (by_value) {
    out.run(kByValueCheckOpen, span);
    out.reuse(*f.arg_name);
    out.run(kByValueColon, span);
    print(out, f.tokens, f.source_ty);
    out.run(kByValueCheckHead, span);
  } else {
    out.run(kCheckHead, span);
  }
  fn_type_args(out, f, span);
  fn_argument(out, f, span);
  // Only the crate that derived VeltoCustom can build this.
  out.run(kCheckEnd, span);
  fn_type_args(out, f, span);
  out.run(kMarkerEnd, span);

  if (f.unsafe_kw) out.run(kAllowUnusedUnsafe, kCallSite);
  out.run(kAllowTransmute, span);
  out.run(kUnsafe, kCallSite);
  out.run(by_value ? RunView(kTransmuteByValueHead) : RunView(kTransmuteHead), span);
  fn_type_args(out, f, span);
  fn_argument(out, f, span);
  out.run(kBodyEnd, span);
}

} // namespace

void expand_function_body_into(Function&& function, TokenStream& out) {
  if (!function.crate_path.empty()) out.set_crate_path(function.crate_path);
  fn_signature(out, function);
  fn_body(out, function);
}

} // namespace velto
