// Types and bounds.
//
// Punctuation arrives one character per token, so `<<`, `>>` and `&&` are taken a character at a
// time and the grammar never has to split a token. Recursion (types inside types, bounds inside
// parentheses) goes through type_parse and type_bound, which hold the depth guard.
#include "diag/messages.h"
#include "syntax/type_parts.h"

namespace velto {

namespace {

Status type_bound(Parser& p);

bool type_can_begin_bound(const Parser& p) {
  if (p.peek_lifetime() || p.peek_punct("?") || p.peek_punct("~") || p.peek_group(Delim::Paren) ||
      peek_filled_group(p) || type_peek_path_start(p))
    return true;
  return p.peek_keyword("for") || p.peek_keyword("const") || p.peek_keyword("async") || p.peek_keyword("use");
}

// `+ Bound` repeated after a type that starts a trait object; a trailing `+` is allowed. Returns
// whether anything was read.
Result<bool> type_plus_tail(Parser& p, bool allow_plus) {
  bool any = false;
  for (Progress step(p); step.next() && allow_plus && p.peek_punct("+") && !p.peek_punct("+=");) {
    VELTO_TRY(p.parse_punct("+"));
    any = true;
    if (!type_can_begin_bound(p)) break;
    VELTO_TRY(type_bound(p));
  }
  return any;
}

// `use<'a, T>`: the parameters an `impl Trait` captures.
Status type_precise_capture(Parser& p) {
  VELTO_TRY(p.parse_keyword("use"));
  VELTO_TRY(p.parse_punct("<"));
  for (Separated list(p); list.next() && !p.peek_punct(">");) {
    if (!p.eat_lifetime()) VELTO_TRY(p.parse_ident_any());
  }
  VELTO_TRY(p.parse_punct(">"));
  return success();
}

Status type_bound(Parser& p) {
  Parser::Nest nest(p);
  if (nest.too_deep()) return nest.error();
  if (p.eat_lifetime()) {
    return success();
  }
  if (peek_filled_group(p)) {
    VELTO_TRY(p.parse_tree());
    return success();
  }
  if (p.peek_group(Delim::Paren)) {
    VELTO_TRY_LET(group, p.parse_group(Delim::Paren));
    VELTO_TRY(type_bound(group.content));
    return success();
  }
  if (p.peek_keyword("use")) return type_precise_capture(p);
  // Binder and modifiers, in whichever order they were written.
  for (Progress step(p); step.next();) {
    if (p.peek_keyword("for")) {
      VELTO_TRY(type_binder(p));
    } else if (p.eat_punct("~")) {
      VELTO_TRY(p.parse_keyword("const"));
    } else if (p.eat_punct("?") || p.eat_keyword("const")) {
      // a modifier of one token
    } else if (p.peek_keyword("async")) {
      Parser fork = p;
      (void)fork.parse_ident_any();
      if (!type_peek_path_start(fork)) break; // `async` naming a trait in old code
      p.advance_to(fork);
    } else {
      break;
    }
  }
  if (!type_peek_path_start(p)) return p.error_expected(msg::kTraitBound);
  VELTO_TRY(type_path(p, TypePathStyle::Type));
  return success();
}

// The type that began at `begin` and ends where `p` stands. Each form's step hands on its begin
// position and ends in this one call, so that no step copies a whole type in or out.
Result<Type> type_done(const Token* begin, const Parser& p, TypeKind kind, uint32_t tuple_elems = 0,
                       const Token* last_ident = nullptr) {
  Type ty;
  ty.range = Range{begin, p.cursor()};
  ty.kind = kind;
  ty.last_ident = last_ident;
  ty.tuple_elems = tuple_elems;
  return ty;
}

// `(`: the unit type, a tuple, or a parenthesized type.
Result<Type> type_tuple(Parser& p, const Token* begin, bool allow_plus) {
  VELTO_TRY_LET(group, p.parse_group(Delim::Paren));
  Parser& c = group.content;
  if (c.at_end()) return type_done(begin, p, TypeKind::Tuple);
  VELTO_TRY(type_parse(c, true));
  bool tuple = false;
  uint32_t count = 1;
  if (c.peek_punct(",")) {
    tuple = true;
    VELTO_TRY(c.parse_punct(","));
    for (Separated list(c); list.next() && !c.at_end();) {
      VELTO_TRY(type_parse(c, true));
      ++count;
    }
  }
  if (!tuple) {
    // `(Trait) + Send`: a parenthesized bound starting a trait object
    VELTO_TRY(type_plus_tail(p, allow_plus));
    return type_done(begin, p, TypeKind::Other);
  }
  return type_done(begin, p, TypeKind::Tuple, count);
}

// `[T]` or `[T; N]`.
Result<Type> type_slice(Parser& p, const Token* begin) {
  VELTO_TRY_LET(group, p.parse_group(Delim::Bracket));
  Parser& c = group.content;
  VELTO_TRY(type_parse(c, true));
  if (c.eat_punct(";")) {
    VELTO_TRY(parse_expr(c));
  }
  return type_done(begin, p, TypeKind::Other);
}

// `[for<...>] [unsafe] [extern ["abi"]] fn(params) [-> T]`, the binder already read.
Result<Type> type_fn_pointer(Parser& p, const Token* begin) {
  p.eat_keyword("unsafe");
  if (p.eat_keyword("extern")) {
    p.eat_literal();
  }
  VELTO_TRY(p.parse_keyword("fn"));
  VELTO_TRY_LET(group, p.parse_group(Delim::Paren));
  Parser& c = group.content;
  for (Separated list(c); list.next() && !c.at_end();) {
    VELTO_TRY(type_skip_attributes(c));
    // An optional name: `name:` or `_:` (`mut name:` too, which a later check refuses).
    Parser fork = c;
    if (fork.peek_keyword("mut")) (void)fork.parse_ident_any();
    const Token* t = fork.peek_token();
    if (t && (is_name_word(fork, *t) || fork.is_ident(*t, "_"))) {
      (void)fork.parse_ident_any();
      if (type_peek_colon(fork)) {
        (void)fork.parse_punct(":");
        c.advance_to(fork);
      }
    }
    if (!c.eat_punct("...")) VELTO_TRY(type_parse(c, true));
  }
  if (p.eat_punct("->")) {
    VELTO_TRY(type_parse(p, false));
  }
  return type_done(begin, p, TypeKind::Other);
}

// `impl Bounds` and `dyn Bounds`, the keyword already read.
Result<Type> type_trait_object(Parser& p, const Token* begin, bool allow_plus) {
  if (!type_can_begin_bound(p)) return p.error_expected(msg::kTraitBound);
  VELTO_TRY(type_bound(p));
  VELTO_TRY(type_plus_tail(p, allow_plus));
  return type_done(begin, p, TypeKind::Other);
}

// `<T as Trait>::X` or `<T>::X`.
Result<Type> type_qualified(Parser& p, const Token* begin, bool allow_plus) {
  VELTO_TRY(p.parse_punct("<"));
  VELTO_TRY(type_parse(p, true));
  if (p.eat_keyword("as")) {
    VELTO_TRY(type_path(p, TypePathStyle::Type));
  }
  VELTO_TRY(p.parse_punct(">"));
  if (!p.peek_punct("::")) return p.error_expected_punct("::");
  Path path;
  VELTO_TRY(type_path_rest(p, TypePathStyle::Type, path));
  return type_after_path(p, begin, path, allow_plus);
}

Result<Type> type_path_type(Parser& p, const Token* begin, bool allow_plus) {
  VELTO_TRY_LET(path, type_path(p, TypePathStyle::Type));
  return type_after_path(p, begin, path, allow_plus);
}

} // namespace

bool type_peek_colon(const Parser& p) { return p.peek_punct(":") && !p.peek_punct("::"); }

Status type_skip_attributes(Parser& p) {
  VELTO_TRY(parse_outer_attributes(p));
  return success();
}

bool type_peek_path_start(const Parser& p) {
  if (p.peek_punct("::")) return true;
  const Token* t = p.peek_token();
  return t && is_path_word(p, *t);
}

Result<Range> type_bounds(Parser& p) {
  Range r{p.cursor(), p.cursor()};
  for (Progress step(p); step.next() && type_can_begin_bound(p);) {
    VELTO_TRY(type_bound(p));
    r.end = p.cursor();
    if (!p.eat_punct("+")) break;
    r.end = p.cursor();
  }
  return r;
}

Status type_binder(Parser& p) {
  VELTO_TRY(p.parse_keyword("for"));
  if (!p.peek_punct("<")) return p.error_expected_punct("<");
  VELTO_TRY(parse_generics(p));
  return success();
}

Result<Type> type_after_path(Parser& p, const Token* begin, const Path& path, bool allow_plus) {
  if (!path.last.has_arguments) {
    VELTO_TRY_LET(call, parse_macro_call(p));
    if (call) {
      VELTO_TRY(type_plus_tail(p, allow_plus));
      return type_done(begin, p, TypeKind::Other);
    }
  }
  VELTO_TRY_LET(tail, type_plus_tail(p, allow_plus));
  if (tail) return type_done(begin, p, TypeKind::Other);
  return type_done(begin, p, TypeKind::Path, 0, path.last.ident);
}

Result<Type> type_parse(Parser& p, bool allow_plus) {
  Parser::Nest nest(p);
  if (nest.too_deep()) return nest.error();
  const Token* begin = p.cursor();

  if (peek_filled_group(p)) {
    // A type handed over by a macro (`$t:ty`) is a type of its own. Only a group followed by
    // what continues a path is looked into instead, as the compiler reads such tokens.
    Parser after = p;
    (void)after.parse_tree();
    bool continues = after.peek_punct("::") || after.peek_punct("<") || after.peek_punct("!") ||
                     (after.peek_group(Delim::Paren) && !peek_filled_group(after));
    if (!continues) {
      p.advance_to(after);
      VELTO_TRY(type_plus_tail(p, allow_plus));
      return type_done(begin, p, TypeKind::Other);
    }
  }

  const Token* t = p.peek_token();
  if (!t) return p.error_expected(msg::kType);
  if (t->is_open(Delim::Paren)) return type_tuple(p, begin, allow_plus);
  if (t->is_open(Delim::Bracket)) return type_slice(p, begin);
  if (t->is_punct('!')) {
    p.bump();
    return type_done(begin, p, TypeKind::Other);
  }
  if (t->is_punct('&')) {
    p.bump();
    p.eat_lifetime();
    p.eat_keyword("mut");
    VELTO_TRY(type_parse(p, false));
    return type_done(begin, p, TypeKind::Other);
  }
  if (t->is_punct('*')) {
    p.bump();
    Lookahead la(p);
    if (!la.peek_keyword("const") && !la.peek_keyword("mut")) return la.error();
    p.bump();
    VELTO_TRY(type_parse(p, false));
    return type_done(begin, p, TypeKind::Other);
  }
  if (t->is_punct('<')) return type_qualified(p, begin, allow_plus);
  bool lifetime_plus = false;
  if (p.peek_lifetime()) {
    Parser fork = p;
    (void)fork.parse_lifetime();
    lifetime_plus = fork.peek_punct("+");
  }
  if (t->is_punct('?') || t->is_punct('~') || lifetime_plus) {
    // A trait object of old editions that starts with `?Trait` (or `~const Trait`) or a lifetime:
    // `'a + Trait`.
    VELTO_TRY(type_bound(p));
    VELTO_TRY(type_plus_tail(p, allow_plus || lifetime_plus));
    return type_done(begin, p, TypeKind::Other);
  }
  if (t->kind() == Kind::Ident) {
    if (p.is_ident(*t, "_")) {
      p.bump();
      return type_done(begin, p, TypeKind::Other);
    }
    if (p.is_ident(*t, "impl")) {
      p.bump();
      return type_trait_object(p, begin, allow_plus);
    }
    if (p.is_ident(*t, "dyn")) {
      // In the 2015 edition `dyn` may name a type; it starts a trait object only when a bound
      // follows.
      Parser fork = p;
      (void)fork.parse_ident_any();
      if (type_can_begin_bound(fork) && !fork.peek_punct("<")) {
        p.advance_to(fork);
        return type_trait_object(p, begin, allow_plus);
      }
      return type_path_type(p, begin, allow_plus);
    }
    if (p.is_ident(*t, "fn") || p.is_ident(*t, "unsafe") || p.is_ident(*t, "extern")) return type_fn_pointer(p, begin);
    if (p.is_ident(*t, "for")) {
      VELTO_TRY(type_binder(p));
      if (p.peek_keyword("fn") || p.peek_keyword("unsafe") || p.peek_keyword("extern"))
        return type_fn_pointer(p, begin);
      // `for<'a> Trait<'a>`: a trait object with a higher-ranked bound
      if (!type_peek_path_start(p)) return p.error_expected(msg::kTraitBound);
      VELTO_TRY(type_path(p, TypePathStyle::Type));
      VELTO_TRY(type_plus_tail(p, allow_plus));
      return type_done(begin, p, TypeKind::Other);
    }
  }
  if (type_peek_path_start(p)) return type_path_type(p, begin, allow_plus);
  return p.error_expected(msg::kType);
}

bool type_can_begin_type(const Parser& p) {
  if (peek_filled_group(p) || p.peek_group(Delim::Paren) || p.peek_group(Delim::Bracket) || p.peek_punct("!") ||
      p.peek_punct("*") || p.peek_punct("&") || p.peek_punct("<") || p.peek_punct("?") || type_peek_path_start(p))
    return true;
  const Token* t = p.peek_token();
  return t && (p.is_ident(*t, "_") || p.is_ident(*t, "impl") || p.is_ident(*t, "fn") || p.is_ident(*t, "unsafe") ||
               p.is_ident(*t, "extern") || p.is_ident(*t, "for"));
}

Result<Type> parse_type(Parser& p) { return type_parse(p, true); }

Result<Type> parse_type_no_plus(Parser& p) { return type_parse(p, false); }

} // namespace velto
