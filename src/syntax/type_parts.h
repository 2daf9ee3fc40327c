// What the grammar of paths, types and generics share across its three files (paths.cpp,
// types.cpp, generics.cpp); every step follows the failure rules of syntax/parser.h.
#ifndef VELTO_SYNTAX_TYPE_PARTS_H
#define VELTO_SYNTAX_TYPE_PARTS_H

#include "syntax/grammar.h"

namespace velto {

enum class TypePathStyle { Mod, Type, Expr };

// --- paths.cpp ---
// `::segment` repeated, after a first segment (or after the `>` of a qualified self type).
Status type_path_rest(Parser& p, TypePathStyle style, Path& path);
Result<Path> type_path(Parser& p, TypePathStyle style);
// A const generic argument written without a path: a literal, `-literal`, `true`, `false` or a
// block.
bool type_peek_const_arg(const Parser& p);
Status type_const_arg(Parser& p);

// --- types.cpp ---
// `:` that is not the start of `::`.
bool type_peek_colon(const Parser& p);
Status type_skip_attributes(Parser& p);
bool type_peek_path_start(const Parser& p);
// Zero or more bounds separated by `+`, a trailing `+` included.
Result<Range> type_bounds(Parser& p);
// `for<'a, ...>`.
Status type_binder(Parser& p);
// What may follow a path in type position: a macro call, or `+` bounds of a trait object.
Result<Type> type_after_path(Parser& p, const Token* begin, const Path& path, bool allow_plus);
Result<Type> type_parse(Parser& p, bool allow_plus);
bool type_can_begin_type(const Parser& p);

} // namespace velto

#endif
