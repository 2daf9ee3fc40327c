// Paths in their three styles and the generic arguments their segments carry.
#include "diag/messages.h"
#include "syntax/type_parts.h"

namespace velto {

bool Path::is_ident(const TokenView& in, Str word) const {
  return !leading_colon && segments == 1 && !last.has_arguments && in.is_ident(*last.ident, word);
}

Path begin_path(Parser& p) {
  Path path;
  path.range.begin = p.cursor();
  if (p.peek_punct("::")) path.leading_colon = *p.parse_punct("::");
  return path;
}

bool is_name_word(const Parser& p, const Token& t) {
  if (t.kind() != Kind::Ident) return false;
  Str text = p.text(t);
  if (!is_keyword(text)) return true;
  return text == "async" || text == "await" || text == "dyn" || text == "try";
}

bool is_path_word(const Parser& p, const Token& t) {
  return is_name_word(p, t) || p.is_ident(t, "self") || p.is_ident(t, "Self") || p.is_ident(t, "super") ||
         p.is_ident(t, "crate");
}

Result<const Token*> parse_name(Parser& p) {
  const Token* t = p.peek_token();
  if (t && is_name_word(p, *t)) return p.parse_ident_any();
  return p.parse_ident();
}

Result<bool> parse_macro_call(Parser& p) {
  if (!p.peek_punct("!") || p.peek_punct("!=")) return false;
  Parser fork = p;
  (void)fork.parse_punct("!");
  if (!fork.peek_group(Delim::Paren) && !fork.peek_group(Delim::Bracket) && !fork.peek_group(Delim::Brace))
    return false;
  p.advance_to(fork);
  VELTO_TRY(p.parse_tree());
  return true;
}

bool peek_filled_group(const Parser& p) {
  if (!p.peek_group(Delim::None)) return false;
  const Token* t = p.peek_token();
  return t && t < p.tokens().partner(*p.cursor());
}

namespace {

Status type_generic_args(Parser& p);

// `(A, B) -> C` after a segment: the sugar of the `Fn` traits (also `(..)` of return type
// notation).
Status type_paren_args(Parser& p) {
  VELTO_TRY_LET(group, p.parse_group(Delim::Paren));
  Parser& c = group.content;
  if (c.eat_punct("..")) {
  } else {
    for (Separated list(c); list.next() && !c.at_end();) {
      VELTO_TRY(type_parse(c, true));
    }
  }
  if (p.eat_punct("->")) {
    VELTO_TRY(type_parse(p, false));
  }
  return success();
}

// The arguments a segment may carry in the given style; nothing when none are written.
Status type_segment_args(Parser& p, TypePathStyle style, PathSegment& seg) {
  if (style == TypePathStyle::Mod) return success();
  Parser fork = p;
  bool turbofish = false;
  if (fork.peek_punct("::")) {
    (void)fork.parse_punct("::");
    turbofish = fork.peek_punct("<");
  }
  if (turbofish) {
    p.advance_to(fork);
  } else if (style == TypePathStyle::Type && p.peek_punct("<") && !p.peek_punct("<=") && !p.peek_punct("<<=")) {
    // arguments without the turbofish; `<=` is an operator (`x as u8 <= y`)
  } else if (style == TypePathStyle::Type && p.peek_group(Delim::Paren) && !peek_filled_group(p)) {
    seg.has_arguments = true;
    return type_paren_args(p);
  } else {
    return success();
  }
  seg.has_arguments = true;
  return type_generic_args(p);
}

// The first segment: a path word, else the identifier error.
Result<const Token*> type_path_word(Parser& p) {
  const Token* t = p.peek_token();
  if (t && is_path_word(p, *t)) return p.parse_ident_any();
  return p.parse_ident();
}

// One argument between `<` and `>`.
Status type_generic_arg(Parser& p) {
  if (p.peek_lifetime()) {
    Parser fork = p;
    (void)fork.parse_lifetime();
    if (!fork.peek_punct("+")) {
      p.advance_to(fork);
      return success();
    }
  }
  if (peek_filled_group(p)) {
    VELTO_TRY(type_parse(p, true)); // a macro's type or expression
    return success();
  }
  if (type_peek_const_arg(p)) return type_const_arg(p);
  const Token* t = p.peek_token();
  if (t && is_name_word(p, *t) && !p.is_ident(*t, "dyn")) {
    // `Name<..> = T` or `Name<..>: Bounds` binds an associated item; anything else is a type
    // whose first segment is already read.
    const Token* begin = p.cursor();
    Path path;
    path.range.begin = p.cursor();
    VELTO_TRY_LET(word, p.parse_ident_any());
    path.add(word);
    VELTO_TRY(type_segment_args(p, TypePathStyle::Type, path.last));
    if (p.peek_lone_eq()) {
      VELTO_TRY(p.parse_punct("="));
      if (type_peek_const_arg(p)) return type_const_arg(p);
      VELTO_TRY(type_parse(p, true));
      return success();
    }
    if (type_peek_colon(p)) {
      VELTO_TRY(p.parse_punct(":"));
      VELTO_TRY(type_bounds(p));
      return success();
    }
    VELTO_TRY(type_path_rest(p, TypePathStyle::Type, path));
    VELTO_TRY(type_after_path(p, begin, path, true));
    return success();
  }
  VELTO_TRY(type_parse(p, true));
  return success();
}

Status type_generic_args(Parser& p) {
  // An argument may recurse without passing through type_parse (`A<B<C>>` read as bindings).
  Parser::Nest nest(p);
  if (nest.too_deep()) return nest.error();
  VELTO_TRY(p.parse_punct("<"));
  for (Separated list(p); list.next() && !p.peek_punct(">") && !p.at_end();) {
    VELTO_TRY(type_generic_arg(p));
  }
  VELTO_TRY(p.parse_punct(">"));
  return success();
}

} // namespace

Status type_path_rest(Parser& p, TypePathStyle style, Path& path) {
  for (Progress step(p); step.next() && p.peek_punct("::");) {
    VELTO_TRY(p.parse_punct("::"));
    const Token* t = p.peek_token();
    if (!t || !is_path_word(p, *t)) return p.error_expected(msg::kPathSegment);
    VELTO_TRY_LET(word, p.parse_ident_any());
    path.add(word);
    VELTO_TRY(type_segment_args(p, style, path.last));
  }
  return success();
}

Result<Path> type_path(Parser& p, TypePathStyle style) {
  Path path = begin_path(p);
  VELTO_TRY_LET(word, type_path_word(p));
  path.add(word);
  VELTO_TRY(type_segment_args(p, style, path.last));
  VELTO_TRY(type_path_rest(p, style, path));
  path.range.end = p.cursor();
  return path;
}

bool type_peek_const_arg(const Parser& p) {
  return p.peek_literal() || p.peek_punct("-") || p.peek_group(Delim::Brace) || p.peek_keyword("true") ||
         p.peek_keyword("false");
}

Status type_const_arg(Parser& p) {
  if (p.peek_group(Delim::Brace)) {
    VELTO_TRY(p.skip_group(Delim::Brace)); // statements are not needed: the block is kept whole
    return success();
  }
  if (p.peek_keyword("true") || p.peek_keyword("false")) {
    VELTO_TRY(p.parse_ident_any());
    return success();
  }
  p.eat_punct("-");
  VELTO_TRY(p.parse_literal());
  return success();
}

Result<Path> parse_mod_path(Parser& p) { return type_path(p, TypePathStyle::Mod); }

Result<Path> parse_type_path(Parser& p) { return type_path(p, TypePathStyle::Type); }

Result<Path> parse_expr_path(Parser& p) { return type_path(p, TypePathStyle::Expr); }

} // namespace velto
