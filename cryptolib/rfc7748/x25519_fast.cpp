// curve25519 with its ladder in AVX-512 IFMA lanes where the processor has
// them, on the 64-bit limb field where it has BMI2 and ADX, on the 51-bit
// limb field otherwise; and its base multiples through edwards25519's table.
#include "cryptolib/rfc7748/x25519_fast.h"

#include <cstring>
#include <initializer_list>

#include "cryptolib/common/cpu_features.h"
#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/ec/edwards/edwards25519_limbs.h"
#include "cryptolib/ec/edwards/montgomery_limbs.h"
#include "cryptolib/rfc7748/x25519_ifma.h"
#include "cryptolib/rings/field25519.h"
#include "cryptolib/rings/field25519_adx.h"

namespace cryptolib {
namespace x25519_fast {

namespace {

using namespace f25519;

// 0 and 1 as they are, otherwise Atkin's root for p = 5 (mod 8):
// gamma = (2f)^((p - 5) / 8), i = 2f gamma^2, root = f gamma (i - 1). Either
// field's arithmetic is found with its element type.
template <class Fe>
bool AtkinRoot(const Fe& f, Fe& root) {
  Fe one{};
  one.v[0] = 1;
  if (ZeroMask(f) != 0 || EqualMask(f, one) != 0) {
    root = f;
    return true;
  }
  const Fe d = Add(f, f);
  const Fe gamma = PowP58(d);
  const Fe i = Mul(Sqr(gamma), d);
  root = Mul(Mul(f, gamma), Sub(i, one));
  return EqualMask(Sqr(root), f) != 0;
}

struct Curve25519 {
  using Fe = f25519::Fe;
  static constexpr int kBytes = 32;
  static constexpr uint32_t kA = 486662;
  static constexpr uint32_t kA24 = 121665;
  static Fe FromBytes(const uint8_t* s) { return f25519::FromBytes(s); }
  static void ToBytes(uint8_t* s, const Fe& a) { f25519::ToBytes(s, a); }
  // Each operand of these in the ladder is a product (limbs below 2^51 +
  // 2^12), a starting value 1, 0 or u (below 2^51), or e a24 (below 2^51 +
  // 2^39): the uncarried sums and differences stay below 2^53, which Mul,
  // Sqr and MulSmall take.
  static Fe LadderAdd(const Fe& a, const Fe& b) { return AddUncarried(a, b); }
  static Fe LadderSub(const Fe& a, const Fe& b) { return SubUncarried(a, b); }
  static bool SquareRoot(const Fe& f, Fe& root) { return AtkinRoot(f, root); }
};

using Limbs = montgomery_limbs::TLimbMontgomery<Curve25519>;

#if defined(__x86_64__)
// The same curve on four 64-bit limbs: every element is a valid operand of
// every operation, so the ladder's sums and differences are the plain ones.
struct Curve25519Adx {
  using Fe = f25519_adx::Fe;
  static constexpr int kBytes = 32;
  static constexpr uint32_t kA = 486662;
  static constexpr uint32_t kA24 = 121665;
  static Fe FromBytes(const uint8_t* s) { return f25519_adx::FromBytes(s); }
  static void ToBytes(uint8_t* s, const Fe& a) { f25519_adx::ToBytes(s, a); }
  static Fe LadderAdd(const Fe& a, const Fe& b) { return f25519_adx::Add(a, b); }
  static Fe LadderSub(const Fe& a, const Fe& b) { return f25519_adx::Sub(a, b); }
  static bool SquareRoot(const Fe& f, Fe& root) { return AtkinRoot(f, root); }
};

using AdxLimbs = montgomery_limbs::TLimbMontgomery<Curve25519Adx>;

// The 51-bit limb curve with its ladder in the lanes of AVX-512 IFMA vectors;
// the inversion, the square root and the recovery of v stay on the limbs
// (their chains of squares, measured on a Zen 4 processor, run faster there
// than on the 64-bit limbs).
struct Curve25519Ifma : Curve25519 {
  static void Ladder(const Fe& u, const uint32_t* k, Fe& x2, Fe& z2, Fe& x3, Fe& z3) {
    x25519_ifma::Ladder(u.v, k, x2.v, z2.v, x3.v, z3.v);
  }
};

using IfmaLimbs = montgomery_limbs::TLimbMontgomery<Curve25519Ifma>;
#endif

// sqrt(-486664) with the sign that maps edwards25519's base point to
// curve25519's, whose v is odd.
const Fe& MapFactor() {
  static const Fe c = [] {
    const Fe a = Neg(FromWord(Curve25519::kA + 2));
    Fe r = Mul(a, PowP58(a));  // a^((p + 3) / 8), a root of a or of -a
    if (EqualMask(Sqr(r), a) == 0) r = Mul(r, SqrtMinusOne());
    const uint32_t one[8] = {1};
    Fe x, y, z;
    ed25519_limbs::Limbs::MultiplyBaseProjective(one, x, y, z);
    const Fe vB = Mul(Mul(Mul(r, Add(z, y)), z), Invert(Mul(Sub(z, y), x)));
    if (Parity(vB) == 0) r = Neg(r);
    return r;
  }();
  return c;
}

}  // namespace

bool IfmaUsable() {
  static const bool usable = x25519_ifma::kBuilt && CpuHas(CpuFeature::kAvx512Ifma);
  return usable;
}

bool MulxAdxUsable() {
  static const bool usable = f25519_adx::kBuilt && CpuHas(CpuFeature::kBmi2) && CpuHas(CpuFeature::kAdx);
  return usable;
}

namespace portable {
void LadderU(const uint32_t u[8], const uint32_t k[8], uint32_t out[8]) { Limbs::LadderU(u, k, out); }
void Multiply(const uint32_t u[8], const uint32_t v[8], const uint32_t k[8], uint32_t ru[8], uint32_t rv[8]) {
  Limbs::Multiply(u, v, k, ru, rv);
}
bool Decompress(const uint32_t u[8], uint32_t v[8]) { return Limbs::Decompress(u, v); }
}  // namespace portable

#if defined(__x86_64__)
namespace mulx_adx {
void LadderU(const uint32_t u[8], const uint32_t k[8], uint32_t out[8]) { AdxLimbs::LadderU(u, k, out); }
void Multiply(const uint32_t u[8], const uint32_t v[8], const uint32_t k[8], uint32_t ru[8], uint32_t rv[8]) {
  AdxLimbs::Multiply(u, v, k, ru, rv);
}
bool Decompress(const uint32_t u[8], uint32_t v[8]) { return AdxLimbs::Decompress(u, v); }
}  // namespace mulx_adx

namespace ifma {
void LadderU(const uint32_t u[8], const uint32_t k[8], uint32_t out[8]) { IfmaLimbs::LadderU(u, k, out); }
void Multiply(const uint32_t u[8], const uint32_t v[8], const uint32_t k[8], uint32_t ru[8], uint32_t rv[8]) {
  IfmaLimbs::Multiply(u, v, k, ru, rv);
}
bool Decompress(const uint32_t u[8], uint32_t v[8]) { return IfmaLimbs::Decompress(u, v); }
}  // namespace ifma
#endif

// The IFMA lanes where the processor has them, else the 64-bit limbs where
// it has MULX and ADCX/ADOX, else the 51-bit limbs. Off x86-64 neither
// usable function is true and the portable field runs.
#if defined(__x86_64__)
namespace with_ifma = ifma;
namespace with_mulx_adx = mulx_adx;
#else
namespace with_ifma = portable;
namespace with_mulx_adx = portable;
#endif

void LadderU(const uint32_t u[8], const uint32_t k[8], uint32_t out[8]) {
  if (IfmaUsable()) return with_ifma::LadderU(u, k, out);
  if (MulxAdxUsable()) return with_mulx_adx::LadderU(u, k, out);
  portable::LadderU(u, k, out);
}

void Multiply(const uint32_t u[8], const uint32_t v[8], const uint32_t k[8], uint32_t ru[8], uint32_t rv[8]) {
  if (IfmaUsable()) return with_ifma::Multiply(u, v, k, ru, rv);
  if (MulxAdxUsable()) return with_mulx_adx::Multiply(u, v, k, ru, rv);
  portable::Multiply(u, v, k, ru, rv);
}

bool Decompress(const uint32_t u[8], uint32_t v[8]) {
  if (IfmaUsable()) return with_ifma::Decompress(u, v);
  if (MulxAdxUsable()) return with_mulx_adx::Decompress(u, v);
  return portable::Decompress(u, v);
}

bool IsBasePoint(const uint32_t u[8], const uint32_t v[8]) {
  struct Point {
    uint32_t u[8], v[8];
  };
  static const Point base = [] {
    const uint32_t one[8] = {1};
    Point b;
    MultiplyBase(one, b.u, b.v);
    return b;
  }();
  return std::memcmp(base.u, u, sizeof base.u) == 0 && std::memcmp(base.v, v, sizeof base.v) == 0;
}

void MultiplyBase(const uint32_t k[8], uint32_t ru[8], uint32_t rv[8]) {
  Fe x, y, z;
  ed25519_limbs::Limbs::MultiplyBaseProjective(k, x, y, z);
  // u = (z + y) / (z - y), v = c (z + y) z / ((z - y) x); the neutral point
  // (z = y) becomes the point at infinity (0, 1).
  const Fe sum = Add(z, y), gap = Sub(z, y);
  const Fe inv = Invert(Mul(gap, x));
  Fe u = Mul(Mul(sum, x), inv);
  Fe v = Mul(Mul(Mul(MapFactor(), sum), z), inv);
  CondMove(v, One(), ZeroMask(gap));
  Limbs::ToWords(u, ru);
  Limbs::ToWords(v, rv);
  for (Fe* t : {&x, &y, &z, &u, &v}) SecureWipe(t, sizeof *t);
}

}  // namespace x25519_fast
}  // namespace cryptolib
