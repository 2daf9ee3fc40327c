// placeholder until the item grammar lands
#include "syntax/grammar.h"

namespace velto {
Result<DeriveInput> parse_derive_input(Parser& p) { return p.error_expected("one of: `struct`, `enum`, `union`"); }
} // namespace velto
