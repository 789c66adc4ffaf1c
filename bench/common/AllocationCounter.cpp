// The benchmarks' allocation count: the counting operator new of the platform's allocation_count
// library, which bench_common links (the browser's module has the same one).
#include "common/AllocationCounter.h"

#include "platform/engine/AllocationCount.h"

namespace bench {
long long AllocationCount() {
    return engine::AllocationCount();
}
}  // namespace bench
