/*
 * Wraps the register form of T for a single pair of words and reports whether the processor can
 * run it; other platforms get stubs so that callers still link.
 */
#include "cryptolib/sym/strumok/strumok_gfni.h"

#include "cryptolib/sym/kalyna/kalyna_gfni_block.h"

namespace cryptolib {

#if defined(__x86_64__)

bool StrumokGfniInUse() {
  static const bool inUse = KalynaGfniBlockAvailable();
  return inUse;
}

VY_GFNI void StrumokTransformGfniPair(const KalynaGfniParams& p, uint64_t x0, uint64_t x1, uint64_t& y0,
                                      uint64_t& y1) {
  const StrumokGfniRegisters registers = LoadStrumokGfni(p);
  // The branch must match the matrix form the terms were built for: only the non-circulant one
  // maps the sum back from the AES field.
  if (p.circulant) StrumokTransformGfniPair<true>(registers, x0, x1, y0, y1);
  else StrumokTransformGfniPair<false>(registers, x0, x1, y0, y1);
}

#else

bool StrumokGfniInUse() { return false; }
// Never reached: StrumokGfniInUse() is false here.
void StrumokTransformGfniPair(const KalynaGfniParams& p, uint64_t x0, uint64_t x1, uint64_t& y0, uint64_t& y1) {
  (void)p;
  y0 = x0;
  y1 = x1;
}

#endif

}  // namespace cryptolib
