// placeholder until the generators land
#include "derive/derive.h"

namespace velto {
Result<TokenStream> expand_velto(DeriveInput&&) { return TokenStream(); }
Result<TokenStream> expand_velto_custom(DeriveInput&&) { return TokenStream(); }
} // namespace velto
