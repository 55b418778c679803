// Team-size control for the parallel back-end tests; a no-op without OpenMP.
#pragma once

#if VY_USE_OPENMP
#include <omp.h>
#endif

namespace cryptolib::test {

inline void SetTeamSize(int threads) {
#if VY_USE_OPENMP
  omp_set_num_threads(threads);
#else
  (void)threads;
#endif
}

}  // namespace cryptolib::test
