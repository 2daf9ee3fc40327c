// The three entry functions as the core runs them, writing into a stream the caller owns; the
// C ABI in abi.h wraps them. Each always writes an answer: generated code or compile errors.
#ifndef VELTO_LIB_ENTRY_H
#define VELTO_LIB_ENTRY_H

#include "abi.h"
#include "token/token.h"

namespace velto {

void derive_velto(const velto_stream& item, TokenStream& out);
void derive_velto_custom(const velto_stream& item, TokenStream& out);
void velto_custom(const velto_stream& args, const velto_stream& item, TokenStream& out);

// The answer when memory ran out (the stream was marked failed), written into storage reserved
// with reserve_fallback() before the call, so it cannot fail. The entry functions above never
// replace a stream's storage by an answer that lost tokens.
bool reserve_fallback(TokenStream& out);
void write_fallback(TokenStream& out);

} // namespace velto

#endif
