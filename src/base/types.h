// The fixed-width integer types and size_t of the core, taken from the compiler's own built-in
// types rather than from the C library's headers: the core includes no system header, so any
// C++20 compiler builds it with no include path, SDK or environment. The names and types are
// the standard ones, so a file that also includes <stdint.h> or <stddef.h> sees the same
// declarations twice, which C and C++ allow. C-compatible, since abi.h uses it.
#ifndef VELTO_BASE_TYPES_H
#define VELTO_BASE_TYPES_H

#if defined(__UINT8_TYPE__) && defined(__UINT16_TYPE__) && defined(__UINT32_TYPE__) && defined(__UINT64_TYPE__)
// GCC and Clang (clang-cl included) name the target's types.
typedef __UINT8_TYPE__ uint8_t;
typedef __UINT16_TYPE__ uint16_t;
typedef __UINT32_TYPE__ uint32_t;
typedef __UINT64_TYPE__ uint64_t;
#elif defined(_MSC_VER)
// MSVC defines no such macros; its own headers use these types on every Windows target.
typedef unsigned char uint8_t;
typedef unsigned short uint16_t;
typedef unsigned int uint32_t;
typedef unsigned long long uint64_t;
#else
#error "velto's core needs a compiler that names its fixed-width types (GCC, Clang or MSVC)"
#endif

#ifdef __cplusplus
typedef decltype(sizeof(0)) size_t;
#elif defined(__SIZE_TYPE__)
typedef __SIZE_TYPE__ size_t;
#elif defined(_WIN64)
typedef unsigned long long size_t;
#else
typedef unsigned int size_t;
#endif

#ifdef __cplusplus
static_assert(sizeof(uint8_t) == 1 && sizeof(uint16_t) == 2 && sizeof(uint32_t) == 4 && sizeof(uint64_t) == 8,
              "fixed-width types");
static_assert(uint8_t(-1) > 0 && uint16_t(-1) > 0 && uint32_t(-1) > 0 && uint64_t(-1) > 0, "unsigned types");
static_assert(sizeof(size_t) == sizeof(void*) && size_t(-1) > 0, "size_t");
#endif

#endif
