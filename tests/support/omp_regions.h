// The OpenMP regions the back-end tests call the library from. They are
// compiled in a library of their own by the compiler that builds the crypto
// library: the test programs may be compiled by another compiler, whose
// directives would call another OpenMP runtime than the one the library
// runs on. Without OpenMP the bodies run in turn on the calling thread.
#pragma once

#include <functional>

namespace cryptolib::test {

// body(i) for i = 0 ... count - 1, shared out among a team of `threads` as
// a statically scheduled `omp parallel for` (with as many threads as
// iterations, iteration i runs on thread i).
void ParallelFor(int count, int threads, const std::function<void(int)>& body);

// body(its thread number) on every thread of a team of `threads`, as
// `omp parallel num_threads(threads)`; the team may be smaller than asked.
void OnEachTeamThread(int threads, const std::function<void(int)>& body);

}  // namespace cryptolib::test
