// The C library functions the core calls, declared here with their standard signatures so that
// no system header is needed. The optimiser may add calls of its own to the same library
// (memset, calloc, bcmp, stack-protector and 64-bit division helpers); nothing of a C++ runtime
// is used. `noexcept`: C functions never throw, and the GNU C library declares them so, which a
// test that includes its headers beside these must match.
#ifndef VELTO_BASE_LIBC_H
#define VELTO_BASE_LIBC_H

#include "base/types.h"

extern "C" {
void* malloc(size_t size) noexcept;
void* realloc(void* ptr, size_t size) noexcept;
void free(void* ptr) noexcept;
void* memcpy(void* dest, const void* src, size_t count) noexcept;
int memcmp(const void* lhs, const void* rhs, size_t count) noexcept;
}

#endif
