// Field classification: the one field whose reference is converted, and the trivial rest.
#include "derive/checks.h"
#include "diag/messages.h"
#include "syntax/grammar.h"

namespace velto {

Outcome<FieldList> fields(const DeriveInput& input) {
  switch (input.body) {
    case BodyKind::Named:
    case BodyKind::Unnamed:
      // A cast builds the struct from any value of the field type, bypassing the invariant that
      // an unsafe field promises to keep.
      for (const Field& field : input.fields)
        if (field.unsafe_marker) return Error::at(field.unsafe_marker->span, msg::kUnsafeField);
      return FieldList(input.fields);
    case BodyKind::Unit: return Error::at(kCallSite, msg::kUnitStruct);
    case BodyKind::Enum: return Error::at(kCallSite, msg::kEnum);
    case BodyKind::Union: break;
  }
  return Error::at(kCallSite, msg::kUnion);
}

Outcome<bool> is_explicit_trivial(const TokenView& in, const Field& field) {
  for (const Attribute& attr : field.attrs) {
    if (!attr.path.is_ident(in, "trivial")) continue;
    // Only the first mark counts; later ones on the same field are not looked at.
    VELTO_TRY(require_path_only(attr));
    return true;
  }
  return false;
}

bool is_implicit_trivial(const TokenView& in, const Field& field) {
  const Type& ty = field.ty;
  switch (ty.kind) {
    case TypeKind::Path: {
      // The written name alone decides: aliases and look-alikes in other paths are not resolved.
      Str last = ty.last_ident ? in.text(*ty.last_ident) : Str();
      return last == "PhantomData" || last == "PhantomPinned";
    }
    case TypeKind::Tuple: return ty.tuple_elems == 0;
    case TypeKind::Other: break;
  }
  return false;
}

Outcome<bool> is_trivial(const TokenView& in, TrivialTest test, const Field& field) {
  if (test == TrivialTest::Explicit) return is_explicit_trivial(in, field);
  return is_implicit_trivial(in, field);
}

Outcome<TrivialTest> decide_trivial(const TokenView& in, FieldList list) {
  for (const Field& field : list) {
    VELTO_TRY_LET(marked, is_explicit_trivial(in, field));
    if (marked) return TrivialTest::Explicit;
  }
  return TrivialTest::Implicit;
}

Outcome<const Type*> only_field_ty(const TokenView& in, FieldList list) {
  VELTO_TRY_LET(test, decide_trivial(in, list));
  const Type* candidate = nullptr;
  for (const Field& field : list) {
    VELTO_TRY_LET(trivial, is_trivial(in, test, field));
    if (trivial) continue;
    if (candidate) {
      // A second non-trivial field: no fallback, and later fields are not examined.
      candidate = nullptr;
      break;
    }
    candidate = &field.ty;
  }
  if (!candidate) return Error::at(kCallSite, msg::kSingleField);
  return candidate;
}

Outcome<Vec<const Type*>> trivial_fields(const TokenView& in, FieldList list) {
  VELTO_TRY_LET(test, decide_trivial(in, list));
  Vec<const Type*> types;
  for (const Field& field : list) {
    VELTO_TRY_LET(trivial, is_trivial(in, test, field));
    if (trivial && !types.push(&field.ty)) return Error::out_of_memory();
  }
  return types;
}

} // namespace velto
