// Internal invariants. The checked build of the tests traps on a broken one; the library itself
// never aborts (it runs inside the compiler) and carries on with the safe value the caller gives.
#ifndef VELTO_BASE_CHECK_H
#define VELTO_BASE_CHECK_H

#ifdef VELTO_CHECKED
#define VELTO_CHECK(cond)          \
  do {                             \
    if (!(cond)) __builtin_trap(); \
  } while (0)
#else
#define VELTO_CHECK(cond) \
  do {                    \
  } while (0)
#endif

#endif
