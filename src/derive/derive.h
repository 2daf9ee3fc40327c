// The two derive generators.
#ifndef VELTO_DERIVE_DERIVE_H
#define VELTO_DERIVE_DERIVE_H

#include "diag/error.h"
#include "syntax/ast.h"

namespace velto {

// `impl ::velto::Velto for ...`, or the first error of the representation and field checks.
Outcome<TokenStream> expand_velto(DeriveInput&& input);
// The same, written at the end of `out`; nothing is written when a check fails.
Checked expand_velto_into(DeriveInput&& input, TokenStream& out);
// `const _: () = { marker struct; unsafe impl ::velto::__private::VeltoCustom<...> for ... };`
Outcome<TokenStream> expand_velto_custom(DeriveInput&& input);
Checked expand_velto_custom_into(DeriveInput&& input, TokenStream& out);

} // namespace velto

#endif
