#include "base/vec.h"

namespace velto {

bool vec_reserve(void** data, uint32_t* cap, size_t size, uint32_t need) {
  if (need <= *cap) return true;
  // Doubling from a few elements: an expansion writes some hundred tokens.
  uint64_t grown = *cap < 8 ? 8 : uint64_t(*cap) * 2;
  if (grown < need) grown = need;
  if (grown > 0x7fffffffu / size) {
    if (need > 0x7fffffffu / size) return false;
    grown = need;
  }
  void* p = realloc(*data, size_t(grown) * size);
  if (!p) return false;
  *data = p;
  *cap = static_cast<uint32_t>(grown);
  return true;
}

void vec_free(void* data) { free(data); }

void Arena::free_all() {
  for (void* b : blocks_) vec_free(b);
  blocks_.clear();
}

} // namespace velto
