#include "cryptolib/common/crand.h"

namespace cryptolib {

namespace {
// Linear congruential step of the classic C runtime; its bits 16 ... 30 are the
// output, the low bits of such a generator being poor.
thread_local uint32_t t_crandState = 1;
}  // namespace

int32_t CRand15() {
  t_crandState = t_crandState * 214013u + 2531011u;
  return static_cast<int32_t>((t_crandState >> 16) & 0x7FFFu);
}

void CSRand15(uint32_t seed) { t_crandState = seed; }

}  // namespace cryptolib
