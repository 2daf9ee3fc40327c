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

// The entries live out of line behind one pointer, so that the results every parse step returns
// stay two words of error and moving or dropping one inlines to almost nothing.
class Error {
 public:
  // Nothing collected yet; creating or combining gives it entries.
  Error() = default;
  ~Error() {
    if (list_) release();
  }
  // At one span (the call site, a token, a delimiter). The message is the parts in order.
  static Error at(SpanId span, Str message, Str more = Str(), Str last = Str());
  // From S1 to S2.
  static Error spanning(SpanId start, SpanId end, Str message, Str more = Str(), Str last = Str());
  // Spanning the tokens of a printed node: first to last top-level tree, the call site when empty.
  static Error spanning(const TokenStream& tokens, Str message);
  // Memory ran out while a step ran: the entry function answers from storage it reserved.
  static Error out_of_memory();

  Error(Error&& o) : list_(o.list_), out_of_memory_(o.out_of_memory_) {
    o.list_ = nullptr;
    o.out_of_memory_ = false;
  }
  Error& operator=(Error&& o) {
    if (this != &o) {
      if (list_) release();
      list_ = o.list_;
      out_of_memory_ = o.out_of_memory_;
      o.list_ = nullptr;
      o.out_of_memory_ = false;
    }
    return *this;
  }
  Error(const Error&) = delete;
  Error& operator=(const Error&) = delete;

  // Appends all entries of `other`, which is consumed.
  void combine(Error&& other);
  // Marks `out` failed when memory ran out while the value was made.
  void render(TokenStream& out) const;
  Slice<ErrorEntry> entries() const;
  bool empty() const { return !list_ && !out_of_memory_; }
  bool out_of_memory_seen() const { return out_of_memory_; }

 private:
  struct List;
  // Appends one entry, creating the list; false when memory ran out.
  bool add(ErrorEntry&& entry);
  void release();
  List* list_ = nullptr; // null while there is no entry
  bool out_of_memory_ = false;
};

// One `::core::compile_error! { "message" }` invocation: the path and `!` at `start`, the braces
// and the message at `end`. Allocates nothing beyond the stream's own storage.
void render_compile_error(TokenStream& out, Str message, SpanId start, SpanId end);

struct Unit {};
inline Unit success() { return Unit{}; }

// A failed parse step: its error value went to the parse's sink (Parser::fail).
struct Fail {};

// Where a result keeps its value: constructed only on success. For plain values every special
// member stays trivial, so the result travels in registers.
template <class T, bool Plain = __is_trivially_copyable(T) && VELTO_TRIVIALLY_DESTRUCTIBLE(T)>
struct ResultSlot {
  ResultSlot() {}
  union {
    T value_;
  };
  bool ok_ = false;
};

template <class T>
struct ResultSlot<T, false> {
  ResultSlot() {}
  ResultSlot(ResultSlot&& o) : ok_(o.ok_) {
    if (ok_) new (&value_, Place{}) T(move(o.value_));
  }
  ResultSlot& operator=(ResultSlot&&) = delete;
  ~ResultSlot() {
    if (ok_) value_.~T();
  }
  union {
    T value_;
  };
  bool ok_ = false;
};

// What a parse step returns: its value, or the mark that it failed. The error itself waits in
// the sink of the parse, so that a result stays as small as its value and, for plain values, is
// returned in registers. Taking the arm that is not there is a bug: the checked build traps, the
// library gets a default value.
template <class T>
class [[nodiscard]] Result : ResultSlot<T> {
  using ResultSlot<T>::value_;
  using ResultSlot<T>::ok_;

 public:
  using Value = T;
  Result(const T& value) {
    new (&value_, Place{}) T(value);
    ok_ = true;
  }
  Result(T&& value) {
    new (&value_, Place{}) T(move(value));
    ok_ = true;
  }
  // A failed step builds no value: its result costs a flag.
  Result(Fail) {}

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  T& operator*() { return value_; }
  const T& operator*() const { return value_; }
  T* operator->() { return &value_; }
  const T* operator->() const { return &value_; }
  T take() {
    VELTO_CHECK(ok_);
    if (!ok_) return T();
    return move(value_);
  }
  Fail take_error() {
    VELTO_CHECK(!ok_);
    return Fail{};
  }
};

using Status = Result<Unit>;

// What a whole parse, a check or a generator returns: its value, or one error value.
template <class T>
class [[nodiscard]] Outcome {
 public:
  Outcome(const T& value) : value_(value), ok_(true) {}
  Outcome(T&& value) : value_(move(value)), ok_(true) {}
  Outcome(Error&& error) : error_(move(error)), ok_(false) {}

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

using Checked = Outcome<Unit>;

// Ends the enclosing function with the failure of a step.
#define VELTO_TRY(expr)                              \
  do {                                               \
    auto velto_try_ = (expr);                        \
    if (!velto_try_) return velto_try_.take_error(); \
  } while (0)

// The same for a step whose value the function goes on with. VELTO_TRY_LET names the value where
// it lies, inside the step's result, so that a group or a type is never moved to be read:
//   VELTO_TRY_LET(group, p.parse_group(Delim::Paren));   // ParsedGroup& group
// VELTO_TRY_ASSIGN moves it into a variable, declared there or existing:
//   VELTO_TRY_ASSIGN(input.generics, parse_generics(p));
// Each expands to statements, not one: it stands where a declaration may.
#define VELTO_TRY_LET(name, expr) VELTO_TRY_LET_(VELTO_TRY_NAME_(__LINE__), name, expr)
#define VELTO_TRY_ASSIGN(lhs, expr) VELTO_TRY_ASSIGN_(VELTO_TRY_NAME_(__LINE__), lhs, expr)
#define VELTO_TRY_NAME_(line) VELTO_TRY_JOIN_(velto_try_, line)
#define VELTO_TRY_JOIN_(a, b) a##b
#define VELTO_TRY_LET_(tmp, name, expr) \
  auto tmp = (expr);                    \
  if (!tmp) return tmp.take_error();    \
  auto& name = *tmp
#define VELTO_TRY_ASSIGN_(tmp, lhs, expr) \
  auto tmp = (expr);                      \
  if (!tmp) return tmp.take_error();      \
  lhs = move(*tmp)

// Adds `error` to a collection: the first one starts it, later ones are appended.
inline void collect(Error& into, Error&& error) { into.combine(move(error)); }

} // namespace velto

#endif
