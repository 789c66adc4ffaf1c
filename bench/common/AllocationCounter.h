// Counts heap allocations made through operator new, for "allocations per frame" figures.
// Linking bench_common replaces the global operator new and delete.
#pragma once

namespace bench {

// Allocations since the program started.
long long AllocationCount();

// Allocations made while it lives.
class AllocationScope {
  public:
    AllocationScope() : start_(AllocationCount()) {}
    long long count() const { return AllocationCount() - start_; }

  private:
    long long start_;
};

}  // namespace bench
