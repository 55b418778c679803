// edwards448's point decoding on the 56-bit limb field.
#include "cryptolib/rfc8032/ed448_fast.h"

#include "cryptolib/rfc8032/ed448_limbs.h"

namespace cryptolib {
namespace ed448_fast {

using detail::Limbs;

bool IsCurve(const uint32_t p[15], const uint32_t d[15]) { return f448::IsPrime(p) && Limbs::IsCurveD(d) && d[14] == 0; }

bool Decode(const uint8_t in[57], uint32_t x[14], uint32_t y[14]) { return Limbs::Decode(in, x, y); }

}  // namespace ed448_fast
}  // namespace cryptolib
