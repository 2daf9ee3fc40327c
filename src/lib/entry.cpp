// The three entry functions behind the C ABI. Each always answers with tokens: generated code, or
// compile errors; nothing thrown inside the core reaches the compiler.
#include <new>

#include "custom/function.h"
#include "derive/derive.h"
#include "diag/error.h"
#include "lib/abi.h"
#include "syntax/grammar.h"

struct velto_output {
  velto::TokenStream tokens;
};

namespace velto {
namespace {

constexpr const char* kInternal = "velto: internal error while expanding this macro";

// The internal error rendered as constants, for when not even that can be allocated: the answer
// is then a tag that view and free recognise, so an entry function never returns null.
constexpr char kFallbackText[] = "corecompile_errorvelto: internal error while expanding this macro";
constexpr velto_token kFallbackTokens[] = {
    {VELTO_PUNCT, 1, 0, ':', 0, 0, 0, 0, 0, 0, 0},
    {VELTO_PUNCT, 0, 0, ':', 0, 0, 0, 0, 0, 0, 0},
    {VELTO_IDENT, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0},
    {VELTO_PUNCT, 1, 0, ':', 0, 0, 0, 0, 0, 0, 0},
    {VELTO_PUNCT, 0, 0, ':', 0, 0, 0, 0, 0, 0, 0},
    {VELTO_IDENT, 0, 0, 0, 4, 13, 0, 0, 0, 0, 0},
    {VELTO_PUNCT, 0, 0, '!', 0, 0, 0, 0, 0, 0, 0},
    {VELTO_OPEN, VELTO_BRACE, 0, 0, 0, 0, 0, 0, 0, 0, 9},
    {VELTO_STRING, 0, 0, 0, 17, sizeof(kFallbackText) - 18, 0, 0, 0, 0, 0},
    {VELTO_CLOSE, VELTO_BRACE, 0, 0, 0, 0, 0, 0, 0, 0, 7},
};
constexpr char kFallbackTag = 0;

velto_output* fallback() { return reinterpret_cast<velto_output*>(const_cast<char*>(&kFallbackTag)); }

template <class F>
velto_output* answer(F body) noexcept {
  velto_output* out = nullptr;
  try {
    out = new velto_output;
    body(out->tokens);
    return out;
  } catch (...) {
  }
  if (out) {
    try {
      out->tokens = TokenStream();
      Error::at(kCallSite, kInternal).render(out->tokens);
      return out;
    } catch (...) {
    }
  }
  delete out;
  return fallback();
}

Range whole(const TokenBuffer& buf) { return Range{buf.begin(), buf.end()}; }

template <class Expand>
void derive(const velto_stream& item, Expand expand, TokenStream& out) {
  TokenBuffer buf = TokenBuffer::from_stream(item);
  if (!buf.valid()) {
    Error::at(kCallSite, kInternal).render(out);
    return;
  }
  auto input = parse_complete(whole(buf), buf.end(), kCallSite, parse_derive_input);
  if (!input) {
    input.error().render(out);
    return;
  }
  auto generated = expand(input.take());
  if (!generated) {
    generated.error().render(out);
    return;
  }
  out = generated.take();
}

} // namespace
} // namespace velto

extern "C" velto_output* velto_derive_velto(const velto_stream* item) {
  return velto::answer([&](velto::TokenStream& out) { velto::derive(*item, velto::expand_velto, out); });
}

extern "C" velto_output* velto_derive_velto_custom(const velto_stream* item) {
  return velto::answer([&](velto::TokenStream& out) { velto::derive(*item, velto::expand_velto_custom, out); });
}

extern "C" velto_output* velto_velto_custom(const velto_stream* args, const velto_stream* item) {
  using namespace velto;
  return answer([&](TokenStream& out) {
    TokenBuffer arg_buf = TokenBuffer::from_stream(*args);
    TokenBuffer item_buf = TokenBuffer::from_stream(*item);
    if (!arg_buf.valid() || !item_buf.valid()) {
      Error::at(kCallSite, kInternal).render(out);
      return;
    }
    auto function = parse_complete(whole(item_buf), item_buf.end(), kCallSite,
                                   [&](Parser& p) { return parse_function(p, whole(arg_buf), arg_buf.end()); });
    if (function) {
      out = expand_function_body(function.take());
      return;
    }
    // The declaration goes back unchanged after the errors, so the compiler still sees it.
    function.error().render(out);
    out.print(whole(item_buf));
  });
}

extern "C" velto_stream velto_output_view(const velto_output* output) {
  using namespace velto;
  if (!output) return velto_stream{nullptr, 0, nullptr, 0};
  if (output == fallback())
    return velto_stream{kFallbackTokens, sizeof(kFallbackTokens) / sizeof(kFallbackTokens[0]), kFallbackText,
                        sizeof(kFallbackText) - 1};
  return output->tokens.view();
}

extern "C" void velto_output_free(velto_output* output) {
  if (output != velto::fallback()) delete output;
}
