// The three entry functions behind the C ABI. Each always answers with tokens: generated code, or
// compile errors. When memory runs out the answer is the internal error, written into storage
// reserved before the call, or, when not even that could be had, a constant output.
#include "lib/entry.h"
#include "diag/messages.h"

#include "base/libc.h"
#include "custom/function.h"
#include "derive/derive.h"
#include "diag/error.h"
#include "syntax/grammar.h"

struct velto_output {
  velto::TokenStream tokens;
};

namespace velto {
namespace {

// A generator writes into the answer's own storage, reserved before the call, so that memory
// running out midway still leaves room for the internal error.
using Expand = Checked (*)(DeriveInput&&, TokenStream&);

void derive(const velto_stream& item, Expand expand, TokenStream& out) {
  TokenView in;
  if (!TokenView::read(item, &in)) {
    Error::at(kCallSite, msg::kInternal).render(out);
    return;
  }
  auto input = parse_complete(in, in.all(), kCallSite, parse_derive_input);
  if (!input) {
    input.error().render(out);
    return;
  }
  Checked generated = expand(input.take(), out);
  if (!generated) generated.error().render(out); // nothing was written before the checks failed
}

} // namespace

bool reserve_fallback(TokenStream& out) {
  // Room for a typical answer too, so that it is written without growing.
  return out.reserve(512, 2048);
}

void write_fallback(TokenStream& out) {
  out.reset();
  render_compile_error(out, msg::kInternal, kCallSite, kCallSite);
}

void derive_velto(const velto_stream& item, TokenStream& out) { derive(item, expand_velto_into, out); }

void derive_velto_custom(const velto_stream& item, TokenStream& out) { derive(item, expand_velto_custom_into, out); }

void velto_custom(const velto_stream& args, const velto_stream& item, TokenStream& out) {
  TokenView arg_view, item_view;
  if (!TokenView::read(args, &arg_view) || !TokenView::read(item, &item_view)) {
    Error::at(kCallSite, msg::kInternal).render(out);
    return;
  }
  auto function =
      parse_complete(item_view, item_view.all(), kCallSite, [&](Parser& p) { return parse_function(p, arg_view); });
  if (function) {
    expand_function_body_into(function.take(), out);
    return;
  }
  // The declaration goes back unchanged after the errors, so the compiler still sees it.
  function.error().render(out);
  out.print(item_view, item_view.all());
}

} // namespace velto

namespace {

// The internal error as constants, for when not even its storage can be allocated: the answer is
// then a tag that view and free recognise, so an entry function never returns null. The same
// entries as render_compile_error writes: the allocation-failure test compares the two field by
// field.
constexpr char kFallbackText[] = "corecompile_error" VELTO_MSG_INTERNAL;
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

using Entry = void (*)(const velto_stream*, const velto_stream*, velto::TokenStream&);

// Runs one entry function into a new output. The internal error's storage is reserved in it
// before anything else; an answer that lost tokens never replaces that storage, so running out
// of memory later still ends in that compile error.
velto_output* answer(Entry entry, const velto_stream* args, const velto_stream* item) {
  void* mem = malloc(sizeof(velto_output));
  if (!mem) return fallback();
  auto* out = new (mem, velto::Place{}) velto_output();
  if (!velto::reserve_fallback(out->tokens)) {
    out->~velto_output();
    free(mem);
    return fallback();
  }
  entry(args, item, out->tokens);
  if (out->tokens.failed()) velto::write_fallback(out->tokens);
  return out;
}

void run_derive_velto(const velto_stream*, const velto_stream* item, velto::TokenStream& out) {
  velto::derive_velto(*item, out);
}
void run_derive_velto_custom(const velto_stream*, const velto_stream* item, velto::TokenStream& out) {
  velto::derive_velto_custom(*item, out);
}
void run_velto_custom(const velto_stream* args, const velto_stream* item, velto::TokenStream& out) {
  velto::velto_custom(*args, *item, out);
}

} // namespace

extern "C" velto_output* velto_derive_velto(const velto_stream* item) {
  return answer(run_derive_velto, nullptr, item);
}

extern "C" velto_output* velto_derive_velto_custom(const velto_stream* item) {
  return answer(run_derive_velto_custom, nullptr, item);
}

extern "C" velto_output* velto_velto_custom(const velto_stream* args, const velto_stream* item) {
  return answer(run_velto_custom, args, item);
}

extern "C" velto_stream velto_output_view(const velto_output* output) {
  if (!output) return velto_stream{nullptr, 0, nullptr, 0};
  if (output == fallback())
    return velto_stream{kFallbackTokens, sizeof(kFallbackTokens) / sizeof(kFallbackTokens[0]), kFallbackText,
                        sizeof(kFallbackText) - 1};
  return output->tokens.view();
}

extern "C" void velto_output_free(velto_output* output) {
  if (!output || output == fallback()) return;
  output->~velto_output();
  free(output);
}
