// Reads a body-less cast-function declaration into a `Function`, then the attribute's own
// arguments: none, or the crate path.
#include "custom/function.h"
#include "diag/messages.h"
#include "syntax/grammar.h"

namespace velto {
namespace {

// A plain or raw string literal: the only kind that can name an ABI.
bool fn_is_str_literal(const Parser& p, const Token& t) {
  Str s = p.text(t);
  return s.starts_with('"') || s.starts_with("r\"") || s.starts_with("r#");
}

// `const`, `async` or `unsafe`, read only when it stands next.
Result<const Token*> fn_optional_keyword(Parser& p, Str kw) {
  if (!p.peek_keyword(kw)) return static_cast<const Token*>(nullptr);
  return p.parse_keyword(kw);
}

// The argument list's content: `name: Type`, one optional comma, and nothing else.
Status fn_parse_argument(Parser& content, const Token* content_end, Function& f) {
  VELTO_TRY_ASSIGN(f.arg_name, content.parse_ident());
  VELTO_TRY_ASSIGN(f.arg_colon, content.parse_punct(":"));
  VELTO_TRY_ASSIGN(f.source_ty, parse_type(content));
  content.eat_punct(",");
  if (content.at_end()) return success();
  // Everything left is reported as one range; it is consumed so that the leftover-token rule
  // does not report it a second time.
  TokenStream rest;
  rest.print(content.tokens(), Range{content.cursor(), content_end});
  for (Progress step(content); step.next() && !content.at_end();) {
    if (!content.parse_tree()) break;
  }
  return content.fail(Error::spanning(rest, msg::kFnSingleArgument));
}

// The attribute's own tokens: nothing, or `crate = <value>` and one optional comma, the value a
// path or a string literal holding one. The form is taken only whole: anything else is left to
// the complete-parse rule, which reports the first token not taken ("unexpected token").
Status fn_parse_args(const Parser& item, const TokenView& args, Function& f) {
  Checked parsed = parse_complete(args, args.all(), kCallSite, [&](Parser& p) -> Status {
    if (!p.peek_keyword("crate")) return success();
    Parser fork = p;
    (void)fork.parse_keyword("crate");
    if (!fork.peek_lone_eq()) return success();
    (void)fork.parse_punct("=");
    // The value: one string literal, or the longest path that stands there.
    Range value{fork.cursor(), fork.cursor()};
    if (!fork.eat_literal()) {
      Parser path = fork;
      if (!parse_mod_path(path)) return success();
      fork.advance_to(path);
    }
    value.end = fork.cursor();
    TokenStream crate_path;
    const Token* literal = nullptr;
    CrateValue read = read_crate_path(args, value, crate_path, &literal);
    if (crate_path.failed()) return p.out_of_memory();
    if (read == CrateValue::BadString) return p.fail(Error::at(literal->span, msg::kCratePathString));
    if (read == CrateValue::Other) return success();
    f.crate_path = move(crate_path);
    p.advance_to(fork);
    p.eat_punct(",");
    return success();
  });
  if (!parsed) return item.fail(parsed.take_error());
  return success();
}

} // namespace

Result<Function> parse_function(Parser& item, const TokenView& args) {
  Function f;
  f.tokens = item.tokens();
  VELTO_TRY_ASSIGN(f.outer_attrs, parse_outer_attributes(item));

  VELTO_TRY_ASSIGN(f.visibility, parse_visibility(item));

  VELTO_TRY_ASSIGN(f.const_kw, fn_optional_keyword(item, "const"));
  VELTO_TRY_ASSIGN(f.async_kw, fn_optional_keyword(item, "async"));
  VELTO_TRY_ASSIGN(f.unsafe_kw, fn_optional_keyword(item, "unsafe"));

  if (item.peek_keyword("extern")) {
    VELTO_TRY_ASSIGN(f.extern_abi.extern_kw, item.parse_keyword("extern"));
    if (item.peek_literal() && fn_is_str_literal(item, *item.peek_token())) {
      VELTO_TRY_ASSIGN(f.extern_abi.name, item.parse_literal());
    }
  }

  VELTO_TRY_ASSIGN(f.fn_kw, item.parse_keyword("fn"));
  VELTO_TRY_ASSIGN(f.fn_name, item.parse_ident());

  VELTO_TRY_ASSIGN(f.generics, parse_generics(item));

  VELTO_TRY_LET(group, item.parse_group(Delim::Paren));
  const Token* open = group.open;
  f.arg_parens = Function::Parens{open->span_open, open->span_close, open->span};
  VELTO_TRY(fn_parse_argument(group.content, item.tokens().partner(*open), f));

  VELTO_TRY_ASSIGN(f.return_arrow, item.parse_punct("->"));
  VELTO_TRY_ASSIGN(f.target_ty, parse_type(item));

  VELTO_TRY_ASSIGN(f.generics.where, parse_where_clause(item));

  VELTO_TRY_ASSIGN(f.semicolon, item.parse_punct(";"));

  // Checked last, so that a malformed declaration is what the user hears about first.
  VELTO_TRY(fn_parse_args(item, args, f));
  return f;
}

} // namespace velto
