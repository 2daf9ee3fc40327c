// The core's one growable array, over malloc and realloc. The growth itself is one function for
// every element type; the typed wrapper only casts. Elements are moved bitwise when the storage
// grows, which every type of the core allows (none points into itself).
//
// Allocation never aborts: a push that cannot grow returns false and leaves the array as it was,
// and the caller turns that into an error answer.
#ifndef VELTO_BASE_VEC_H
#define VELTO_BASE_VEC_H

#include "base/check.h"
#include "base/libc.h"
#include "base/str.h"

// Whether destroying a T does nothing. Clang and MSVC name the standard trait's built-in;
// GCC 12 does not (and Clang 15 and newer deprecate GCC's older name).
#if defined(_MSC_VER) && !defined(__clang__)
#define VELTO_TRIVIALLY_DESTRUCTIBLE(T) __is_trivially_destructible(T)
#elif defined(__has_builtin)
#if __has_builtin(__is_trivially_destructible)
#define VELTO_TRIVIALLY_DESTRUCTIBLE(T) __is_trivially_destructible(T)
#endif
#endif
#ifndef VELTO_TRIVIALLY_DESTRUCTIBLE
#define VELTO_TRIVIALLY_DESTRUCTIBLE(T) __has_trivial_destructor(T)
#endif

namespace velto {
struct Place {};
} // namespace velto

// Construction in storage the array owns, without the standard <new>.
inline void* operator new(size_t, void* where, velto::Place) noexcept { return where; }
inline void operator delete(void*, void*, velto::Place) noexcept {}

namespace velto {

template <class T>
constexpr T&& move(T& x) {
  return static_cast<T&&>(x);
}

// Makes room for `need` elements of `size` bytes; false when memory ran out (nothing changed).
bool vec_reserve(void** data, uint32_t* cap, size_t size, uint32_t need);
void vec_free(void* data);

template <class T>
class Vec {
 public:
  Vec() = default;
  Vec(Vec&& o) : data_(o.data_), len_(o.len_), cap_(o.cap_) { o.data_ = nullptr, o.len_ = o.cap_ = 0; }
  Vec& operator=(Vec&& o) {
    if (this != &o) {
      destroy();
      data_ = o.data_, len_ = o.len_, cap_ = o.cap_;
      o.data_ = nullptr, o.len_ = o.cap_ = 0;
    }
    return *this;
  }
  Vec(const Vec&) = delete;
  Vec& operator=(const Vec&) = delete;
  ~Vec() { destroy(); }

  bool reserve(uint32_t n) { return n <= cap_ || vec_reserve(reinterpret_cast<void**>(&data_), &cap_, sizeof(T), n); }
  bool push(const T& v) {
    if (len_ == cap_ && !reserve(len_ + 1)) return false;
    if constexpr (__is_trivially_copyable(T))
      memcpy(static_cast<void*>(data_ + len_), &v, sizeof(T));
    else
      new (data_ + len_, Place{}) T(v);
    ++len_;
    return true;
  }
  bool push(T&& v) {
    if (len_ == cap_ && !reserve(len_ + 1)) return false;
    if constexpr (__is_trivially_copyable(T))
      memcpy(static_cast<void*>(data_ + len_), &v, sizeof(T));
    else
      new (data_ + len_, Place{}) T(move(v));
    ++len_;
    return true;
  }
  // Appends one element copied bitwise where the caller made room: no growth check to call.
  void push_in_capacity(const T& v) {
    static_assert(__is_trivially_copyable(T));
    VELTO_CHECK(len_ < cap_);
    if (len_ == cap_) return; // a broken promise drops the element rather than overrun
    memcpy(static_cast<void*>(data_ + len_), &v, sizeof(T));
    ++len_;
  }
  // Appends n elements copied bitwise (trivially copyable types only).
  bool append(const T* p, uint32_t n) {
    static_assert(__is_trivially_copyable(T));
    if (n == 0) return true;
    if (len_ + n > cap_ && !reserve(len_ + n)) return false;
    memcpy(static_cast<void*>(data_ + len_), p, n * sizeof(T));
    len_ += n;
    return true;
  }
  // Room for n more elements, which the caller writes; null when memory ran out.
  T* extend(uint32_t n) {
    static_assert(__is_trivially_copyable(T));
    if (len_ + n > cap_ && !reserve(len_ + n)) return nullptr;
    T* p = data_ + len_;
    len_ += n;
    return p;
  }
  void pop() {
    if (len_ == 0) return;
    --len_;
    if constexpr (!VELTO_TRIVIALLY_DESTRUCTIBLE(T)) data_[len_].~T();
  }
  void clear() {
    if constexpr (!VELTO_TRIVIALLY_DESTRUCTIBLE(T))
      for (uint32_t i = 0; i < len_; ++i) data_[i].~T();
    len_ = 0;
  }

