// The prime-field curve code's secret-scalar paths under valgrind's memcheck,
// on the field types the library ships: the scalar is marked undefined, so any
// branch or memory address that depends on it, in the curve's steps or in the
// field arithmetic beneath them, is reported and fails the run. P-256 runs on
// its folding reducer, brainpoolP256r1 (a an element) on Barrett's. The ladder
// of Multiply and the fixed-base comb must run clean, the public
// double-and-add must be caught (that case passes only when memcheck fails).
// Run natively the tests only compare with OpenSSL.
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
using BarrettField = TFpField<N, TBarrettReducer<N, Num>>;
using NistField = TFpField<N, TMersenneReducer<N, 0>>;

struct NoBuiltInTable {
  const uint8_t* fixedBaseTable = nullptr;
};

// A curve over its shipped field, and OpenSSL beside it.
struct World {
  World(int nid, bool elementA) : oracle(N, nid, Num::kWords, Num::kWords) {
    Num p{}, a{}, b{};
    std::copy(oracle.polynomial.begin(), oracle.polynomial.end(), p.w);
    std::copy(oracle.orderWords.begin(), oracle.orderWords.end(), n.w);
    std::copy(oracle.aWords.begin(), oracle.aWords.end(), a.w);
    std::copy(oracle.bWords.begin(), oracle.bWords.end(), b.w);
    std::copy(oracle.generator.x.begin(), oracle.generator.x.end(), g.x.w);
    std::copy(oracle.generator.y.begin(), oracle.generator.y.end(), g.y.w);
    orderField = std::make_unique<BarrettField>(n);
    if (elementA) {
      field = std::make_unique<BarrettField>(p);
      curve = std::make_shared<TFpBrEllipticCurveEquationW<N>>(a, b, field.get(), orderField.get());
    } else {
      field = std::make_unique<NistField>(p);
      curve = std::make_shared<TFpEllipticCurveEquationW<N>>(-3, b, field.get(), orderField.get());
    }
  }
  Affine OsslMul(const Num& k) const {
    const CurvePoint r = oracle.Mul(Words(k.w, k.w + Num::kWords), oracle.generator);
    Affine a;
    std::copy(r.x.begin(), r.x.end(), a.x.w);
    std::copy(r.y.begin(), r.y.end(), a.y.w);
    return a;
  }

  BinaryCurveOracle oracle;
  std::unique_ptr<IField<N, Num>> field;
  std::unique_ptr<BarrettField> orderField;
  std::shared_ptr<IEllipticCurveEquation<N, Num>> curve;
  Num n{};
  Affine g;
};

// The curves as types, so that the cases keep their plain names
// (FpSecretScalarSteps/0.Ladder) for the memcheck runs' filters.
template <int Nid, bool ElementA>
struct CurveCase {
  static constexpr int kNid = Nid;
  static constexpr bool kElementA = ElementA;
};

template <class Case>
class FpSecretScalarSteps : public ::testing::Test {
 protected:
  static World& w() {
    static World world(Case::kNid, Case::kElementA);
    return world;
  }
  static Num SecretScalar() {
    const Words k = w().oracle.RandomScalarWords();
    Num s{};
    std::copy(k.begin(), k.end(), s.w);
    VALGRIND_MAKE_MEM_UNDEFINED(s.w, sizeof(uint32_t) * Num::kWords);
    return s;
  }
};

// P-256 (folding reducer, a = -3) and brainpoolP256r1 (Barrett, a an element).
using Curves = ::testing::Types<CurveCase<NID_X9_62_prime256v1, false>, CurveCase<NID_brainpoolP256r1, true>>;
TYPED_TEST_SUITE(FpSecretScalarSteps, Curves);

Num Revealed(Num k) {
  VALGRIND_MAKE_MEM_DEFINED(k.w, sizeof k.w);
  return k;
}

void Reveal(Affine& p) { VALGRIND_MAKE_MEM_DEFINED(&p, sizeof p); }

TYPED_TEST(FpSecretScalarSteps, Ladder) {
  World& w = this->w();
  const Num k = this->SecretScalar();
  Affine r;
  w.curve->Multiply(w.g, k, r);
  Reveal(r);
  EXPECT_TRUE(r.IsEqual(w.OsslMul(Revealed(k))));
}

TYPED_TEST(FpSecretScalarSteps, Comb) {
  World& w = this->w();
  using Pre = TAdditiveGroupPre<N, Affine, Projective, IEllipticCurveEquation<N, Num>, NoBuiltInTable>;
  std::unique_ptr<Pre> group(new Pre(w.g, w.n, w.curve, 1, nullptr));
  const Num k = this->SecretScalar();
  Affine r;
  group->MultiplyBase(k, r);
  Reveal(r);
  EXPECT_TRUE(r.IsEqual(w.OsslMul(Revealed(k))));
}

// Public scalars start at their top bit: memcheck must see that.
TYPED_TEST(FpSecretScalarSteps, PublicDoubleAndAddIsFlagged) {
  World& w = this->w();
  const Num k = this->SecretScalar();
  Affine r;
  w.curve->MultiplyPublic(w.g, k, r);
  Reveal(r);
  EXPECT_TRUE(r.IsEqual(w.OsslMul(Revealed(k))));
}

}  // namespace
}  // namespace cryptolib::ec::test
