// Generic parameters and where clauses.
#include "diag/messages.h"
#include "syntax/type_parts.h"

namespace velto {

namespace {

// Lifetimes separated by `+`, a trailing `+` included (the bounds of a lifetime).
Range type_lifetime_bounds(Parser& p) {
  // The range starts empty at the cursor and its end moves past each token read, so `'b + 'c +`
  // yields all four tokens and no lifetime at all yields an empty range, not an error.
  Range r{p.cursor(), p.cursor()};
  for (Progress step(p); step.next() && p.peek_lifetime();) {
    (void)p.parse_lifetime();
    r.end = p.cursor();
    if (!p.peek_punct("+")) break;
    (void)p.parse_punct("+");
    r.end = p.cursor();
  }
  return r;
}

// The default of a const parameter: a const argument, a macro's expression, or a path.
Status type_const_default(Parser& p) {
  if (type_peek_const_arg(p)) return type_const_arg(p);
  if (peek_filled_group(p)) {
    VELTO_TRY(p.parse_tree());
    return success();
  }
  VELTO_TRY(type_path(p, TypePathStyle::Expr));
  return success();
}

// The first token after the attributes picks the form: a lifetime, `const`, or a name. `range`
// covers the whole parameter, while `head` is the part that stands without bounds or default.
Result<GenericParam> type_generic_param(Parser& p) {
  GenericParam gp;
  gp.range.begin = p.cursor();
  VELTO_TRY(type_skip_attributes(p));
  Lookahead la(p);
  if (la.peek_lifetime()) {
    gp.kind = ParamKind::Lifetime;
    gp.name.begin = p.cursor();
    p.eat_lifetime();
    gp.name.end = p.cursor();
    // `head` begins where the attributes do and stops before the colon: `#[x] 'a: 'b` has the head
    // `#[x] 'a`.
    gp.head = Range{gp.range.begin, p.cursor()};
    if (type_peek_colon(p)) {
      VELTO_TRY_ASSIGN(gp.colon, p.parse_punct(":"));
      gp.bounds = type_lifetime_bounds(p);
    }
  } else if (la.peek_keyword("const")) {
    gp.kind = ParamKind::Const;
    p.bump();
    gp.name.begin = p.cursor();
    VELTO_TRY(parse_name(p));
    gp.name.end = p.cursor();
    VELTO_TRY(p.parse_punct(":"));
    VELTO_TRY(type_parse(p, true));
    // Unlike the other two kinds, a const parameter's head takes in its type: `const N: usize = 3`
    // has the head `const N: usize`.
    gp.head = Range{gp.range.begin, p.cursor()};
    if (p.peek_lone_eq()) {
      VELTO_TRY_ASSIGN(gp.eq, p.parse_punct("="));
      gp.default_value.begin = p.cursor();
      VELTO_TRY(type_const_default(p));
      gp.default_value.end = p.cursor();
    }
  } else if (const Token* t = p.peek_token(); (t && is_name_word(p, *t)) || la.peek_ident()) {
    gp.kind = ParamKind::Type;
    gp.name.begin = p.cursor();
    VELTO_TRY(parse_name(p));
    gp.name.end = p.cursor();
    gp.head = Range{gp.range.begin, p.cursor()};
    if (type_peek_colon(p)) {
      VELTO_TRY_ASSIGN(gp.colon, p.parse_punct(":"));
      VELTO_TRY_ASSIGN(gp.bounds, type_bounds(p));
    }
    if (p.peek_lone_eq()) {
      VELTO_TRY_ASSIGN(gp.eq, p.parse_punct("="));
      gp.default_value.begin = p.cursor();
      VELTO_TRY(type_parse(p, true));
      gp.default_value.end = p.cursor();
    }
  } else {
    return la.error();
  }
  gp.range.end = p.cursor();
  return gp;
}

// `'a: 'b + 'c`, or `[for<...>] Type: Bounds`.
Status type_where_predicate(Parser& p) {
  if (p.peek_punct("#")) VELTO_TRY(type_skip_attributes(p)); // `#[cfg]` on predicates (not yet stable)
  if (p.eat_lifetime()) {
    VELTO_TRY(p.parse_punct(":"));
    (void)type_lifetime_bounds(p);
    // The bounds may be empty, so `'a:` alone passes as a predicate.
    return success();
  }
  if (p.peek_keyword("for")) VELTO_TRY(type_binder(p));
  VELTO_TRY(type_parse(p, true));
  if (!type_peek_colon(p)) return p.error_expected_punct(":");
  VELTO_TRY(p.parse_punct(":"));
  VELTO_TRY(type_bounds(p));
  return success();
}

} // namespace

// Without a `<` nothing is consumed and the list is empty. `where` is not filled in here: the item
// parser sets it from parse_where_clause.
Result<Generics> parse_generics(Parser& p) {
  Generics g;
  if (!p.peek_punct("<")) return g;
  VELTO_TRY_ASSIGN(g.lt, p.parse_punct("<"));
  // Each parameter keeps the comma written after it.
  Separated list(p);
  while (list.next() && !p.peek_punct(">") && !p.at_end()) {
    // A comma is known only once the next round begins, so it goes to the parameter already
    // pushed; this must come before the push below, or in `<T, U>` the comma would land on `U`.
    if (list.comma()) g.params.back().comma = list.comma();
    VELTO_TRY_LET(param, type_generic_param(p));
    if (!g.params.push(move(param))) return p.out_of_memory();
  }
  // With `<T,>` the loop stops at `>` before its body runs again, so the trailing comma is stored
  // here.
  if (list.comma()) g.params.back().comma = list.comma();
  VELTO_TRY_ASSIGN(g.gt, p.parse_punct(">"));
  return g;
}

// An unset `where_kw` tells the caller that no clause was written; a struct body relies on it to
// decide whether tuple fields may still follow.
Result<WhereClause> parse_where_clause(Parser& p) {
  WhereClause w;
  if (!p.peek_keyword("where")) return w;
  VELTO_TRY_ASSIGN(w.where_kw, p.parse_keyword("where"));
  w.predicates = Range{p.cursor(), p.cursor()};
  // The predicates' range takes in a trailing comma.
  Separated list(p);
  // A token that can't begin a predicate ends the clause without an error and is left to the
  // caller, so `where` with no predicates is accepted.
  while (list.next() && (p.peek_lifetime() || p.peek_keyword("for") || p.peek_punct("#") || type_can_begin_type(p))) {
    VELTO_TRY(type_where_predicate(p));
    w.predicates.end = p.cursor();
  }
  if (list.comma()) w.predicates.end = p.cursor();
  return w;
}

} // namespace velto
