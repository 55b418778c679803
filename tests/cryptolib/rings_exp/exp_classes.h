// The lists of ring classes under the exponentiation suites, one
// translation unit per size group (exp_classes_*.cpp).
#pragma once

#include <vector>

#include "exp_checks.h"

namespace cryptolib::test {

// Names within one suite must differ across these lists: GoogleTest rejects duplicate parameter
// names, and a lookup would find just the first.
std::vector<ExpClass> ExpClasses256To1024();
std::vector<ExpClass> ExpClasses1536To3072();
std::vector<ExpClass> ExpClasses3584To16384();

}  // namespace cryptolib::test

// T appears twice so that the reducer works on the ring's own element type: MONT(512, TLargeNum2x,
// TBarrettReducerMx) gives TLargeNum2x<512> with TBarrettReducerMx<512, TLargeNum2x<512>>.
#define MONT(N, T, R) TIntMontRing<N, TBigReg<N>, T<N>, R<N, T<N>>>
#define PRE(N, T, R) TIntMontRingPre<N, TBigReg<N>, T<N>, R<N, T<N>>>
#define MONT_CLASS(SUITE, N, T, R) ExpClassOf<MONT(N, T, R), MontFunctions>(ExpSuite::SUITE)
// The suite is fixed because WindowFunctions has no one-word power: its PowWord fails the test.
#define PRE_CLASS(N, T, R) ExpClassOf<PRE(N, T, R), WindowFunctions>(ExpSuite::kWindow)
// Every back-end / reducer pair, and the five pairs of the 3072-bit rings.
#define ALL_NINE(N)                                                                                           \
  MONT_CLASS(kMontAllPairs, N, TLargeNum, TBarrettReducer), MONT_CLASS(kMontAllPairs, N, TLargeNum, TBarrettReducer2x), \
      MONT_CLASS(kMontAllPairs, N, TLargeNum, TBarrettReducerMx),                                              \
      MONT_CLASS(kMontAllPairs, N, TLargeNum2x, TBarrettReducer),                                              \
      MONT_CLASS(kMontAllPairs, N, TLargeNum2x, TBarrettReducer2x),                                            \
      MONT_CLASS(kMontAllPairs, N, TLargeNum2x, TBarrettReducerMx),                                            \
      MONT_CLASS(kMontAllPairs, N, TLargeNumMx, TBarrettReducer),                                              \
      MONT_CLASS(kMontAllPairs, N, TLargeNumMx, TBarrettReducer2x),                                            \
      MONT_CLASS(kMontAllPairs, N, TLargeNumMx, TBarrettReducerMx)
// Keeps TBarrettReducer under each back-end, plus the 2x and Mx reducers under their own; only the
// first pair counts as single-thread.
#define FIVE(N)                                                                                               \
  MONT_CLASS(kMontAllPairs, N, TLargeNum, TBarrettReducer), MONT_CLASS(kMontAllPairs, N, TLargeNum2x, TBarrettReducer), \
      MONT_CLASS(kMontAllPairs, N, TLargeNum2x, TBarrettReducer2x),                                            \
      MONT_CLASS(kMontAllPairs, N, TLargeNumMx, TBarrettReducer),                                              \
      MONT_CLASS(kMontAllPairs, N, TLargeNumMx, TBarrettReducerMx)
// For sizes without ALL_NINE or FIVE, which already hold this pair in the other suite.
#define SINGLE(N) MONT_CLASS(kMontEverySize, N, TLargeNum, TBarrettReducer)
// Expands to three list entries without a trailing comma, so it sits in a braced list like a
// single entry.
#define MATCHED(N) \
  PRE_CLASS(N, TLargeNum, TBarrettReducer), PRE_CLASS(N, TLargeNum2x, TBarrettReducer2x), PRE_CLASS(N, TLargeNumMx, TBarrettReducerMx)
// Use this or MATCHED for a size, not both: MATCHED contains this entry, and its name would
// repeat.
#define PRE_SINGLE(N) PRE_CLASS(N, TLargeNum, TBarrettReducer)

