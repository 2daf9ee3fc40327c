// The cast-function attribute: the parsed declaration, its parser and the body generator.
#ifndef VELTO_CUSTOM_FUNCTION_H
#define VELTO_CUSTOM_FUNCTION_H

#include "diag/error.h"
#include "syntax/ast.h"
#include "syntax/parser.h"

namespace velto {

// A body-less cast-function declaration, fields in the order they are read.
struct Function {
  TokenView tokens; // what every node below points into
  Vec<Attribute> outer_attrs;
  Visibility visibility;
  const Token* const_kw = nullptr;
  const Token* async_kw = nullptr;
  const Token* unsafe_kw = nullptr;
  struct Abi {
    const Token* extern_kw = nullptr; // absent: no ABI written
    const Token* name = nullptr;      // the string literal, if written
  } extern_abi;
  const Token* fn_kw = nullptr;
  const Token* fn_name = nullptr;
  Generics generics; // the where clause, read after the return type, is stored here too
  struct Parens {
    SpanId open = kCallSite;
    SpanId close = kCallSite;
    SpanId whole = kCallSite;
  } arg_parens;
  const Token* arg_name = nullptr;
  const Token* arg_colon = nullptr;
  Type source_ty;
  const Token* return_arrow = nullptr; // `-`, followed by `>`
  Type target_ty;
  const Token* semicolon = nullptr;
  TokenStream crate_path; // `crate = ...` of the attribute's arguments; empty: `::velto`
};

// Reads the declaration from `item` (the caller runs it as a complete parse), then the attribute's
// own argument tokens `args`: nothing, or `crate = <path or string holding one>` and an optional
// comma.
Result<Function> parse_function(Parser& item, const TokenView& args);
// The finished function, written at the end of `out`; cannot fail.
void expand_function_body_into(Function&& function, TokenStream& out);

} // namespace velto

#endif
