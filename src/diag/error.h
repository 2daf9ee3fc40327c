// The error value: an ordered list of (message, start span, end span), and its rendering as
// `::core::compile_error! { "..." }` invocations.
#ifndef VELTO_DIAG_ERROR_H
#define VELTO_DIAG_ERROR_H

#include "base/check.h"
#include "base/str.h"
#include "base/vec.h"
#include "token/token.h"

namespace velto {

struct ErrorEntry {
  Text message;
  SpanId start = kCallSite;
  SpanId end = kCallSite;
};

class Error {
 public:
  // Nothing collected yet; creating or combining gives it entries.
  Error() = default;
  // At one span (the call site, a token, a delimiter). The message is the parts in order.
  static Error at(SpanId span, Str message, Str more = Str(), Str last = Str());
  // From S1 to S2.
  static Error spanning(SpanId start, SpanId end, Str message, Str more = Str(), Str last = Str());
  // Spanning the tokens of a printed node: first to last top-level tree, the call site when empty.
  static Error spanning(const TokenStream& tokens, Str message);
  // Memory ran out while a step ran: the entry function answers from storage it reserved.
  static Error out_of_memory();

  Error(Error&&) = default;
  Error& operator=(Error&&) = default;
  Error(const Error&) = delete;
  Error& operator=(const Error&) = delete;

  // Appends all entries of `other`, which is consumed.
  void combine(Error&& other);
  // Marks `out` failed when memory ran out while the value was made.
  void render(TokenStream& out) const;
  const Vec<ErrorEntry>& entries() const { return entries_; }
  bool empty() const { return entries_.empty() && !out_of_memory_; }
  bool out_of_memory_seen() const { return out_of_memory_; }

 private:
  Vec<ErrorEntry> entries_;
  bool out_of_memory_ = false;
};

struct Unit {};

// Either a value or one error value. Taking the arm that is not there is a bug: the checked build
// traps, the library gets the default value or an empty error.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(const T& value) : value_(value), ok_(true) {}
  Result(T&& value) : value_(move(value)), ok_(true) {}
  Result(Error&& error) : error_(move(error)), ok_(false) {}

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  T& operator*() { return value_; }
  const T& operator*() const { return value_; }
  T* operator->() { return &value_; }
  const T* operator->() const { return &value_; }
  T take() {
    VELTO_CHECK(ok_);
    return move(value_);
  }
  Error take_error() {
    VELTO_CHECK(!ok_);
    return move(error_);
  }
  Error& error() {
    VELTO_CHECK(!ok_);
    return error_;
  }

 private:
  T value_{};
  Error error_;
  bool ok_;
};

using Status = Result<Unit>;
inline Status success() { return Unit{}; }

// Ends the enclosing function with the error of a failed step.
#define VELTO_TRY(expr)                              \
  do {                                               \
    auto velto_try_ = (expr);                        \
    if (!velto_try_) return velto_try_.take_error(); \
  } while (0)

// Adds `error` to a collection: the first one starts it, later ones are appended.
inline void collect(Error& into, Error&& error) { into.combine(move(error)); }

} // namespace velto

#endif
