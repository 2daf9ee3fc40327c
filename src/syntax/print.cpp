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

void print_one_param(TokenStream& out, const GenericParam& param, PrintParam what) {
  switch (what) {
    case PrintParam::Written: out.print(param.range); break;
    case PrintParam::Type: out.print(param.name); break;
    case PrintParam::Impl:
      out.print(param.head);
      // `T:` with no bounds prints `T`; a const parameter's head already ends with its type.
      if (param.kind != ParamKind::Const && param.colon && !param.bounds.empty()) {
        out.reuse(*param.colon);
        out.print(param.bounds);
      }
      break;
  }
}

// Lifetimes first, each parameter followed by the comma written after it, and one comma (at the
// call site) after the last lifetime when it had none and a type or const parameter follows.
void print_params(TokenStream& out, const Generics& g, PrintParam what) {
  if (g.params.empty() || !g.lt || !g.gt) return;
  out.reuse(*g.lt);
  const GenericParam* last_lifetime = nullptr;
  for (const GenericParam& param : g.params) {
    if (param.kind != ParamKind::Lifetime) continue;
    print_one_param(out, param, what);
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
    print_one_param(out, param, what);
    if (param.comma) out.reuse(*param.comma);
  }
  out.reuse(*g.gt);
}

} // namespace

void print(TokenStream& out, const Path& path) { out.print(path.range); }
void print(TokenStream& out, const Attribute& attr) { out.print(attr.range); }
void print(TokenStream& out, const Visibility& vis) { out.print(vis.range); }
void print(TokenStream& out, const Type& ty) { out.print(ty.range); }

void print_impl_generics(TokenStream& out, const Generics& g) { print_params(out, g, PrintParam::Impl); }
void print_type_generics(TokenStream& out, const Generics& g) { print_params(out, g, PrintParam::Type); }
void print_generic_params(TokenStream& out, const Generics& g) { print_params(out, g, PrintParam::Written); }

void print_where_clause(TokenStream& out, const Generics& g) {
  if (!g.where.where_kw || g.where.predicates.empty()) return;
  out.reuse(*g.where.where_kw);
  out.print(g.where.predicates);
}

} // namespace velto
