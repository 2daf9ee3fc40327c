// The two derive generators.
#ifndef VELTO_DERIVE_DERIVE_H
#define VELTO_DERIVE_DERIVE_H

#include "diag/error.h"
#include "syntax/ast.h"

namespace velto {

// `impl ::velto::Velto for ...` written at the end of `out`, or the first error of the
// representation and field checks, with nothing written.
Checked expand_velto_into(DeriveInput&& input, TokenStream& out);
// `const _: () = { marker struct; unsafe impl ::velto::__private::VeltoCustom<...> for ... };`,
// the same way.
Checked expand_velto_custom_into(DeriveInput&& input, TokenStream& out);

} // namespace velto

#endif
