// edwards25519 on the 51-bit limb field.
#include "cryptolib/rfc8032/ed25519_fast.h"

#include "cryptolib/ec/edwards/edwards25519_limbs.h"

namespace cryptolib {
namespace ed25519_fast {

using ed25519_limbs::Limbs;

// The top word of d is tested on its own, so a d that agrees in its low eight words but has a
// nonzero ninth is refused.
bool IsCurve(const uint32_t p[9], const uint32_t d[9]) { return f25519::IsPrime(p) && Limbs::IsCurveD(d) && d[8] == 0; }

bool IsBasePoint(const uint32_t x[8], const uint32_t y[8]) { return Limbs::IsBasePoint(x, y); }

void MultiplyBase(const uint32_t k[8], uint32_t x[8], uint32_t y[8]) { Limbs::MultiplyBase(k, x, y); }

// A comes before R. All the arrays have the same type, so swapping the two still compiles but
// tests [s]B = A + [k]R.
bool CheckSignature(const uint32_t s[8], const uint32_t k[8], const uint32_t ax[8], const uint32_t ay[8],
                    const uint32_t rx[8], const uint32_t ry[8]) {
  return Limbs::CheckSignature(s, k, ax, ay, rx, ry);
}

bool Decode(const uint8_t in[32], uint32_t x[8], uint32_t y[8]) { return Limbs::Decode(in, x, y); }

}  // namespace ed25519_fast
}  // namespace cryptolib
