// The exponentiation chains of the field of curve448 and edwards448,
// compiled once for the X448 and Ed448 units that share them.
#include "cryptolib/rings/field448.h"

namespace cryptolib {
namespace f448 {

void PowHead(const Fe& a, Fe& x222, Fe& x3) {
  const Fe x2 = Mul(Sqr(a), a);
  x3 = Mul(Sqr(x2), a);
  const Fe x6 = Mul(SqrTimes(x3, 3), x3);
  const Fe x12 = Mul(SqrTimes(x6, 6), x6);
  const Fe x24 = Mul(SqrTimes(x12, 12), x12);
  const Fe x48 = Mul(SqrTimes(x24, 24), x24);
  const Fe x96 = Mul(SqrTimes(x48, 48), x48);
  const Fe x192 = Mul(SqrTimes(x96, 96), x96);
  const Fe x216 = Mul(SqrTimes(x192, 24), x24);
  const Fe x219 = Mul(SqrTimes(x216, 3), x3);
  x222 = Mul(SqrTimes(x219, 3), x3);
}

Fe Invert(const Fe& a) {
  Fe x222, x3;
  PowHead(a, x222, x3);
  const Fe x223 = Mul(Sqr(x222), a);
  const Fe low = Mul(SqrTimes(x222, 2), a);  // a^(2^224 - 3)
  return Mul(SqrTimes(x223, 225), low);
}

}  // namespace f448
}  // namespace cryptolib
