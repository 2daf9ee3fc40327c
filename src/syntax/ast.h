// Syntax nodes of the syntax-tree service. Every node keeps the run of tokens it was parsed from,
// so printing a node gives back exactly its input tokens with their spans.
#ifndef VELTO_SYNTAX_AST_H
#define VELTO_SYNTAX_AST_H

#include "base/str.h"
#include "base/vec.h"
#include "token/token.h"

namespace velto {

struct PathSegment {
  const Token* ident = nullptr;
  bool has_arguments = false; // `<...>`, `::<...>` or `(...) -> R`
};

// Only what the checks read is kept of the segments: how many, and the last one.
struct Path {
  Range range;
  const Token* leading_colon = nullptr; // first `:` of a leading `::`
  uint32_t segments = 0;
  PathSegment last;

  void add(const Token* ident) {
    last = PathSegment{ident, false};
    ++segments;
  }
  // No leading `::`, one segment without arguments, whose text in `in` is `word` (`r#` counts as
  // text).
  bool is_ident(const TokenView& in, Str word) const; // paths.cpp
};

enum class AttrStyle { Outer, Inner };
enum class AttrArgs { PathOnly, List, NameValue };

struct Attribute {
  Range range; // `#` through the bracket group
  AttrStyle style = AttrStyle::Outer;
  Path path;
  AttrArgs args = AttrArgs::PathOnly;
  const Token* list = nullptr; // List: the Open entry of the delimited arguments
  const Token* eq = nullptr;   // NameValue: the `=`
  Range value;                 // NameValue: the expression
};

enum class VisKind { Inherited, Public, Restricted };

struct Visibility {
  Range range; // empty when inherited
  VisKind kind = VisKind::Inherited;
};

enum class TypeKind { Path, Tuple, Other };

struct Type {
  Range range;
  TypeKind kind = TypeKind::Other;
  const Token* last_ident = nullptr; // Path: the identifier of the last segment
  uint32_t tuple_elems = 0;          // Tuple: number of elements (0 for `()`)
};

enum class ParamKind { Lifetime, Type, Const };

struct GenericParam {
  ParamKind kind = ParamKind::Type;
  Range range;                  // the whole parameter, default included, comma excluded
  Range head;                   // lifetime, type: attributes and name; const: attributes through the type
  Range name;                   // the lifetime (`'` and identifier) or the identifier
  const Token* colon = nullptr; // lifetime, type: the `:` before the bounds
  Range bounds;                 // may be empty even when there is a colon
  const Token* eq = nullptr;
  Range default_value;
  const Token* comma = nullptr; // the comma written after the parameter
};

struct WhereClause {
  const Token* where_kw = nullptr; // absent: no where clause
  Range predicates;                // everything after `where`, commas included
};

struct Generics {
  const Token* lt = nullptr; // absent: no parameter list written
  const Token* gt = nullptr;
  Vec<GenericParam> params;
  WhereClause where;
};

struct Field {
  Range range;
  Slice<Attribute> attrs;
  Visibility vis;
  const Token* unsafe_marker = nullptr; // `unsafe` before a named field's name
  const Token* name = nullptr;          // absent for unnamed fields
  Type ty;
};

enum class FieldsKind { Named, Unnamed, Unit };

struct Variant {
  Range range;
  Slice<Attribute> attrs;
  const Token* name = nullptr;
  FieldsKind fields_kind = FieldsKind::Unit;
  Slice<Field> fields;
  Range discriminant; // the expression after `=`, empty when none
};

enum class BodyKind { Named, Unnamed, Unit, Enum, Union };

struct DeriveInput {
  // Moving and dropping are out of line (items.cpp), for the same reason as a stream's.
  DeriveInput() = default;
  DeriveInput(DeriveInput&& o);
  DeriveInput& operator=(DeriveInput&& o) = delete;
  ~DeriveInput();

  TokenView tokens; // what every node below points into
  Arena arena;      // the storage of every list below and inside
  Slice<Attribute> attrs;
  Visibility vis;
  const Token* keyword = nullptr; // `struct`, `enum` or `union`
  const Token* ident = nullptr;
  Generics generics;
  BodyKind body = BodyKind::Unit;
  Slice<Field> fields;     // structs and unions
  Slice<Variant> variants; // enums
};

} // namespace velto

#endif