  // Hands the storage over (to an Arena); the array is empty afterwards.
  T* release() {
    T* p = data_;
    data_ = nullptr;
    len_ = cap_ = 0;
    return p;
  }

  uint32_t size() const { return len_; }
  uint32_t capacity() const { return cap_; }
  bool empty() const { return len_ == 0; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  T& front() { return data_[0]; }
  const T& front() const { return data_[0]; }
  T& back() { return data_[len_ - 1]; }
  const T& back() const { return data_[len_ - 1]; }
  T* begin() { return data_; }
  T* end() { return data_ + len_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + len_; }

 private:
  void destroy() {
    if (!data_) return; // the common case: results and nodes that never held anything
    clear();
    vec_free(data_);
    data_ = nullptr;
    cap_ = 0;
  }
  T* data_ = nullptr;
  uint32_t len_ = 0;
  uint32_t cap_ = 0;
};

// A borrowed run of elements.
template <class T>
struct Slice {
  const T* ptr = nullptr;
  uint32_t len = 0;
  Slice() = default;
  Slice(const T* p, uint32_t n) : ptr(p), len(n) {}
  Slice(const Vec<T>& v) : ptr(v.data()), len(v.size()) {}
  uint32_t size() const { return len; }
  bool empty() const { return len == 0; }
  const T& operator[](size_t i) const { return ptr[i]; }
  const T& front() const { return ptr[0]; }
  const T& back() const { return ptr[len - 1]; }
  const T* begin() const { return ptr; }
  const T* end() const { return ptr + len; }
};

// Owns the storage of finished arrays whose elements need no destruction, so that the nodes
// holding them are plain views: one owner per parsed item frees them all at once.
class Arena {
 public:
  Arena() = default;
  Arena(Arena&&) = default;
  Arena& operator=(Arena&& o) {
    if (this != &o) {
      free_all();
      blocks_ = move(o.blocks_);
    }
    return *this;
  }
  ~Arena() { free_all(); }

  // The elements of `v` as a view this arena owns; false (and `v` left alone) when memory ran out.
  template <class T>
  bool keep(Vec<T>& v, Slice<T>* out) {
    static_assert(VELTO_TRIVIALLY_DESTRUCTIBLE(T), "kept arrays hold plain views");
    if (v.empty()) {
      *out = Slice<T>();
      return true;
    }
    if (!blocks_.push(v.data())) return false;
    uint32_t n = v.size();
    *out = Slice<T>(v.release(), n);
    return true;
  }

 private:
  void free_all(); // vec.cpp
  Vec<void*> blocks_;
};

// Owned text: a byte array that appends views.
class Text {
 public:
  Text() = default;
  bool append(Str s) { return bytes_.append(s.data(), static_cast<uint32_t>(s.size())); }
  bool push(char c) { return bytes_.push(c); }
  bool reserve(uint32_t n) { return bytes_.reserve(n); }
  void clear() { bytes_.clear(); }
  Str view() const { return Str(bytes_.data(), bytes_.size()); }
  operator Str() const { return view(); }
  const char* data() const { return bytes_.data(); }
  uint32_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  uint32_t capacity() const { return bytes_.capacity(); }

 private:
  Vec<char> bytes_;
};

} // namespace velto

#endif
