// placeholder until the declaration parser lands
#include "custom/function.h"

namespace velto {
Result<Function> parse_function(Parser& item, Range, const Token*) { return item.error_expected("`fn`"); }
TokenStream expand_function_body(Function&&) { return TokenStream(); }
} // namespace velto
