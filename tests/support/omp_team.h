// Team-size control for the back-end tests. Each guard changes the calling
// thread's OpenMP setting for its scope and restores it when it ends, so no
// test leaves another one a changed setting. Without OpenMP every guard is a
// no-op and the kernels run their parallel parts in turn.
#pragma once

#if VY_USE_OPENMP
#include <omp.h>
#endif

namespace cryptolib::test {

// Team size of the parallel regions opened while the guard lives.
class TeamSizeGuard {
 public:
  explicit TeamSizeGuard(int threads) {
#if VY_USE_OPENMP
    saved_ = omp_get_max_threads();
    omp_set_num_threads(threads);
#else
    (void)threads;
#endif
  }
  ~TeamSizeGuard() {
#if VY_USE_OPENMP
    omp_set_num_threads(saved_);
#endif
  }
  TeamSizeGuard(const TeamSizeGuard&) = delete;
  TeamSizeGuard& operator=(const TeamSizeGuard&) = delete;

 private:
  int saved_ = 1;
};

// Lets a kernel called inside a parallel region open a nested team, as the
// library's factories do (levels 2), or run it on a team of one (levels 1);
// restores the previous setting.
class NestedParallelismGuard {
 public:
  explicit NestedParallelismGuard(int levels = 2) {
#if VY_USE_OPENMP
    saved_ = omp_get_max_active_levels();
    omp_set_max_active_levels(levels);
#else
    (void)levels;
#endif
  }
  ~NestedParallelismGuard() {
#if VY_USE_OPENMP
    omp_set_max_active_levels(saved_);
#endif
  }
  NestedParallelismGuard(const NestedParallelismGuard&) = delete;
  NestedParallelismGuard& operator=(const NestedParallelismGuard&) = delete;

 private:
  int saved_ = 1;
};

}  // namespace cryptolib::test
