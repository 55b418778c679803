// Lets the parallel regions a call opens inside one region of its own run
// on teams of their own: raises the calling thread's limit of active
// levels for the call and restores it when the scope ends, so the caller's
// setting is never left changed. Without OpenMP it does nothing.
#pragma once

#if VY_USE_OPENMP
#include <omp.h>
#endif

namespace cryptolib {

class TNestedRegionScope {
 public:
  // levels: the regions the call nests below the current level.
  explicit TNestedRegionScope(bool active, int levels = 2) {
#if VY_USE_OPENMP
    if (!active) return;
    saved_ = omp_get_max_active_levels();
    const int wanted = omp_get_active_level() + levels;
    if (wanted > saved_) {
      omp_set_max_active_levels(wanted);
      changed_ = true;
    }
#else
    (void)active;
    (void)levels;
#endif
  }
  ~TNestedRegionScope() {
#if VY_USE_OPENMP
    if (changed_) omp_set_max_active_levels(saved_);
#endif
  }
  TNestedRegionScope(const TNestedRegionScope&) = delete;
  TNestedRegionScope& operator=(const TNestedRegionScope&) = delete;

 private:
  [[maybe_unused]] int saved_ = 0;  // unused without OpenMP
  [[maybe_unused]] bool changed_ = false;
};

}  // namespace cryptolib
