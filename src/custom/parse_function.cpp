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
  auto name = content.parse_ident();
  if (!name) return name.take_error();
  f.arg_name = *name;
  auto colon = content.parse_punct(":");
  if (!colon) return colon.take_error();
  f.arg_colon = *colon;
  auto ty = parse_type(content);
  if (!ty) return ty.take_error();
  f.source_ty = ty.take();
  if (content.peek_punct(",")) {
    auto comma = content.parse_punct(",");
    if (!comma) return comma.take_error();
  }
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
    if (fork.peek_literal()) {
      auto lit = fork.parse_literal();
      if (!lit) return lit.take_error();
    } else {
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
    if (p.peek_punct(",")) VELTO_TRY(p.parse_punct(","));
    return success();
  });
  if (!parsed) return item.fail(parsed.take_error());
  return success();
}

} // namespace

Result<Function> parse_function(Parser& item, const TokenView& args) {
  Function f;
  f.tokens = item.tokens();
  auto attrs = parse_outer_attributes(item);
  if (!attrs) return attrs.take_error();
  f.outer_attrs = attrs.take();

  auto vis = parse_visibility(item);
  if (!vis) return vis.take_error();
  f.visibility = vis.take();

  auto const_kw = fn_optional_keyword(item, "const");
  if (!const_kw) return const_kw.take_error();
  f.const_kw = *const_kw;
  auto async_kw = fn_optional_keyword(item, "async");
  if (!async_kw) return async_kw.take_error();
  f.async_kw = *async_kw;
  auto unsafe_kw = fn_optional_keyword(item, "unsafe");
  if (!unsafe_kw) return unsafe_kw.take_error();
  f.unsafe_kw = *unsafe_kw;

  if (item.peek_keyword("extern")) {
    auto extern_kw = item.parse_keyword("extern");
    if (!extern_kw) return extern_kw.take_error();
    f.extern_abi.extern_kw = *extern_kw;
    if (item.peek_literal() && fn_is_str_literal(item, *item.peek_token())) {
      auto name = item.parse_literal();
      if (!name) return name.take_error();
      f.extern_abi.name = *name;
    }
  }

  auto fn_kw = item.parse_keyword("fn");
  if (!fn_kw) return fn_kw.take_error();
  f.fn_kw = *fn_kw;
  auto fn_name = item.parse_ident();
  if (!fn_name) return fn_name.take_error();
  f.fn_name = *fn_name;

  auto generics = parse_generics(item);
  if (!generics) return generics.take_error();
  f.generics = generics.take();

  auto group = item.parse_group(Delim::Paren);
  if (!group) return group.take_error();
  const Token* open = group->open;
  f.arg_parens = Function::Parens{open->span_open, open->span_close, open->span};
  Status argument = fn_parse_argument(group->content, item.tokens().partner(*open), f);
  if (!argument) return argument.take_error();
  item.finish(group->content);

  auto arrow = item.parse_punct("->");
  if (!arrow) return arrow.take_error();
  f.return_arrow = *arrow;
  auto target = parse_type(item);
  if (!target) return target.take_error();
  f.target_ty = target.take();

  auto where = parse_where_clause(item);
  if (!where) return where.take_error();
  f.generics.where = where.take();

  auto semicolon = item.parse_punct(";");
  if (!semicolon) return semicolon.take_error();
  f.semicolon = *semicolon;

  // Checked last, so that a malformed declaration is what the user hears about first.
  Status arguments = fn_parse_args(item, args, f);
  if (!arguments) return arguments.take_error();
  return f;
}

} // namespace velto
