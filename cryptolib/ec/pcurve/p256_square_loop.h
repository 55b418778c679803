// Repeated Montgomery squaring in P-256's prime field on MULX/ADX, the
// element kept in registers from one square to the next: the inversion's
// runs of squarings (the exponent p - 2 is long runs of ones and zeros)
// otherwise pass every square through memory. x86-64 with BMI2 and ADX
// only, which the caller checks.
#pragma once

#include <cstdint>

namespace cryptolib::pcurve {

#if defined(__x86_64__)
// r = the Montgomery square of a, taken `count` times (count >= 1): a and r
// 4 limbs below p, fully reduced; r may be a. A fixed instruction sequence
// for every value of a.
extern "C" void VyP256SquareTimesAdx(uint64_t* r, const uint64_t* a, uint64_t count);
#endif

}  // namespace cryptolib::pcurve
