/*
 * Wraps the stream-writing generators as functions that return their tokens: each fills a local
 * stream, and where a generator reports an error, that is returned instead.
 */
#include "support/expand.h"

namespace velto {

Outcome<TokenStream> expand_velto(DeriveInput&& input) {
  TokenStream out;
  Checked done = expand_velto_into(move(input), out);
  if (!done) return done.take_error();
  return out;
}

Outcome<TokenStream> expand_velto_custom(DeriveInput&& input) {
  TokenStream out;
  Checked done = expand_velto_custom_into(move(input), out);
  if (!done) return done.take_error();
  return out;
}

TokenStream expand_function_body(Function&& function) {
  TokenStream out;
  expand_function_body_into(move(function), out);
  return out;
}

} // namespace velto
