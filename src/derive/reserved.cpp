// The name of the marker struct that the VeltoCustom derive declares in its block: an input that
// uses it would have its own item shadowed there by the marker, or the marker by its item.
#include "derive/checks.h"
#include "diag/messages.h"
#include "token/runtime_paths.h"

namespace velto {

Checked check_reserved_names(const DeriveInput& input) {
  const TokenView& in = input.tokens;
  for (const Token* t = in.begin(); t != in.end(); ++t) {
    if (in.is_ident(*t, VELTO_RT_MARKER_STRUCT) || in.is_ident(*t, "r#" VELTO_RT_MARKER_STRUCT))
      return Error::at(t->span, msg::kReservedName);
  }
  return success();
}

} // namespace velto
