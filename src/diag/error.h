// The error value: an ordered list of (message, start span, end span), and its rendering as
// `::core::compile_error! { "..." }` invocations.
#ifndef VELTO_DIAG_ERROR_H
#define VELTO_DIAG_ERROR_H

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "syntax/token.h"

namespace velto {

struct ErrorEntry {
  std::string message;
  SpanId start = kCallSite;
  SpanId end = kCallSite;
};

class Error {
 public:
  // At one span (the call site, a token, a delimiter).
  static Error at(SpanId span, std::string message);
  // From S1 to S2.
  static Error spanning(SpanId start, SpanId end, std::string message);
  // Spanning the tokens of a printed node: first to last top-level tree, the call site when empty.
  static Error spanning(const TokenStream& tokens, std::string message);

  Error(Error&&) = default;
  Error& operator=(Error&&) = default;
  Error(const Error&) = delete;
  Error& operator=(const Error&) = delete;

  // Appends all entries of `other`, which is consumed.
  void combine(Error&& other);
  void render(TokenStream& out) const;
  const std::vector<ErrorEntry>& entries() const { return entries_; }

 private:
  Error() = default;
  std::vector<ErrorEntry> entries_;
};

struct Unit {};

// Either a value or one error value.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}
  Result(Error error) : error_(std::move(error)) {}

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  T take() { return std::move(*value_); }
  Error take_error() { return std::move(*error_); }
  Error& error() { return *error_; }

 private:
  std::optional<T> value_;
  std::optional<Error> error_;
};

using Status = Result<Unit>;
inline Status success() { return Unit{}; }

// Ends the enclosing function with the error of a failed step.
#define VELTO_TRY(expr)                              \
  do {                                               \
    auto velto_try_ = (expr);                        \
    if (!velto_try_) return velto_try_.take_error(); \
  } while (0)

// Adds `error` to an optional collection: it becomes the collection or is appended to it.
void collect(std::optional<Error>& into, Error&& error);

} // namespace velto

#endif
