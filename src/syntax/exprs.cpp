// Expressions as they appear in items: array lengths, const arguments and defaults, attribute
// values and enum discriminants.
//
// Only the extent of an expression is kept, so operator precedence does not matter: a chain of
// operands and binary operators is read in one loop, which keeps `1 + 1 + ...` off the stack.
// Recursion happens only through groups, closures and the heads of `if`/`match`/loops, each of
// which goes through expr_chain and its depth guard. Blocks are kept whole: their statements are
// never needed.
#include "diag/messages.h"
#include "syntax/grammar.h"

namespace velto {
namespace {

Status expr_chain(Parser& p, bool no_struct);

// Binary operators, longest first so that `<<=` is not read as `<`.
constexpr Str kExprBinary[] = {"<<=", ">>=", "&&", "||", "==", "!=", "<=", ">=", "<<", ">>",
                               "+=",  "-=",  "*=", "/=", "%=", "^=", "&=", "|=", "+",  "-",
                               "*",   "/",   "%",  "^",  "&",  "|",  "<",  ">",  "="};

// The binary operator at the cursor, or an empty view. `=>` and `->` are no operators.
Str expr_peek_binary(const Parser& p) {
  // Most operands end at a comma, a group's end or a non-operator: rule those out at once.
  const Token* t = p.peek_token();
  if (!t || t->kind() != Kind::Punct || t->is_punct(',') || t->is_punct(';')) return {};
  if (p.peek_punct("=>") || p.peek_punct("->") || p.peek_punct("..")) return {};
  for (Str op : kExprBinary)
    if (op[0] == static_cast<char>(t->ch) && p.peek_punct(op)) return op;
  return {};
}

bool expr_is_start_keyword(const Parser& p, const Token& t) {
  static constexpr Str kWords[] = {"true",  "false", "if",     "match", "loop",     "while", "for", "unsafe", "const",
                                   "async", "move",  "return", "break", "continue", "yield", "let", "static", "box"};
  for (Str w : kWords)
    if (p.text(t) == w) return true;
  return false;
}

constexpr Str kExprNotOperand[] = {"!=", "-=", "->", "*=", "&=", "|=", "<=", "<<="};

bool expr_can_begin(const Parser& p, bool no_struct) {
  if (peek_filled_group(p)) return true;
  const Token* t = p.peek_token();
  if (!t) return false;
  switch (t->kind()) {
    case Kind::Literal: return true;
    case Kind::Ident: return is_path_word(p, *t) || expr_is_start_keyword(p, *t);
    case Kind::Open: return t->delim() != Delim::Brace || !no_struct;
    case Kind::Punct:
      // `!=`, `-=`, `<=` and the like are operators, though their first character may begin an
      // operand (`a.. != b`)
      for (Str op : kExprNotOperand)
        if (p.peek_punct(op)) return false;
      return p.peek_punct("::") || p.peek_lifetime() || t->is_punct('<') || t->is_punct('-') || t->is_punct('!') ||
             t->is_punct('*') || t->is_punct('&') || t->is_punct('|') || t->is_punct('#') || p.peek_punct("..");
    default: return false;
  }
}

// `(a, b)`, `[a, b]` and call arguments: comma-separated expressions, a trailing comma allowed.
Status expr_list(Parser& c) {
  for (Separated list(c); list.next() && !c.at_end();) {
    VELTO_TRY(expr_chain(c, false));
  }
  return success();
}

Status expr_parens(Parser& p) {
  VELTO_TRY_LET(group, p.parse_group(Delim::Paren));
  VELTO_TRY(expr_list(group.content));
  return success();
}

// `[a, b]` or `[a; n]`.
Status expr_array(Parser& p) {
  VELTO_TRY_LET(group, p.parse_group(Delim::Bracket));
  Parser& c = group.content;
  if (!c.at_end()) {
    VELTO_TRY(expr_chain(c, false));
    if (c.eat_punct(";")) {
      VELTO_TRY(expr_chain(c, false));
    } else if (c.eat_punct(",")) {
      VELTO_TRY(expr_list(c));
    }
  }
  return success();
}

Status expr_block(Parser& p) {
  VELTO_TRY(p.skip_group(Delim::Brace));
  return success();
}

// The fields of a struct literal: `a: 1`, `a`, `0: x`, `..base`.
Status expr_struct_fields(Parser& p) {
  VELTO_TRY_LET(group, p.parse_group(Delim::Brace));
  Parser& c = group.content;
  for (Separated list(c); list.next() && !c.at_end();) {
    VELTO_TRY(parse_outer_attributes(c));
    if (c.eat_punct("..")) {
      if (!c.at_end()) VELTO_TRY(expr_chain(c, false));
      break;
    }
    if (!c.eat_literal()) VELTO_TRY(parse_name(c));
    if (c.peek_punct(":") && !c.peek_punct("::")) {
      VELTO_TRY(c.parse_punct(":"));
      VELTO_TRY(expr_chain(c, false));
    }
  }
  return success();
}

// A pattern, taken as tokens up to what ends it (`=` of `let`, `in` of `for`); patterns are never
// looked into.
Status expr_pattern_until(Parser& p, bool until_in) {
  bool after_joint = false;
  for (Progress step(p); step.next();) {
    const Token* t = p.peek_token();
    if (!t) return until_in ? p.error_expected(msg::kIn) : p.error_expected_punct("=");
    if (until_in && p.is_ident(*t, "in")) return success();
    if (!until_in && !after_joint && p.peek_lone_eq()) return success();
    after_joint = t->kind() == Kind::Punct && t->joint();
    VELTO_TRY(p.parse_tree());
  }
  return success(); // stalled: the parse fails where it stopped
}

// A condition of `if`/`while`: an expression without struct literals, where `let PAT =` may
// stand before any operand.
Status expr_condition(Parser& p) { return expr_chain(p, true); }

Status expr_if(Parser& p) {
  for (Progress step(p); step.next();) {
    VELTO_TRY(p.parse_keyword("if"));
    VELTO_TRY(expr_condition(p));
    VELTO_TRY(expr_block(p));
    if (!p.eat_keyword("else")) return success();
    if (!p.peek_keyword("if")) return expr_block(p);
  }
  return success(); // stalled: the parse fails where it stopped
}

// `|a, b: T| body`, `|| -> T { }`, with `move`/`async`/`static` already read.
Status expr_closure(Parser& p) {
  if (!p.eat_punct("||")) {
    VELTO_TRY(p.parse_punct("|"));
    for (Progress step(p); step.next() && !p.peek_punct("|");) {
      if (p.at_end()) return p.error_expected_punct("|");
      VELTO_TRY(p.parse_tree());
    }
    VELTO_TRY(p.parse_punct("|"));
  }
  if (p.eat_punct("->")) {
    VELTO_TRY(parse_type_no_plus(p));
    return expr_block(p);
  }
  return expr_chain(p, false);
}

// A path in expression position, then a macro call or a struct literal.
Status expr_path_tail(Parser& p, bool no_struct, bool has_arguments) {
  if (!has_arguments) {
    VELTO_TRY_LET(call, parse_macro_call(p));
    if (call) return success();
  }
  if (!no_struct && p.peek_group(Delim::Brace)) return expr_struct_fields(p);
  return success();
}

// `<T as Trait>::NAME`.
Status expr_qualified(Parser& p, bool no_struct) {
  VELTO_TRY(p.parse_punct("<"));
  VELTO_TRY(parse_type(p));
  if (p.eat_keyword("as")) {
    VELTO_TRY(parse_type_path(p));
  }
  VELTO_TRY(p.parse_punct(">"));
  if (!p.peek_punct("::")) return p.error_expected_punct("::");
  VELTO_TRY(parse_expr_path(p));
  return expr_path_tail(p, no_struct, true);
}

// The operand itself, after any prefix operators.
Status expr_atom(Parser& p, bool no_struct) {
  if (peek_filled_group(p)) {
    VELTO_TRY(p.parse_tree()); // an expression handed over by a macro
    return success();
  }
  if (p.eat_lifetime()) {
    // a label: `'a: loop { }`
    VELTO_TRY(p.parse_punct(":"));
    if (p.peek_keyword("loop") || p.peek_keyword("while") || p.peek_keyword("for")) return expr_atom(p, no_struct);
    return expr_block(p);
  }
  const Token* t = p.peek_token();
  if (!t) return p.error_expected(msg::kExpression);
  switch (t->kind()) {
    case Kind::Literal: p.bump(); return success();
    case Kind::Open:
      if (t->delim() == Delim::Paren) return expr_parens(p);
      if (t->delim() == Delim::Bracket) return expr_array(p);
      return expr_block(p);
    case Kind::Punct:
      if (t->is_punct('<')) return expr_qualified(p, no_struct);
      if (t->is_punct('|')) return expr_closure(p);
      break;
    case Kind::Ident: {
      if (p.is_ident(*t, "true") || p.is_ident(*t, "false")) {
        p.bump();
        return success();
      }
      if (p.is_ident(*t, "if")) return expr_if(p);
      if (p.is_ident(*t, "match")) {
        p.bump();
        VELTO_TRY(expr_chain(p, true));
        return expr_block(p);
      }
      if (p.is_ident(*t, "loop")) {
        p.bump();
        return expr_block(p);
      }
      if (p.is_ident(*t, "while")) {
        p.bump();
        VELTO_TRY(expr_condition(p));
        return expr_block(p);
      }
      if (p.is_ident(*t, "for")) {
        p.bump();
        VELTO_TRY(expr_pattern_until(p, true));
        VELTO_TRY(p.parse_keyword("in"));
        VELTO_TRY(expr_chain(p, true));
        return expr_block(p);
      }
      if (p.is_ident(*t, "unsafe") || p.is_ident(*t, "const")) {
        p.bump();
        return expr_block(p);
      }
      if (p.is_ident(*t, "async") || p.is_ident(*t, "move") || p.is_ident(*t, "static")) {
        // async blocks and closures: `async move { }`, `move |x| x`, `async || { }`
        Parser fork = p;
        for (Progress step(fork);
             step.next() && (fork.peek_keyword("async") || fork.peek_keyword("move") || fork.peek_keyword("static"));)
          (void)fork.parse_ident_any();
        if (fork.peek_group(Delim::Brace) && !p.is_ident(*t, "static")) {
          p.advance_to(fork);
          return expr_block(p);
        }
        if (fork.peek_punct("|")) {
          p.advance_to(fork);
          return expr_closure(p);
        }
        if (!is_path_word(p, *t)) return p.error_expected(msg::kExpression);
      }
      if (!is_path_word(p, *t)) break;
      VELTO_TRY_LET(path, parse_expr_path(p));
      return expr_path_tail(p, no_struct, path.last.has_arguments);
    }
    default: break;
  }
  if (p.peek_punct("::")) {
    VELTO_TRY_LET(path, parse_expr_path(p));
    return expr_path_tail(p, no_struct, path.last.has_arguments);
  }
  return p.error_expected(msg::kExpression);
}

// Field access, method calls, calls, indexing, `?` and `.await`, as many as follow.
Status expr_postfix(Parser& p) {
  for (Progress step(p); step.next();) {
    if (p.eat_punct("?")) {
      // `expr?`
    } else if (!p.peek_punct("..") && p.eat_punct(".")) {
      // a tuple index (`.0`, and `.0.1`, which arrives as one literal), `.await`, or a name
      if (!p.eat_literal() && !p.eat_keyword("await")) {
        const Token* t = p.peek_token();
        if (!t || !is_name_word(p, *t)) return p.error_expected(msg::kIdentifier);
        VELTO_TRY(parse_expr_path(p)); // the method's name with its turbofish
      }
    } else if (p.peek_group(Delim::Paren) && !peek_filled_group(p)) {
      VELTO_TRY(expr_parens(p));
    } else if (p.peek_group(Delim::Bracket) && !peek_filled_group(p)) {
      VELTO_TRY_LET(group, p.parse_group(Delim::Bracket));
      VELTO_TRY(expr_chain(group.content, false));
    } else {
      return success();
    }
  }
  return success(); // stalled: the parse fails where it stopped
}

// One operand: outer attributes, prefix operators, the atom and its postfix operators; a prefix
// such as `..` or `return` may also stand alone.
Status expr_operand(Parser& p, bool no_struct) {
  for (Progress step(p); step.next();) {
    // A macro's expression (`$e:expr` as `«-1»`) is the whole operand: its first token is no
    // prefix operator of ours to take the group with.
    if (peek_filled_group(p)) break;
    if (p.peek_punct("#") && !peek_inner_attribute(p)) {
      VELTO_TRY(parse_outer_attributes(p));
    } else if (p.peek_punct("-") || p.peek_punct("!") || p.peek_punct("*")) {
      VELTO_TRY(p.parse_tree());
    } else if (p.eat_punct("&")) {
      if (p.peek_keyword("raw")) {
        // `&raw const x` and `&raw mut x`; a `raw` alone is a variable
        Parser fork = p;
        (void)fork.parse_ident_any();
        if (fork.peek_keyword("const") || fork.peek_keyword("mut")) {
          (void)fork.parse_ident_any();
          p.advance_to(fork);
          continue;
        }
      }
      p.eat_keyword("mut");
    } else if (p.eat_punct("..")) {
      p.eat_punct("=");
      if (!expr_can_begin(p, no_struct)) return success();
    } else if (p.eat_keyword("let")) {
      VELTO_TRY(expr_pattern_until(p, false));
      VELTO_TRY(p.parse_punct("="));
    } else if (p.peek_keyword("return") || p.peek_keyword("break") || p.peek_keyword("continue") ||
               p.peek_keyword("yield") || p.peek_keyword("box")) {
      p.bump();
      p.eat_lifetime();
      if (!expr_can_begin(p, no_struct)) return expr_postfix(p); // alone: `return.m()` is a call
    } else {
      break;
    }
  }
  VELTO_TRY(expr_atom(p, no_struct));
  return expr_postfix(p);
}

Status expr_chain(Parser& p, bool no_struct) {
  Parser::Nest nest(p);
  if (nest.too_deep()) return nest.error();
  bool need_operand = true;
  for (Progress step(p); step.next();) {
    if (need_operand) VELTO_TRY(expr_operand(p, no_struct));
    for (Progress cast(p); cast.next() && p.eat_keyword("as");) VELTO_TRY(parse_type_no_plus(p));
    if (p.eat_punct("..")) {
      // a range: the end is optional
      p.eat_punct("=");
      need_operand = expr_can_begin(p, no_struct);
      continue;
    }
    Str op = expr_peek_binary(p);
    if (op.empty()) return success();
    p.eat_punct(op);
    need_operand = true;
  }
  return success(); // stalled: the parse fails where it stopped
}

} // namespace

Result<Range> parse_expr(Parser& p) {
  Range r{p.cursor(), p.cursor()};
  VELTO_TRY(expr_chain(p, false));
  r.end = p.cursor();
  return r;
}

} // namespace velto
