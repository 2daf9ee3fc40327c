// A view of bytes that some other storage owns: the core's one string type for names, texts and
// messages. No system header, so that every translation unit stays cheap to parse.
#ifndef VELTO_BASE_STR_H
#define VELTO_BASE_STR_H

#include "base/libc.h"

namespace velto {

struct Str {
  const char* ptr = nullptr;
  size_t len = 0;

  constexpr Str() = default;
  constexpr Str(const char* s) : ptr(s), len(s ? __builtin_strlen(s) : 0) {}
  constexpr Str(const char* s, size_t n) : ptr(s), len(n) {}

  constexpr const char* data() const { return ptr; }
  constexpr size_t size() const { return len; }
  constexpr bool empty() const { return len == 0; }
  constexpr char operator[](size_t i) const { return ptr[i]; }
  constexpr const char* begin() const { return ptr; }
  constexpr const char* end() const { return ptr + len; }
  constexpr char front() const { return ptr[0]; }

  bool starts_with(Str prefix) const { return len >= prefix.len && memcmp(ptr, prefix.ptr, prefix.len) == 0; }
  bool starts_with(char c) const { return len != 0 && ptr[0] == c; }
  Str substr(size_t pos, size_t n = static_cast<size_t>(-1)) const {
    if (pos > len) pos = len;
    if (n > len - pos) n = len - pos;
    return Str(ptr + pos, n);
  }
};

inline bool operator==(Str a, Str b) { return a.len == b.len && (a.len == 0 || memcmp(a.ptr, b.ptr, a.len) == 0); }
inline bool operator!=(Str a, Str b) { return !(a == b); }

} // namespace velto

#endif
