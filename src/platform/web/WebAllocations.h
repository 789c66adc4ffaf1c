// Heap allocations counted in the browser build: the page's module replaces the global operator
// new with one that counts (a single add: the page has one thread), so the host's frame figures
// and the benchmarks can tell a warm frame that allocates.
#pragma once

namespace engine {

// Allocations through operator new since the module started.
long long WebAllocationCount();

}  // namespace engine
