/*
 * Each function opens one parallel region when VY_USE_OPENMP is nonzero, and otherwise calls body
 * directly, ignoring threads.
 */
#include "tests/support/omp_regions.h"

#if VY_USE_OPENMP
#include <omp.h>
#endif

namespace cryptolib::test {

void ParallelFor(int count, int threads, const std::function<void(int)>& body) {
#if VY_USE_OPENMP
#pragma omp parallel for num_threads(threads) schedule(static)
  // The team shares one body, so it must bear concurrent calls and let no exception escape.
  for (int i = 0; i < count; ++i) body(i);
#else
  (void)threads;
  for (int i = 0; i < count; ++i) body(i);
#endif
}

void OnEachTeamThread(int threads, const std::function<void(int)>& body) {
#if VY_USE_OPENMP
#pragma omp parallel num_threads(threads)
  body(omp_get_thread_num());
#else
  (void)threads;
  body(0);
#endif
}

}  // namespace cryptolib::test
