#include "core/HeapRest.h"

#include <malloc.h>

namespace tolva {

void HeapRest::configure() {
  // Blocks up to the allocator's largest bound come from the heap (a frame of a 4K page is about that), and
  // the heap's top is kept up to the same: both fixed, so the allocator never raises them on its own and
  // keeps what it likes for good; release() hands back the rest at quiet moments.
  constexpr int bound = 32 * 1024 * 1024;
  mallopt(M_MMAP_THRESHOLD, bound);
  mallopt(M_TRIM_THRESHOLD, bound);
}

void HeapRest::busy() {
  timer_ = clock_.after(quiet_, [] { release(); });
}

void HeapRest::release() { malloc_trim(0); }

}  // namespace tolva
