// curve448 on the 56-bit limb field.
#include "cryptolib/rfc7748/x448_fast.h"

#include "cryptolib/rings/field448.h"
#include "cryptolib/ec/edwards/montgomery_limbs.h"

namespace cryptolib {
namespace x448_fast {

namespace {

struct Curve448 {
  using Fe = f448::Fe;
  static constexpr int kBytes = 56;
  static constexpr uint32_t kA = 156326;
  static constexpr uint32_t kA24 = 39081;
  static Fe FromBytes(const uint8_t* s) { return f448::FromBytes(s); }
  static void ToBytes(uint8_t* s, const Fe& a) { f448::ToBytes(s, a); }
  // p = 3 (mod 4): root = f^((p + 1) / 4).
  static bool SquareRoot(const Fe& f, Fe& root) {
    root = f448::PowP14(f);
    return f448::EqualMask(f448::Sqr(root), f) != 0;
  }
};

using Limbs = montgomery_limbs::TLimbMontgomery<Curve448>;

}  // namespace

void LadderU(const uint32_t u[14], const uint32_t k[14], uint32_t out[14]) { Limbs::LadderU(u, k, out); }

void Multiply(const uint32_t u[14], const uint32_t v[14], const uint32_t k[14], uint32_t ru[14], uint32_t rv[14]) {
  Limbs::Multiply(u, v, k, ru, rv);
}

bool Decompress(const uint32_t u[14], uint32_t v[14]) { return Limbs::Decompress(u, v); }

}  // namespace x448_fast
}  // namespace cryptolib
