// Allocation hooks of the allocation-failure test: every operator new and delete of the program
// is replaced here, and the program's calls of malloc, calloc, realloc and free reach the
// __wrap_ functions below through the linker's --wrap. The core itself knows nothing of them.
#include "alloc/hooks.h"

#include <cstdint>
#include <cstdlib>
#include <new>

extern "C" {
void* __real_malloc(size_t size);
void* __real_calloc(size_t count, size_t size);
void* __real_realloc(void* p, size_t size);
void __real_free(void* p);
}

namespace velto::test {
namespace {

constexpr size_t kSlots = 1 << 16;

// The hooks' own record: plain data, since it must not allocate.
struct Record {
  bool watching = false; // record allocations (frees are always looked up)
  long fail_at = -1;     // index of the first allocation to fail; -1 for none
  bool fail_rest = false;
  long count = 0;
  long live = 0;
  bool overflow = false;
  void* slots[kSlots];
};

Record g;

size_t slot_of(void* p) { return (reinterpret_cast<uintptr_t>(p) >> 4) & (kSlots - 1); }

void remember(void* p) {
  for (size_t i = slot_of(p), n = 0; n < kSlots; i = (i + 1) & (kSlots - 1), ++n) {
    if (!g.slots[i]) {
      g.slots[i] = p;
      ++g.live;
      return;
    }
  }
  g.overflow = true;
}

void forget(void* p) {
  if (!p || g.live == 0) return;
  for (size_t i = slot_of(p), n = 0; n < kSlots && g.slots[i]; i = (i + 1) & (kSlots - 1), ++n) {
    if (g.slots[i] != p) continue;
    // Backward-shift deletion keeps every remaining entry reachable from its home slot.
    size_t hole = i;
    for (size_t j = (i + 1) & (kSlots - 1); g.slots[j]; j = (j + 1) & (kSlots - 1)) {
      size_t home = slot_of(g.slots[j]);
      bool movable = hole <= j ? (home <= hole || home > j) : (home <= hole && home > j);
      if (movable) {
        g.slots[hole] = g.slots[j];
        hole = j;
      }
    }
    g.slots[hole] = nullptr;
    --g.live;
    return;
  }
}

// Whether the allocation about to be made must fail.
bool refuse() {
  if (!g.watching) return false;
  long k = g.count++;
  return g.fail_at >= 0 && (k == g.fail_at || (g.fail_rest && k > g.fail_at));
}

void* track(void* p) {
  if (p && g.watching) remember(p);
  return p;
}

void* allocate(size_t size) { return refuse() ? nullptr : track(__real_malloc(size ? size : 1)); }

void* allocate_aligned(size_t size, std::align_val_t align) {
  if (refuse()) return nullptr;
  void* p = nullptr;
  if (posix_memalign(&p, static_cast<size_t>(align), size ? size : 1) != 0) return nullptr;
  return track(p);
}

void release(void* p) {
  forget(p);
  __real_free(p);
}

} // namespace

void watch(long fail_at, bool fail_rest) {
  g.fail_at = fail_at;
  g.fail_rest = fail_rest;
  g.count = 0;
  g.watching = true;
}

long stop_watching() {
  g.watching = false;
  return g.count;
}

long live_allocations() { return g.overflow ? -1 : g.live; }

} // namespace velto::test

using velto::test::allocate;
using velto::test::allocate_aligned;
using velto::test::release;

extern "C" {
void* __wrap_malloc(size_t size) { return allocate(size); }
void* __wrap_calloc(size_t count, size_t size) {
  if (velto::test::refuse()) return nullptr;
  return velto::test::track(__real_calloc(count, size));
}
void* __wrap_realloc(void* p, size_t size) {
  if (velto::test::refuse()) return nullptr;
  void* q = __real_realloc(p, size);
  if (q) {
    velto::test::forget(p);
    velto::test::track(q);
  }
  return q;
}
void __wrap_free(void* p) { release(p); }
}

void* operator new(size_t size) {
  if (void* p = allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new(size_t size, std::align_val_t align) {
  if (void* p = allocate_aligned(size, align)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size, std::align_val_t align) { return operator new(size, align); }
void* operator new(size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return allocate_aligned(size, align);
}
void* operator new[](size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return allocate_aligned(size, align);
}

void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, size_t) noexcept { release(p); }
void operator delete[](void* p, size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }
