// Test support: the generators as functions that return their output, for tests that look at one
// generator's tokens alone. The core offers only the forms that write into the entry function's
// stream, which is all production needs.
#ifndef VELTO_TESTS_SUPPORT_EXPAND_H
#define VELTO_TESTS_SUPPORT_EXPAND_H

#include "custom/function.h"
#include "derive/derive.h"

namespace velto {

// `impl ::velto::Velto for ...`, or the first error of the representation and field checks.
Outcome<TokenStream> expand_velto(DeriveInput&& input);
// `const _: () = { marker struct; unsafe impl ::velto::__private::VeltoCustom<...> for ... };`
Outcome<TokenStream> expand_velto_custom(DeriveInput&& input);
// The finished cast function; cannot fail.
TokenStream expand_function_body(Function&& function);

} // namespace velto

#endif
