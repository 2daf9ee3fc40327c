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

template <class F>
velto_output* answer(F body) {
  try {
    auto* out = new velto_output;
    try {
      body(out->tokens);
    } catch (...) {
      out->tokens = TokenStream();
      Error::at(kCallSite, kInternal).render(out->tokens);
    }
    return out;
  } catch (...) {
    return nullptr; // the bridge reports the failure itself
  }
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
  if (!output) return velto_stream{nullptr, 0, nullptr, 0};
  return output->tokens.view();
}

extern "C" void velto_output_free(velto_output* output) { delete output; }
