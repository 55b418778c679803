// Lets the parallel regions that a call opens inside one of its own regions
// run on teams of their own for the length of the call: libgomp's default
// would run such a nested region on one thread without a word. The calling
// thread's setting is restored when the guard ends.
#pragma once

#if VY_USE_OPENMP
#include <omp.h>
#endif

namespace cryptolib {

class TOmpNestingGuard {
 public:
  explicit TOmpNestingGuard(int levels = 2) {
#if VY_USE_OPENMP
    saved_ = omp_get_max_active_levels();
    if (saved_ < levels) omp_set_max_active_levels(levels);
#else
    (void)levels;
#endif
  }
  ~TOmpNestingGuard() {
#if VY_USE_OPENMP
    omp_set_max_active_levels(saved_);
#endif
  }
  TOmpNestingGuard(const TOmpNestingGuard&) = delete;
  TOmpNestingGuard& operator=(const TOmpNestingGuard&) = delete;

 private:
  int saved_ = 1;
};

}  // namespace cryptolib
