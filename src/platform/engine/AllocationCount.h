// Heap allocations counted: linking the allocation_count library replaces the global operator
// new and delete with ones that count (one relaxed add each). The browser's module ships it, so
// the page's frame figures can tell a warm frame that allocates; the benchmarks link it too. The
// desktop game does not.
#pragma once

namespace engine {

// Allocations through operator new since the program started.
long long AllocationCount();

}  // namespace engine
