// Printing nodes back as the tokens they were parsed from, and splitting generics for impl blocks.
#include "syntax/grammar.h"

namespace velto {
namespace {

// Which part of each parameter a list prints.
enum class PrintParam {
  Impl,    // attributes, name, bounds; no default
  Type,    // the name alone
  Written, // the whole parameter as written
};

void print_one_param(TokenStream& out, const TokenView& in, const GenericParam& param, PrintParam what) {
  switch (what) {
    case PrintParam::Written: out.print(in, param.range); break;
    case PrintParam::Type: out.print(in, param.name); break;
    case PrintParam::Impl:
      out.print(in, param.head);
      // `T:` with no bounds prints `T`; a const parameter's head already ends with its type.
      if (param.kind != ParamKind::Const && param.colon && !param.bounds.empty()) {
        out.reuse(*param.colon);
        out.print(in, param.bounds);
      }
      break;
  }
}

// Lifetimes first, each parameter followed by the comma written after it, and one comma (at the
// call site) after the last lifetime when it had none and a type or const parameter follows.
void print_params(TokenStream& out, const TokenView& in, const Generics& g, PrintParam what) {
  if (g.params.empty() || !g.lt || !g.gt) return;
  out.reuse(*g.lt);
  const GenericParam* last_lifetime = nullptr;
  for (const GenericParam& param : g.params) {
    if (param.kind != ParamKind::Lifetime) continue;
    print_one_param(out, in, param, what);
    if (param.comma) out.reuse(*param.comma);
    last_lifetime = &param;
  }
  bool need_comma = last_lifetime && !last_lifetime->comma;
  for (const GenericParam& param : g.params) {
    if (param.kind == ParamKind::Lifetime) continue;
    if (need_comma) {
      out.punct(',', false, kCallSite);
      need_comma = false;
    }
    print_one_param(out, in, param, what);
    if (param.comma) out.reuse(*param.comma);
  }
  out.reuse(*g.gt);
}

} // namespace

void print(TokenStream& out, const TokenView& in, const Path& path) { out.print(in, path.range); }
void print(TokenStream& out, const TokenView& in, const Attribute& attr) { out.print(in, attr.range); }
void print(TokenStream& out, const TokenView& in, const Visibility& vis) { out.print(in, vis.range); }
void print(TokenStream& out, const TokenView& in, const Type& ty) { out.print(in, ty.range); }

void print_impl_generics(TokenStream& out, const TokenView& in, const Generics& g) {
  print_params(out, in, g, PrintParam::Impl);
}
void print_type_generics(TokenStream& out, const TokenView& in, const Generics& g) {
  print_params(out, in, g, PrintParam::Type);
}
void print_generic_params(TokenStream& out, const TokenView& in, const Generics& g) {
  print_params(out, in, g, PrintParam::Written);
}

void print_where_clause(TokenStream& out, const TokenView& in, const Generics& g) {
  if (!g.where.where_kw || g.where.predicates.empty()) return;
  out.reuse(*g.where.where_kw);
  out.print(in, g.where.predicates);
}

} // namespace velto
