// Paths, generic arguments, types, bounds, generic parameters and where clauses.
//
// Punctuation arrives one character per token, so `<<`, `>>` and `&&` are taken a character at a
// time and the grammar never has to split a token. Recursion (types inside types, bounds inside
// parentheses) goes through type_parse and type_bound, which hold the depth guard.
#include "diag/messages.h"
#include "syntax/grammar.h"

namespace velto {

Path begin_path(Parser& p) {
  Path path;
  path.range.begin = p.cursor();
  if (p.peek_punct("::")) path.leading_colon = *p.parse_punct("::");
  return path;
}

bool is_name_word(const Token& t) {
  if (t.kind != Kind::Ident) return false;
  if (!is_keyword(t.text)) return true;
  return t.text == "async" || t.text == "await" || t.text == "dyn" || t.text == "try";
}

bool is_path_word(const Token& t) {
  return is_name_word(t) || t.is_ident("self") || t.is_ident("Self") || t.is_ident("super") || t.is_ident("crate");
}

Result<const Token*> parse_name(Parser& p) {
  const Token* t = p.peek_token();
  if (t && is_name_word(*t)) return p.parse_ident_any();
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
  return t && t < p.cursor()->partner;
}

namespace {

enum class TypePathStyle { Mod, Type, Expr };

Result<Type> type_parse(Parser& p, bool allow_plus);
Status type_bound(Parser& p);

// `:` that is not the start of `::`.
bool type_peek_colon(const Parser& p) { return p.peek_punct(":") && !p.peek_punct("::"); }

// `=` that is not the start of `==` or `=>`.
bool type_peek_eq(const Parser& p) { return p.peek_punct("=") && !p.peek_punct("==") && !p.peek_punct("=>"); }

Status type_skip_attributes(Parser& p) {
  auto attrs = parse_outer_attributes(p);
  if (!attrs) return attrs.take_error();
  return success();
}

bool type_peek_path_start(const Parser& p) {
  if (p.peek_punct("::")) return true;
  const Token* t = p.peek_token();
  return t && is_path_word(*t);
}

Status type_generic_args(Parser& p);

// `(A, B) -> C` after a segment: the sugar of the `Fn` traits (also `(..)` of return type
// notation).
Status type_paren_args(Parser& p) {
  auto group = p.parse_group(Delim::Paren);
  if (!group) return group.take_error();
  Parser& c = group->content;
  if (c.peek_punct("..")) {
    VELTO_TRY(c.parse_punct(".."));
  } else {
    for (Separated list(c); list.next() && !c.at_end();) {
      VELTO_TRY(type_parse(c, true));
    }
  }
  p.finish(c);
  if (p.peek_punct("->")) {
    VELTO_TRY(p.parse_punct("->"));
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
  if (t && is_path_word(*t)) return p.parse_ident_any();
  return p.parse_ident();
}

// `::segment` repeated, after a first segment (or after the `>` of a qualified self type).
Status type_path_rest(Parser& p, TypePathStyle style, Path& path) {
  for (Progress step(p); step.next() && p.peek_punct("::");) {
    VELTO_TRY(p.parse_punct("::"));
    const Token* t = p.peek_token();
    if (!t || !is_path_word(*t)) return p.error_expected(msg::kPathSegment);
    auto word = p.parse_ident_any();
    if (!word) return word.take_error();
    path.add(*word);
    VELTO_TRY(type_segment_args(p, style, path.last));
  }
  return success();
}

Result<Path> type_path(Parser& p, TypePathStyle style) {
  Path path = begin_path(p);
  auto word = type_path_word(p);
  if (!word) return word.take_error();
  path.add(*word);
  VELTO_TRY(type_segment_args(p, style, path.last));
  VELTO_TRY(type_path_rest(p, style, path));
  path.range.end = p.cursor();
  return path;
}

// A const generic argument written without a path: a literal, `-literal`, `true`, `false` or a
// block.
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
  if (p.peek_punct("-")) VELTO_TRY(p.parse_punct("-"));
  VELTO_TRY(p.parse_literal());
  return success();
}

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

// Zero or more bounds separated by `+`, a trailing `+` included.
Result<Range> type_bounds(Parser& p) {
  Range r{p.cursor(), p.cursor()};
  for (Progress step(p); step.next() && type_can_begin_bound(p);) {
    VELTO_TRY(type_bound(p));
    r.end = p.cursor();
    if (!p.peek_punct("+")) break;
    VELTO_TRY(p.parse_punct("+"));
    r.end = p.cursor();
  }
  return r;
}

// Lifetimes separated by `+`, a trailing `+` included (the bounds of a lifetime).
Range type_lifetime_bounds(Parser& p) {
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

// `for<'a, ...>`.
Status type_binder(Parser& p) {
  VELTO_TRY(p.parse_keyword("for"));
  if (!p.peek_punct("<")) return p.error_expected_punct("<");
  VELTO_TRY(parse_generics(p));
  return success();
}

// `use<'a, T>`: the parameters an `impl Trait` captures.
Status type_precise_capture(Parser& p) {
  VELTO_TRY(p.parse_keyword("use"));
  VELTO_TRY(p.parse_punct("<"));
  for (Separated list(p); list.next() && !p.peek_punct(">");) {
    if (p.peek_lifetime()) {
      VELTO_TRY(p.parse_lifetime());
    } else {
      VELTO_TRY(p.parse_ident_any());
    }
  }
  VELTO_TRY(p.parse_punct(">"));
  return success();
}

Status type_bound(Parser& p) {
  Parser::Nest nest(p);
  if (nest.too_deep()) return nest.error();
  if (p.peek_lifetime()) {
    VELTO_TRY(p.parse_lifetime());
    return success();
  }
  if (peek_filled_group(p)) {
    VELTO_TRY(p.parse_tree());
    return success();
  }
  if (p.peek_group(Delim::Paren)) {
    auto group = p.parse_group(Delim::Paren);
    if (!group) return group.take_error();
    VELTO_TRY(type_bound(group->content));
    p.finish(group->content);
    return success();
  }
  if (p.peek_keyword("use")) return type_precise_capture(p);
  // Binder and modifiers, in whichever order they were written.
  for (Progress step(p); step.next();) {
    if (p.peek_keyword("for")) {
      VELTO_TRY(type_binder(p));
    } else if (p.peek_punct("?")) {
      VELTO_TRY(p.parse_punct("?"));
    } else if (p.peek_punct("~")) {
      VELTO_TRY(p.parse_punct("~"));
      VELTO_TRY(p.parse_keyword("const"));
    } else if (p.peek_keyword("const")) {
      VELTO_TRY(p.parse_keyword("const"));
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

Type type_done(Type ty, const Parser& p, TypeKind kind) {
  ty.kind = kind;
  ty.range.end = p.cursor();
  return ty;
}

// What may follow a path in type position: a macro call, or `+` bounds of a trait object.
Result<Type> type_after_path(Parser& p, Type ty, const Path& path, bool allow_plus) {
  if (!path.last.has_arguments) {
    auto call = parse_macro_call(p);
    if (!call) return call.take_error();
    if (*call) {
      auto tail = type_plus_tail(p, allow_plus);
      if (!tail) return tail.take_error();
      return type_done(ty, p, TypeKind::Other);
    }
  }
  auto tail = type_plus_tail(p, allow_plus);
  if (!tail) return tail.take_error();
  if (*tail) return type_done(ty, p, TypeKind::Other);
  ty.last_ident = path.last.ident;
  return type_done(ty, p, TypeKind::Path);
}

// `(`: the unit type, a tuple, or a parenthesized type.
Result<Type> type_tuple(Parser& p, Type ty, bool allow_plus) {
  auto group = p.parse_group(Delim::Paren);
  if (!group) return group.take_error();
  Parser& c = group->content;
  if (c.at_end()) {
    p.finish(c);
    ty.tuple_elems = 0;
    return type_done(ty, p, TypeKind::Tuple);
  }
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
  p.finish(c);
  if (!tuple) {
    // `(Trait) + Send`: a parenthesized bound starting a trait object
    auto tail = type_plus_tail(p, allow_plus);
    if (!tail) return tail.take_error();
    return type_done(ty, p, TypeKind::Other);
  }
  ty.tuple_elems = count;
  return type_done(ty, p, TypeKind::Tuple);
}

// `[T]` or `[T; N]`.
Result<Type> type_slice(Parser& p, Type ty) {
  auto group = p.parse_group(Delim::Bracket);
  if (!group) return group.take_error();
  Parser& c = group->content;
  VELTO_TRY(type_parse(c, true));
  if (c.peek_punct(";")) {
    VELTO_TRY(c.parse_punct(";"));
    VELTO_TRY(parse_expr(c));
  }
  p.finish(c);
  return type_done(ty, p, TypeKind::Other);
}

// `[for<...>] [unsafe] [extern ["abi"]] fn(params) [-> T]`, the binder already read.
Result<Type> type_fn_pointer(Parser& p, Type ty) {
  if (p.peek_keyword("unsafe")) VELTO_TRY(p.parse_keyword("unsafe"));
  if (p.peek_keyword("extern")) {
    VELTO_TRY(p.parse_keyword("extern"));
    if (p.peek_literal()) VELTO_TRY(p.parse_literal());
  }
  VELTO_TRY(p.parse_keyword("fn"));
  auto group = p.parse_group(Delim::Paren);
  if (!group) return group.take_error();
  Parser& c = group->content;
  for (Separated list(c); list.next() && !c.at_end();) {
    VELTO_TRY(type_skip_attributes(c));
    // An optional name: `name:` or `_:` (`mut name:` too, which a later check refuses).
    Parser fork = c;
    if (fork.peek_keyword("mut")) (void)fork.parse_ident_any();
    const Token* t = fork.peek_token();
    if (t && (is_name_word(*t) || t->is_ident("_"))) {
      (void)fork.parse_ident_any();
      if (type_peek_colon(fork)) {
        (void)fork.parse_punct(":");
        c.advance_to(fork);
      }
    }
    if (c.peek_punct("...")) {
      VELTO_TRY(c.parse_punct("..."));
    } else {
      VELTO_TRY(type_parse(c, true));
    }
  }
  p.finish(c);
  if (p.peek_punct("->")) {
    VELTO_TRY(p.parse_punct("->"));
    VELTO_TRY(type_parse(p, false));
  }
  return type_done(ty, p, TypeKind::Other);
}

// `impl Bounds` and `dyn Bounds`, the keyword already read.
Result<Type> type_trait_object(Parser& p, Type ty, bool allow_plus) {
  if (!type_can_begin_bound(p)) return p.error_expected(msg::kTraitBound);
  VELTO_TRY(type_bound(p));
  auto tail = type_plus_tail(p, allow_plus);
  if (!tail) return tail.take_error();
  return type_done(ty, p, TypeKind::Other);
}

// `<T as Trait>::X` or `<T>::X`.
Result<Type> type_qualified(Parser& p, Type ty, bool allow_plus) {
  VELTO_TRY(p.parse_punct("<"));
  VELTO_TRY(type_parse(p, true));
  if (p.peek_keyword("as")) {
    VELTO_TRY(p.parse_keyword("as"));
    VELTO_TRY(type_path(p, TypePathStyle::Type));
  }
  VELTO_TRY(p.parse_punct(">"));
  if (!p.peek_punct("::")) return p.error_expected_punct("::");
  Path path;
  VELTO_TRY(type_path_rest(p, TypePathStyle::Type, path));
  return type_after_path(p, ty, path, allow_plus);
}

Result<Type> type_path_type(Parser& p, Type ty, bool allow_plus) {
  auto path = type_path(p, TypePathStyle::Type);
  if (!path) return path.take_error();
  return type_after_path(p, ty, *path, allow_plus);
}

Result<Type> type_parse(Parser& p, bool allow_plus) {
  Parser::Nest nest(p);
  if (nest.too_deep()) return nest.error();
  Type ty;
  ty.range.begin = p.cursor();

  if (peek_filled_group(p)) {
    // A type handed over by a macro (`$t:ty`) is a type of its own. Only a group followed by
    // what continues a path is looked into instead, as the compiler reads such tokens.
    Parser after = p;
    (void)after.parse_tree();
    bool continues = after.peek_punct("::") || after.peek_punct("<") || after.peek_punct("!") ||
                     (after.peek_group(Delim::Paren) && !peek_filled_group(after));
    if (!continues) {
      p.advance_to(after);
      auto tail = type_plus_tail(p, allow_plus);
      if (!tail) return tail.take_error();
      return type_done(ty, p, TypeKind::Other);
    }
  }

  const Token* t = p.peek_token();
  if (!t) return p.error_expected(msg::kType);
  if (t->is_open(Delim::Paren)) return type_tuple(p, ty, allow_plus);
  if (t->is_open(Delim::Bracket)) return type_slice(p, ty);
  if (t->is_punct('!')) {
    VELTO_TRY(p.parse_punct("!"));
    return type_done(ty, p, TypeKind::Other);
  }
  if (t->is_punct('&')) {
    VELTO_TRY(p.parse_punct("&"));
    if (p.peek_lifetime()) VELTO_TRY(p.parse_lifetime());
    if (p.peek_keyword("mut")) VELTO_TRY(p.parse_keyword("mut"));
    VELTO_TRY(type_parse(p, false));
    return type_done(ty, p, TypeKind::Other);
  }
  if (t->is_punct('*')) {
    VELTO_TRY(p.parse_punct("*"));
    Lookahead la(p);
    if (la.peek_keyword("const")) {
      VELTO_TRY(p.parse_keyword("const"));
    } else if (la.peek_keyword("mut")) {
      VELTO_TRY(p.parse_keyword("mut"));
    } else {
      return la.error();
    }
    VELTO_TRY(type_parse(p, false));
    return type_done(ty, p, TypeKind::Other);
  }
  if (t->is_punct('<')) return type_qualified(p, ty, allow_plus);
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
    auto tail = type_plus_tail(p, allow_plus || lifetime_plus);
    if (!tail) return tail.take_error();
    return type_done(ty, p, TypeKind::Other);
  }
  if (t->kind == Kind::Ident) {
    if (t->is_ident("_")) {
      VELTO_TRY(p.parse_ident_any());
      return type_done(ty, p, TypeKind::Other);
    }
    if (t->is_ident("impl")) {
      VELTO_TRY(p.parse_keyword("impl"));
      return type_trait_object(p, ty, allow_plus);
    }
    if (t->is_ident("dyn")) {
      // In the 2015 edition `dyn` may name a type; it starts a trait object only when a bound
      // follows.
      Parser fork = p;
      (void)fork.parse_ident_any();
      if (type_can_begin_bound(fork) && !fork.peek_punct("<")) {
        p.advance_to(fork);
        return type_trait_object(p, ty, allow_plus);
      }
      return type_path_type(p, ty, allow_plus);
    }
    if (t->is_ident("fn") || t->is_ident("unsafe") || t->is_ident("extern")) return type_fn_pointer(p, ty);
    if (t->is_ident("for")) {
      VELTO_TRY(type_binder(p));
      if (p.peek_keyword("fn") || p.peek_keyword("unsafe") || p.peek_keyword("extern")) return type_fn_pointer(p, ty);
      // `for<'a> Trait<'a>`: a trait object with a higher-ranked bound
      if (!type_peek_path_start(p)) return p.error_expected(msg::kTraitBound);
      VELTO_TRY(type_path(p, TypePathStyle::Type));
      auto tail = type_plus_tail(p, allow_plus);
      if (!tail) return tail.take_error();
      return type_done(ty, p, TypeKind::Other);
    }
  }
  if (type_peek_path_start(p)) return type_path_type(p, ty, allow_plus);
  return p.error_expected(msg::kType);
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
  if (t && is_name_word(*t) && !t->is_ident("dyn")) {
    // `Name<..> = T` or `Name<..>: Bounds` binds an associated item; anything else is a type
    // whose first segment is already read.
    Type ty;
    ty.range.begin = p.cursor();
    Path path;
    path.range.begin = p.cursor();
    auto word = p.parse_ident_any();
    if (!word) return word.take_error();
    path.add(*word);
    VELTO_TRY(type_segment_args(p, TypePathStyle::Type, path.last));
    if (type_peek_eq(p)) {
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
    VELTO_TRY(type_after_path(p, ty, path, true));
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

Result<GenericParam> type_generic_param(Parser& p) {
  GenericParam gp;
  gp.range.begin = p.cursor();
  VELTO_TRY(type_skip_attributes(p));
  Lookahead la(p);
  if (la.peek_lifetime()) {
    gp.kind = ParamKind::Lifetime;
    gp.name.begin = p.cursor();
    VELTO_TRY(p.parse_lifetime());
    gp.name.end = p.cursor();
    gp.head = Range{gp.range.begin, p.cursor()};
    if (type_peek_colon(p)) {
      auto colon = p.parse_punct(":");
      if (!colon) return colon.take_error();
      gp.colon = *colon;
      gp.bounds = type_lifetime_bounds(p);
    }
  } else if (la.peek_keyword("const")) {
    gp.kind = ParamKind::Const;
    VELTO_TRY(p.parse_keyword("const"));
    gp.name.begin = p.cursor();
    VELTO_TRY(parse_name(p));
    gp.name.end = p.cursor();
    VELTO_TRY(p.parse_punct(":"));
    VELTO_TRY(type_parse(p, true));
    gp.head = Range{gp.range.begin, p.cursor()};
    if (type_peek_eq(p)) {
      auto eq = p.parse_punct("=");
      if (!eq) return eq.take_error();
      gp.eq = *eq;
      gp.default_value.begin = p.cursor();
      VELTO_TRY(type_const_default(p));
      gp.default_value.end = p.cursor();
    }
  } else if (const Token* t = p.peek_token(); (t && is_name_word(*t)) || la.peek_ident()) {
    gp.kind = ParamKind::Type;
    gp.name.begin = p.cursor();
    VELTO_TRY(parse_name(p));
    gp.name.end = p.cursor();
    gp.head = Range{gp.range.begin, p.cursor()};
    if (type_peek_colon(p)) {
      auto colon = p.parse_punct(":");
      if (!colon) return colon.take_error();
      gp.colon = *colon;
      auto bounds = type_bounds(p);
      if (!bounds) return bounds.take_error();
      gp.bounds = *bounds;
    }
    if (type_peek_eq(p)) {
      auto eq = p.parse_punct("=");
      if (!eq) return eq.take_error();
      gp.eq = *eq;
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

bool type_can_begin_type(const Parser& p) {
  if (peek_filled_group(p) || p.peek_group(Delim::Paren) || p.peek_group(Delim::Bracket) || p.peek_punct("!") ||
      p.peek_punct("*") || p.peek_punct("&") || p.peek_punct("<") || p.peek_punct("?") || type_peek_path_start(p))
    return true;
  const Token* t = p.peek_token();
  return t && (t->is_ident("_") || t->is_ident("impl") || t->is_ident("fn") || t->is_ident("unsafe") ||
               t->is_ident("extern") || t->is_ident("for"));
}

// `'a: 'b + 'c`, or `[for<...>] Type: Bounds`.
Status type_where_predicate(Parser& p) {
  if (p.peek_punct("#")) VELTO_TRY(type_skip_attributes(p)); // `#[cfg]` on predicates (not yet stable)
  if (p.peek_lifetime()) {
    VELTO_TRY(p.parse_lifetime());
    VELTO_TRY(p.parse_punct(":"));
    (void)type_lifetime_bounds(p);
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

Result<Path> parse_mod_path(Parser& p) { return type_path(p, TypePathStyle::Mod); }
Result<Path> parse_type_path(Parser& p) { return type_path(p, TypePathStyle::Type); }
Result<Path> parse_expr_path(Parser& p) { return type_path(p, TypePathStyle::Expr); }

Result<Type> parse_type(Parser& p) { return type_parse(p, true); }
Result<Type> parse_type_no_plus(Parser& p) { return type_parse(p, false); }

Result<Generics> parse_generics(Parser& p) {
  Generics g;
  if (!p.peek_punct("<")) return g;
  auto lt = p.parse_punct("<");
  if (!lt) return lt.take_error();
  g.lt = *lt;
  // Each parameter keeps the comma written after it.
  Separated list(p);
  while (list.next() && !p.peek_punct(">") && !p.at_end()) {
    if (list.comma()) g.params.back().comma = list.comma();
    auto param = type_generic_param(p);
    if (!param) return param.take_error();
    if (!g.params.push(param.take())) return p.out_of_memory();
  }
  if (list.comma()) g.params.back().comma = list.comma();
  auto gt = p.parse_punct(">");
  if (!gt) return gt.take_error();
  g.gt = *gt;
  return g;
}

Result<WhereClause> parse_where_clause(Parser& p) {
  WhereClause w;
  if (!p.peek_keyword("where")) return w;
  auto kw = p.parse_keyword("where");
  if (!kw) return kw.take_error();
  w.where_kw = *kw;
  w.predicates = Range{p.cursor(), p.cursor()};
  // The predicates' range takes in a trailing comma.
  Separated list(p);
  while (list.next() && (p.peek_lifetime() || p.peek_keyword("for") || p.peek_punct("#") || type_can_begin_type(p))) {
    VELTO_TRY(type_where_predicate(p));
    w.predicates.end = p.cursor();
  }
  if (list.comma()) w.predicates.end = p.cursor();
  return w;
}

} // namespace velto
