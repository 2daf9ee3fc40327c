// Attributes, visibilities and derive inputs (structs, enums and unions).
#include "diag/messages.h"
#include "syntax/grammar.h"

namespace velto {
namespace {

// The path of an attribute: any identifier may be a segment, keywords included
// (`#[unsafe(no_mangle)]`), since attribute names live in a namespace of their own.
Result<Path> item_attr_path(Parser& p) {
  Path path = begin_path(p);
  for (Progress step(p); step.next();) {
    VELTO_TRY_LET(word, p.parse_ident_any());
    path.add(word);
    if (!p.eat_punct("::")) break;
    if (!p.peek_ident_any()) return p.error_expected(msg::kPathSegment);
  }
  path.range.end = p.cursor();
  return path;
}

// `#[...]` or `#![...]`, with the `#` next.
Result<Attribute> item_attribute(Parser& p, AttrStyle style) {
  Attribute attr;
  attr.style = style;
  attr.range.begin = p.cursor();
  VELTO_TRY(p.parse_punct("#"));
  if (style == AttrStyle::Inner) VELTO_TRY(p.parse_punct("!"));
  VELTO_TRY_LET(group, p.parse_group(Delim::Bracket));
  Parser& c = group.content;
  VELTO_TRY_ASSIGN(attr.path, item_attr_path(c));
  const Token* next = c.peek_token();
  if (next && next->kind() == Kind::Open) {
    // the arguments stay tokens: each attribute reads its own
    VELTO_TRY_ASSIGN(attr.list, c.skip_group(next->delim()));
    attr.args = AttrArgs::List;
  } else if (c.peek_eq()) {
    VELTO_TRY_ASSIGN(attr.eq, c.parse_punct("="));
    attr.args = AttrArgs::NameValue;
    VELTO_TRY_ASSIGN(attr.value, parse_expr(c));
  }
  attr.range.end = p.cursor();
  return attr;
}

// A finished list, handed to the item's arena.
template <class T>
Result<Slice<T>> item_keep(Parser& p, Arena& arena, Vec<T>& list) {
  Slice<T> kept;
  if (!arena.keep(list, &kept)) return p.out_of_memory();
  return kept;
}

// Outer attributes where an inner one is refused (fields, variants, the item itself).
Result<Slice<Attribute>> item_attrs(Parser& p, Arena& arena) {
  if (peek_inner_attribute(p)) return p.error_here(msg::kInnerAttribute);
  VELTO_TRY_LET(attrs, parse_outer_attributes(p));
  return item_keep(p, arena, attrs);
}

Result<Field> item_field(Parser& p, bool named, Arena& arena) {
  Field field;
  field.range.begin = p.cursor();
  VELTO_TRY_ASSIGN(field.attrs, item_attrs(p, arena));
  VELTO_TRY_ASSIGN(field.vis, parse_visibility(p));
  // The marker of an unsafe field (not yet stable) exists only before a field's name; in a tuple
  // field `unsafe` starts the type (`unsafe fn()`).
  if (named && p.peek_keyword("unsafe")) {
    VELTO_TRY_ASSIGN(field.unsafe_marker, p.parse_keyword("unsafe"));
  }
  if (named) {
    VELTO_TRY_ASSIGN(field.name, parse_name(p));
    VELTO_TRY(p.parse_punct(":"));
  }
  VELTO_TRY_ASSIGN(field.ty, parse_type(p));
  if (named && p.peek_eq()) {
    // a default field value
    p.bump();
    VELTO_TRY(parse_expr(p));
  }
  field.range.end = p.cursor();
  return field;
}

// The fields inside `{ }` or `( )`, with the group next; leftovers go to the complete-parse rule.
Result<Slice<Field>> item_fields(Parser& p, Delim delim, Arena& arena) {
  VELTO_TRY_LET(group, p.parse_group(delim));
  Parser& c = group.content;
  Vec<Field> fields;
  for (Separated list(c); list.next() && !c.at_end();) {
    VELTO_TRY_LET(field, item_field(c, delim == Delim::Brace, arena));
    if (!fields.push(field)) return c.out_of_memory();
  }
  return item_keep(p, arena, fields);
}

Result<Variant> item_variant(Parser& p, Arena& arena) {
  Variant v;
  v.range.begin = p.cursor();
  VELTO_TRY_ASSIGN(v.attrs, item_attrs(p, arena));
  // Refused later by the compiler, but a macro's empty `$vis` may stand here.
  VELTO_TRY(parse_visibility(p));
  VELTO_TRY_ASSIGN(v.name, parse_name(p));
  if (p.peek_group(Delim::Brace) || p.peek_group(Delim::Paren)) {
    bool named = p.peek_group(Delim::Brace);
    VELTO_TRY_ASSIGN(v.fields, item_fields(p, named ? Delim::Brace : Delim::Paren, arena));
    v.fields_kind = named ? FieldsKind::Named : FieldsKind::Unnamed;
  }
  if (p.peek_eq()) {
    p.bump();
    VELTO_TRY_ASSIGN(v.discriminant, parse_expr(p));
  }
  v.range.end = p.cursor();
  return v;
}

Status item_variants(Parser& p, DeriveInput& input) {
  VELTO_TRY_LET(group, p.parse_group(Delim::Brace));
  Parser& c = group.content;
  Vec<Variant> variants;
  for (Separated list(c); list.next() && !c.at_end();) {
    VELTO_TRY_LET(variant, item_variant(c, input.arena));
    if (!variants.push(variant)) return c.out_of_memory();
  }
  VELTO_TRY_ASSIGN(input.variants, item_keep(p, input.arena, variants));
  return success();
}

Status item_where(Parser& p, DeriveInput& input) {
  VELTO_TRY_ASSIGN(input.generics.where, parse_where_clause(p));
  return success();
}

// After the name and generics of a struct: `{ named }`, `( unnamed ) where ... ;`,
// `where ... { named }`, `where ... ;` or `;`.
Status item_struct_body(Parser& p, DeriveInput& input) {
  VELTO_TRY(item_where(p, input));
  Lookahead la(p);
  if (!input.generics.where.where_kw) la.add(msg::kWhere);
  if (la.peek_group(Delim::Brace)) {
    VELTO_TRY_ASSIGN(input.fields, item_fields(p, Delim::Brace, input.arena));
    input.body = BodyKind::Named;
    return success();
  }
  if (!input.generics.where.where_kw && la.peek_group(Delim::Paren)) {
    VELTO_TRY_ASSIGN(input.fields, item_fields(p, Delim::Paren, input.arena));
    input.body = BodyKind::Unnamed;
    VELTO_TRY(item_where(p, input));
    VELTO_TRY(p.parse_punct(";"));
    return success();
  }
  if (la.peek_punct(";")) {
    p.bump();
    input.body = BodyKind::Unit;
    return success();
  }
  return la.error();
}

} // namespace

bool peek_inner_attribute(const Parser& p) {
  if (!p.peek_punct("#")) return false;
  const Token* bang = p.peek_token2();
  return bang && bang->is_punct('!');
}

Result<Vec<Attribute>> parse_outer_attributes(Parser& p) {
  Vec<Attribute> attrs;
  for (Progress step(p); step.next() && p.peek_punct("#") && !peek_inner_attribute(p);) {
    VELTO_TRY_LET(attr, item_attribute(p, AttrStyle::Outer));
    if (!attrs.push(move(attr))) return p.out_of_memory();
  }
  return attrs;
}

Result<Vec<Attribute>> parse_inner_attributes(Parser& p) {
  Vec<Attribute> attrs;
  for (Progress step(p); step.next() && peek_inner_attribute(p);) {
    VELTO_TRY_LET(attr, item_attribute(p, AttrStyle::Inner));
    if (!attrs.push(move(attr))) return p.out_of_memory();
  }
  return attrs;
}

Result<Visibility> parse_visibility(Parser& p) {
  Visibility vis;
  // A macro's `$vis` that matched nothing arrives as an empty group without delimiters.
  for (Progress step(p); step.next() && p.peek_group(Delim::None) && !peek_filled_group(p);) VELTO_TRY(p.parse_tree());
  vis.range = Range{p.cursor(), p.cursor()};
  if (!p.peek_keyword("pub")) return vis;
  p.bump();
  vis.kind = VisKind::Public;
  if (p.peek_group(Delim::Paren)) {
    // A restriction only when the group holds exactly `crate`, `self` or `super`, or starts with
    // `in`: `pub (u8, u16)` in a tuple struct is `pub` and a tuple type.
    Parser fork = p;
    VELTO_TRY_LET(group, fork.parse_group(Delim::Paren));
    Parser& c = group.content;
    if (c.eat_keyword("in")) {
      VELTO_TRY(parse_mod_path(c));
      p.advance_to(fork);
      vis.kind = VisKind::Restricted;
    } else {
      c.keep_whole(); // a look ahead: only `pub(in path)` records what it leaves
      if (c.peek_keyword("crate") || c.peek_keyword("self") || c.peek_keyword("super")) {
        Parser word = c;
        (void)word.parse_ident_any();
        if (word.at_end()) {
          p.advance_to(fork);
          vis.kind = VisKind::Restricted;
        }
      }
    }
  }
  vis.range.end = p.cursor();
  return vis;
}

Checked require_path_only(const Attribute& attr) {
  switch (attr.args) {
    case AttrArgs::PathOnly: return success();
    case AttrArgs::List: return Error::at(attr.list->span_open, msg::kAttributeArguments);
    case AttrArgs::NameValue: return Error::at(attr.eq->span, msg::kAttributeArguments);
  }
  return success();
}

DeriveInput::DeriveInput(DeriveInput&& o) = default;
DeriveInput::~DeriveInput() = default;

Result<DeriveInput> parse_derive_input(Parser& p) {
  DeriveInput input;
  input.tokens = p.tokens();
  VELTO_TRY_ASSIGN(input.attrs, item_attrs(p, input.arena));
  VELTO_TRY_ASSIGN(input.vis, parse_visibility(p));

  Lookahead la(p);
  BodyKind kind;
  if (la.peek_keyword("struct")) {
    kind = BodyKind::Unit;
  } else if (la.peek_keyword("enum")) {
    kind = BodyKind::Enum;
  } else if (la.peek_keyword("union")) { // a contextual keyword: an identifier elsewhere
    kind = BodyKind::Union;
  } else {
    return la.error();
  }
  VELTO_TRY_ASSIGN(input.keyword, p.parse_ident_any());
  VELTO_TRY_ASSIGN(input.ident, parse_name(p));
  VELTO_TRY_ASSIGN(input.generics, parse_generics(p));

  if (kind == BodyKind::Unit) {
    VELTO_TRY(item_struct_body(p, input));
    return input;
  }
  VELTO_TRY(item_where(p, input));
  input.body = kind;
  if (kind == BodyKind::Enum) {
    VELTO_TRY(item_variants(p, input));
  } else {
    VELTO_TRY_ASSIGN(input.fields, item_fields(p, Delim::Brace, input.arena));
  }
  return input;
}

} // namespace velto
