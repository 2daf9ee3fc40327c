// Parsers and printers of the syntax-tree service. Every parser follows the failure rules of
// syntax/parser.h and leaves the parser just after what it read.
#ifndef VELTO_SYNTAX_GRAMMAR_H
#define VELTO_SYNTAX_GRAMMAR_H

#include "diag/error.h"
#include "syntax/ast.h"
#include "syntax/parser.h"

namespace velto {

// --- attributes and visibility ---
Result<Vec<Attribute>> parse_outer_attributes(Parser& p); // zero or more `#[...]`
Result<Vec<Attribute>> parse_inner_attributes(Parser& p); // zero or more `#![...]`
// `#!` next: an inner attribute, which outer-attribute positions must not take as theirs.
bool peek_inner_attribute(const Parser& p);
// Inherited (nothing written, or an empty group without delimiters), `pub`, `pub(crate)`,
// `pub(self)`, `pub(super)`, `pub(in path)`.
Result<Visibility> parse_visibility(Parser& p);
// "unexpected token in attribute" at the list's opening delimiter or at the `=` unless the
// attribute is a bare path.
Checked require_path_only(const Attribute& attr);

// --- paths ---
// Starts a path where the parser stands: its first token and an optional leading `::`.
Path begin_path(Parser& p);
// Path without generic arguments: optional `::`, then segments that are non-keyword identifiers
// or `super`, `self`, `Self`, `crate`, separated by `::`.
Result<Path> parse_mod_path(Parser& p);
// Path in type position: segments may carry `<...>` (or `::<...>`) and `(A, B) -> R` arguments.
Result<Path> parse_type_path(Parser& p);
// Path in expression position: arguments only with the turbofish `::<...>`.
Result<Path> parse_expr_path(Parser& p);

// --- the crate path: the value of `crate = <value>` ---
enum class CrateValue {
  Path,      // a path without generic arguments
  String,    // a string literal whose content is such a path
  BadString, // a string literal whose content is not one
  Other,
};
// Reads the value tokens `value` (groups without delimiters looked through) and, for a path or
// a string holding one, writes the path into `path`: the path's own tokens, or the string's
// content as identifiers and `::` at the literal's span. `*literal` gets the string literal.
CrateValue read_crate_path(const TokenView& in, Range value, TokenStream& path, const Token** literal);

// --- types and expressions ---
Result<Type> parse_type(Parser& p);
// One expression as it appears in items (array lengths, const arguments and defaults, attribute
// values, discriminants); returns the tokens it spans.
Result<Range> parse_expr(Parser& p);

// --- generics ---
// `<...>` when the next token is `<`, else an empty list; no where clause.
Result<Generics> parse_generics(Parser& p);
// `where` and its predicates when the next token is `where`, else an absent clause.
Result<WhereClause> parse_where_clause(Parser& p);

// --- items ---
// A struct, enum or union with its attributes, visibility, name, generics and body.
Result<DeriveInput> parse_derive_input(Parser& p);

// --- helpers shared by the grammar's files ---
// An identifier that can be a name: not a keyword, or one of the words that are keywords only
// since the 2018 edition (`async`, `await`, `dyn`, `try`), which older code uses as names.
bool is_name_word(const Parser& p, const Token& t);
// What a path segment may be: a name, or `self`, `Self`, `super`, `crate`.
bool is_path_word(const Parser& p, const Token& t);
// Reads a name; fails like Parser::parse_ident.
Result<const Token*> parse_name(Parser& p);
// After a path without arguments: `!` and a delimited group make a macro call, which is read
// whole. Whether one was there.
Result<bool> parse_macro_call(Parser& p);
// The next token tree is a group without delimiters that holds at least one token.
bool peek_filled_group(const Parser& p);
// A type that `+` may not continue (after `&`, `*const`, `as`, `->`).
Result<Type> parse_type_no_plus(Parser& p);

// --- printing ---
// Each prints a node parsed from `in`.
void print(TokenStream& out, const TokenView& in, const Path& path);
void print(TokenStream& out, const TokenView& in, const Attribute& attr);
void print(TokenStream& out, const TokenView& in, const Visibility& vis);
void print(TokenStream& out, const TokenView& in, const Type& ty);
// The generics of an impl block: impl generics, type generics and the where clause; lifetimes
// first, defaults left off, a comma after the last lifetime inserted at the call site if needed.
void print_impl_generics(TokenStream& out, const TokenView& in, const Generics& g);
void print_type_generics(TokenStream& out, const TokenView& in, const Generics& g);
void print_where_clause(TokenStream& out, const TokenView& in, const Generics& g);
// The parameter list as written, in its angle brackets, lifetimes moved before the others;
// nothing when there are no parameters.
void print_generic_params(TokenStream& out, const TokenView& in, const Generics& g);

} // namespace velto

#endif
