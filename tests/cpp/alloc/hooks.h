// Control of the allocation hooks (hooks.cpp): count, fail and track the allocations of a stretch
// of the test.
#ifndef VELTO_TESTS_ALLOC_HOOKS_H
#define VELTO_TESTS_ALLOC_HOOKS_H

namespace velto::test {

// From now on count allocations and remember the blocks they return; the allocation with index
// `fail_at` (from 0; -1 for none) fails, and with `fail_rest` every later one as well.
void watch(long fail_at, bool fail_rest);
// Stops counting, failing and remembering (frees still forget blocks); returns the count.
long stop_watching();
// Blocks allocated while watching and not freed since; -1 when the record overflowed.
long live_allocations();

} // namespace velto::test

#endif
