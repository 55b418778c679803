// The prime-field curve code's secret-scalar paths under valgrind's memcheck:
// the scalar is marked undefined, so any branch or memory address that
// depends on it is reported and fails the run. The curve runs over a field
// whose products, sums and differences are GMP's side-channel-silent mpn_sec
// and mpn_cnd functions, so that what memcheck sees is the curve's own steps:
// the ladder of Multiply and the fixed-base comb must run clean, the public
// double-and-add must be caught (that case passes only when memcheck fails).
// Run natively the tests only compare with OpenSSL.
#include <gmp.h>
#include <gtest/gtest.h>
#include <valgrind/memcheck.h>

#include <cstring>
#include <memory>

#include "cryptolib/ec/fp/fp_curve_variants.h"
#include "cryptolib/ec/group_instances.h"
#include "cryptolib/f2mcurves/oracle/binary_curve_oracle.h"
#include "cryptolib/rings/ring_instances.h"

namespace cryptolib::ec::test {
namespace {

constexpr int N = 256;
using Num = TBigNum<N>;
using Affine = TAffineECPoint<N, Num>;
using Projective = TPrjECPoint<N, Num>;
using Plain = TFpField<N, TBarrettReducer<N, Num>>;
constexpr int kLimbs = N / GMP_NUMB_BITS;

// GF(p) with the slots the secret paths use in constant time; the others go
// to the library's field, for public values only.
class SilentField final : public Plain {
 public:
  explicit SilentField(const Num& p) : Plain(p) {
    std::memcpy(m_, p.w, sizeof m_);
    scratch_ = std::max(mpn_sec_mul_itch(kLimbs, kLimbs), mpn_sec_div_r_itch(2 * kLimbs, kLimbs));
  }

  void Mul(const Num& a, const Num& b, Num& r) const override {
    mp_limb_t x[kLimbs], y[kLimbs], product[2 * kLimbs];
    std::vector<mp_limb_t> t(scratch_);
    Load(a, x);
    Load(b, y);
    mpn_sec_mul(product, x, kLimbs, y, kLimbs, t.data());
    mpn_sec_div_r(product, 2 * kLimbs, m_, kLimbs, t.data());
    Store(product, r);
  }
  void Sqr(const Num& a, Num& r) const override { Mul(a, a, r); }
  void MulWord(const Num& a, uint32_t w, Num& r) const override {
    Num word{};
    word.w[0] = w;
    Mul(a, word, r);
  }
  void Add(const Num& a, const Num& b, Num& r) const override {
    mp_limb_t x[kLimbs], y[kLimbs], reduced[kLimbs];
    Load(a, x);
    Load(b, y);
    const mp_limb_t carry = mpn_add_n(x, x, y, kLimbs);
    const mp_limb_t borrow = mpn_sub_n(reduced, x, m_, kLimbs);
    mpn_cnd_swap(carry | (borrow ^ 1), x, reduced, kLimbs);
    Store(x, r);
  }
  void Sub(const Num& a, const Num& b, Num& r) const override {
    mp_limb_t x[kLimbs], y[kLimbs];
    Load(a, x);
    Load(b, y);
    const mp_limb_t borrow = mpn_sub_n(x, x, y, kLimbs);
    mpn_cnd_add_n(borrow, x, x, m_, kLimbs);
    Store(x, r);
  }
  void AddInPlace(const Num& b, Num& a) const override { Add(a, b, a); }
  void SubInPlace(const Num& b, Num& a) const override { Sub(a, b, a); }

 private:
  static void Load(const Num& a, mp_limb_t* x) { std::memcpy(x, a.w, sizeof(mp_limb_t) * kLimbs); }
  static void Store(const mp_limb_t* x, Num& r) {
    std::memset(r.w, 0, sizeof(uint32_t) * Num::kWords);
    std::memcpy(r.w, x, sizeof(mp_limb_t) * kLimbs);
  }

  mp_limb_t m_[kLimbs];
  size_t scratch_ = 0;
};

struct NoBuiltInTable {
  const uint8_t* fixedBaseTable = nullptr;
};

// P-256 with the silent field, and OpenSSL beside it.
struct World {
  World() : oracle(N, NID_X9_62_prime256v1, Num::kWords, Num::kWords) {
    Num p{}, b{};
    std::copy(oracle.polynomial.begin(), oracle.polynomial.end(), p.w);
    std::copy(oracle.orderWords.begin(), oracle.orderWords.end(), n.w);
    std::copy(oracle.bWords.begin(), oracle.bWords.end(), b.w);
    std::copy(oracle.generator.x.begin(), oracle.generator.x.end(), g.x.w);
    std::copy(oracle.generator.y.begin(), oracle.generator.y.end(), g.y.w);
    field = std::make_unique<SilentField>(p);
    orderField = std::make_unique<Plain>(n);
    curve = std::make_shared<TFpEllipticCurveEquationW<N>>(-3, b, field.get(), orderField.get());
  }
  Affine OsslMul(const Num& k) const {
    const CurvePoint r = oracle.Mul(Words(k.w, k.w + Num::kWords), oracle.generator);
    Affine a;
    std::copy(r.x.begin(), r.x.end(), a.x.w);
    std::copy(r.y.begin(), r.y.end(), a.y.w);
    return a;
  }

  BinaryCurveOracle oracle;
  std::unique_ptr<SilentField> field;
  std::unique_ptr<Plain> orderField;
  std::shared_ptr<IEllipticCurveEquation<N, Num>> curve;
  Num n{};
  Affine g;
};

World& TheWorld() {
  static World world;
  return world;
}

Num SecretScalar() {
  const Words k = TheWorld().oracle.RandomScalarWords();
  Num s{};
  std::copy(k.begin(), k.end(), s.w);
  VALGRIND_MAKE_MEM_UNDEFINED(s.w, sizeof(uint32_t) * Num::kWords);
  return s;
}

Num Revealed(Num k) {
  VALGRIND_MAKE_MEM_DEFINED(k.w, sizeof k.w);
  return k;
}

void Reveal(Affine& p) { VALGRIND_MAKE_MEM_DEFINED(&p, sizeof p); }

TEST(FpSecretScalarSteps, Ladder) {
  World& w = TheWorld();
  const Num k = SecretScalar();
  Affine r;
  w.curve->Multiply(w.g, k, r);
  Reveal(r);
  EXPECT_TRUE(r.IsEqual(w.OsslMul(Revealed(k))));
}

TEST(FpSecretScalarSteps, Comb) {
  World& w = TheWorld();
  using Pre = TAdditiveGroupPre<N, Affine, Projective, IEllipticCurveEquation<N, Num>, NoBuiltInTable>;
  std::unique_ptr<Pre> group(new Pre(w.g, w.n, w.curve, 1, nullptr));
  const Num k = SecretScalar();
  Affine r;
  group->MultiplyBase(k, r);
  Reveal(r);
  EXPECT_TRUE(r.IsEqual(w.OsslMul(Revealed(k))));
}

// Public scalars start at their top bit: memcheck must see that.
TEST(FpSecretScalarSteps, PublicDoubleAndAddIsFlagged) {
  World& w = TheWorld();
  const Num k = SecretScalar();
  Affine r;
  w.curve->MultiplyPublic(w.g, k, r);
  Reveal(r);
  EXPECT_TRUE(r.IsEqual(w.OsslMul(Revealed(k))));
}

}  // namespace
}  // namespace cryptolib::ec::test
