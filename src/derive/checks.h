// The analysis shared by both derives: the representation check and the field classification.
// Every result borrows from the derive input, which the caller keeps alive.
#ifndef VELTO_DERIVE_CHECKS_H
#define VELTO_DERIVE_CHECKS_H

#include "base/vec.h"
#include "diag/error.h"
#include "syntax/ast.h"

namespace velto {

// Accepts `transparent` and `C`, tolerates `packed`, refuses every other item; all problems of all
// `repr` attributes come back as one combined error, the "requires" message first.
Checked check_repr(const DeriveInput& input);

// The `velto` attributes: `#[velto(crate = <path or string holding one>)]`, the key at most once
// over all of them. The path, when one is given, is written into `crate_path` (left empty
// otherwise); all problems of all `velto` attributes come back as one combined error.
Checked check_crate_attribute(const DeriveInput& input, TokenStream& crate_path);

// Refuses an input that names the marker struct of the VeltoCustom derive anywhere.
Checked check_reserved_names(const DeriveInput& input);

using FieldList = Slice<Field>;

// The fields of a struct with named or unnamed fields; unit structs, enums and unions fail.
Outcome<FieldList> fields(const DeriveInput& input);

// How triviality is judged for one struct: by a `#[trivial]` mark when any field carries one,
// otherwise by the written type. Each reads the fields' names from `in`, the input's tokens.
enum class TrivialTest { Explicit, Implicit };

Outcome<TrivialTest> decide_trivial(const TokenView& in, FieldList list);
Outcome<bool> is_explicit_trivial(const TokenView& in, const Field& field);
bool is_implicit_trivial(const TokenView& in, const Field& field);
Outcome<bool> is_trivial(const TokenView& in, TrivialTest test, const Field& field);

// The type of the one non-trivial field.
Outcome<const Type*> only_field_ty(const TokenView& in, FieldList list);
// The types of the trivial fields in declaration order, repeats kept.
Outcome<Vec<const Type*>> trivial_fields(const TokenView& in, FieldList list);

} // namespace velto

#endif
