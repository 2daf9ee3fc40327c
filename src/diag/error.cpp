#include "diag/error.h"

namespace velto {

Error Error::at(SpanId span, std::string message) { return spanning(span, span, std::move(message)); }

Error Error::spanning(SpanId start, SpanId end, std::string message) {
  Error e;
  e.entries_.push_back(ErrorEntry{std::move(message), start, end});
  return e;
}

Error Error::spanning(const TokenStream& tokens, std::string message) {
  return spanning(tokens.first_span(), tokens.last_span(), std::move(message));
}

void Error::combine(Error&& other) {
  for (auto& e : other.entries_) entries_.push_back(std::move(e));
  other.entries_.clear();
}

void Error::render(TokenStream& out) const {
  for (const ErrorEntry& e : entries_) {
    out.op("::", e.start);
    out.ident("core", e.start);
    out.op("::", e.start);
    out.ident("compile_error", e.start);
    out.punct('!', false, e.start);
    out.open(Delim::Brace, e.end);
    out.string(e.message, e.end);
    out.close();
  }
}

void collect(std::optional<Error>& into, Error&& error) {
  if (into)
    into->combine(std::move(error));
  else
    into.emplace(std::move(error));
}

} // namespace velto
