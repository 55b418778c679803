// The named prime curves' fast secret multiplications under valgrind's
// memcheck: the scalar is marked undefined, so a branch or a memory address
// that depends on it fails the run. The variable-point window, the
// generator table, the inverse modulo n and the signing equations must run
// clean on P-256 (4 limbs) and P-521 (9 limbs), and so must P-256's and
// P-521's field inversions (division steps, and P-256's power over the
// squaring loop); the public NAF, which branches on its digits, must be
// caught (that case passes only when memcheck fails). Valgrind's virtual
// processor reports no ADX, so those runs take the portable field products;
// the MULX/ADX ones, which it still executes, are checked apart on P-256's
// curve as the processors with ADX instantiate it. Run natively the cases
// compare with OpenSSL.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>
#include <valgrind/memcheck.h>

#include <array>
#include <iterator>
#include <memory>
#include <vector>

#include "cryptolib/common/cpu_features.h"
#include "cryptolib/ec/pcurve/base_comb.h"
#include "cryptolib/ec/pcurve/fast_order_inverse.h"
#include "cryptolib/ec/pcurve/fast_prime_curve.h"
#include "cryptolib/ec/pcurve/fast_prime_curve_impl.h"
#include "cryptolib/ec/pcurve/mont_field.h"
#include "cryptolib/ec/pcurve/unsaturated521_field.h"

namespace cryptolib::pcurve::memcheck_test {
namespace {

using Words = std::vector<uint32_t>;

// A curve in OpenSSL, its fast path and a random scalar below n.
struct CurveSetup {
  explicit CurveSetup(int nid) : group(EC_GROUP_new_by_curve_name(nid), EC_GROUP_free) {
    BIGNUM *p = BN_new(), *a = BN_new(), *b = BN_new(), *k = BN_new();
    EC_GROUP_get_curve(group.get(), p, a, b, nullptr);
    words = (BN_num_bits(p) + 63) / 64 * 2;
    const Words pw = ToWords(p), aw = ToWords(a), bw = ToWords(b), nw = ToWords(EC_GROUP_get0_order(group.get()));
    fast = FindFastPrimeCurve(pw.data(), aw.data(), bw.data(), nw.data(), words);
    orderInverse = FindFastOrderInverse(nw.data(), words);
    BN_CTX* ctx = BN_CTX_new();
    BN_rand_range(k, EC_GROUP_get0_order(group.get()));
    scalar = ToWords(k);
    BIGNUM* inverse = BN_mod_inverse(nullptr, k, EC_GROUP_get0_order(group.get()), ctx);
    expectedInverse = ToWords(inverse);
    BN_free(inverse);
    BN_CTX_free(ctx);
    BIGNUM *gx = BN_new(), *gy = BN_new();
    EC_POINT_get_affine_coordinates(group.get(), EC_GROUP_get0_generator(group.get()), gx, gy, nullptr);
    x = ToWords(gx);
    y = ToWords(gy);
    // Expected k*G.
    EC_POINT* r = EC_POINT_new(group.get());
    EC_POINT_mul(group.get(), r, k, nullptr, nullptr, nullptr);
    EC_POINT_get_affine_coordinates(group.get(), r, gx, gy, nullptr);
    expectedX = ToWords(gx);
    EC_POINT_free(r);
    for (BIGNUM* v : {p, a, b, k, gx, gy}) BN_free(v);
  }
  Words ToWords(const BIGNUM* v) const {
    Words w(static_cast<size_t>(words));
    BN_bn2lebinpad(v, reinterpret_cast<unsigned char*>(w.data()), 4 * words);
    return w;
  }
  // The generator as (x l^2, y l^3, l).
  std::array<Words, 3> JacobianForm(unsigned long scale) const {
    BIGNUM *p = BN_new(), *l = BN_new(), *l2 = BN_new(), *X = BN_new(), *Y = BN_new();
    BN_CTX* ctx = BN_CTX_new();
    EC_GROUP_get_curve(group.get(), p, nullptr, nullptr, ctx);
    BN_set_word(l, scale);
    BN_mod_sqr(l2, l, p, ctx);
    BN_lebin2bn(reinterpret_cast<const unsigned char*>(x.data()), static_cast<int>(4 * x.size()), X);
    BN_lebin2bn(reinterpret_cast<const unsigned char*>(y.data()), static_cast<int>(4 * y.size()), Y);
    BN_mod_mul(X, X, l2, p, ctx);
    BN_mod_mul(Y, Y, l2, p, ctx);
    BN_mod_mul(Y, Y, l, p, ctx);
    std::array<Words, 3> form = {ToWords(X), ToWords(Y), ToWords(l)};
    BN_CTX_free(ctx);
    for (BIGNUM* v : {p, l, l2, X, Y}) BN_free(v);
    return form;
  }
  Words SecretScalar() const {
    Words k = scalar;
    VALGRIND_MAKE_MEM_UNDEFINED(k.data(), sizeof(uint32_t) * k.size());
    return k;
  }

  std::unique_ptr<EC_GROUP, decltype(&EC_GROUP_free)> group;
  int words = 0;
  const IFastPrimeCurve* fast = nullptr;
  const IFastOrderInverse* orderInverse = nullptr;
  Words scalar, x, y, expectedX, expectedInverse;
};

class FastPrimeCurveSecret : public ::testing::TestWithParam<int> {};

TEST_P(FastPrimeCurveSecret, VariablePoint) {
  const CurveSetup s(GetParam());
  ASSERT_NE(s.fast, nullptr);
  const Words k = s.SecretScalar();
  Words rx(s.x.size()), ry(s.x.size());
  s.fast->MultiplySecret(s.x.data(), s.y.data(), k.data(), rx.data(), ry.data());
  VALGRIND_MAKE_MEM_DEFINED(rx.data(), sizeof(uint32_t) * rx.size());
  EXPECT_EQ(rx, s.expectedX);
}

// The same multiplication at the point given in Jacobian coordinates
// (x l^2, y l^3, l) for l = 3: the table built from them, the scalar's
// steps as above.
TEST_P(FastPrimeCurveSecret, VariableJacobianPoint) {
  const CurveSetup s(GetParam());
  ASSERT_NE(s.fast, nullptr);
  const std::array<Words, 3> form = s.JacobianForm(3);
  const Words k = s.SecretScalar();
  Words rx(s.x.size()), ry(s.x.size());
  ASSERT_TRUE(s.fast->MultiplySecretAtJacobian(form[0].data(), form[1].data(), form[2].data(), k.data(), rx.data(),
                                               ry.data()));
  VALGRIND_MAKE_MEM_DEFINED(rx.data(), sizeof(uint32_t) * rx.size());
  EXPECT_EQ(rx, s.expectedX);
}

TEST_P(FastPrimeCurveSecret, Generator) {
  const CurveSetup s(GetParam());
  ASSERT_NE(s.fast, nullptr);
  const Words k = s.SecretScalar();
  Words rx(s.x.size()), ry(s.x.size());
  s.fast->MultiplyBaseSecret(k.data(), rx.data(), ry.data());
  VALGRIND_MAKE_MEM_DEFINED(rx.data(), sizeof(uint32_t) * rx.size());
  EXPECT_EQ(rx, s.expectedX);
}

// The nonce's inverse modulo n, as the signers take it.
TEST_P(FastPrimeCurveSecret, OrderInverse) {
  const CurveSetup s(GetParam());
  ASSERT_NE(s.orderInverse, nullptr);
  const Words k = s.SecretScalar();
  Words r(k.size());
  s.orderInverse->Invert(k.data(), r.data());
  VALGRIND_MAKE_MEM_DEFINED(r.data(), sizeof(uint32_t) * r.size());
  EXPECT_EQ(r, s.expectedInverse);
}

TEST_P(FastPrimeCurveSecret, PublicNafIsFlagged) {
  const CurveSetup s(GetParam());
  ASSERT_NE(s.fast, nullptr);
  const Words k = s.SecretScalar();
  Words rx(s.x.size()), ry(s.x.size());
  s.fast->MultiplyPublic(s.x.data(), s.y.data(), k.data(), s.words, rx.data(), ry.data());
  VALGRIND_MAKE_MEM_DEFINED(rx.data(), sizeof(uint32_t) * rx.size());
  EXPECT_EQ(rx, s.expectedX);
}

#if defined(__x86_64__)
// P-256's secret multiplications over the MULX/ADX field products. Under
// valgrind they run whatever its processor reports (it translates MULX and
// ADCX/ADOX); natively only where the processor has them.
TEST(FastPrimeCurveSecretMulxAdx, P256) {
  if (!RUNNING_ON_VALGRIND && !(CpuHas(CpuFeature::kBmi2) && CpuHas(CpuFeature::kAdx)))
    GTEST_SKIP() << "no MULX/ADX on this processor, or the portable code is forced";
  static const TFastPrimeCurve<TWithMulxAdx<P256Params>> curve;
  const CurveSetup s(NID_X9_62_prime256v1);
  const Words k = s.SecretScalar();
  Words rx(s.x.size()), ry(s.x.size());
  curve.MultiplyBaseSecret(k.data(), rx.data(), ry.data());
  VALGRIND_MAKE_MEM_DEFINED(rx.data(), sizeof(uint32_t) * rx.size());
  EXPECT_EQ(rx, s.expectedX);
  curve.MultiplySecret(s.x.data(), s.y.data(), k.data(), rx.data(), ry.data());
  VALGRIND_MAKE_MEM_DEFINED(rx.data(), sizeof(uint32_t) * rx.size());
  EXPECT_EQ(rx, s.expectedX);
  const std::array<Words, 3> form = s.JacobianForm(3);
  ASSERT_TRUE(curve.MultiplySecretAtJacobian(form[0].data(), form[1].data(), form[2].data(), k.data(), rx.data(),
                                             ry.data()));
  VALGRIND_MAKE_MEM_DEFINED(rx.data(), sizeof(uint32_t) * rx.size());
  EXPECT_EQ(rx, s.expectedX);
  // The general 4-limb product (the orders' fields, secp256k1, brainpool)
  // by an inversion of k, here in secp256k1's field, whose p is above k.
  using Field = TMontField<TWithMulxAdx<Secp256k1Params>>;
  Field::Element e, inverse;
  Field::FromWords(k.data(), e);
  Field::Inverse(e, inverse);
  Field::Mul(inverse, e, e);
  Words one(k.size());
  Field::ToWords(e, one.data());
  VALGRIND_MAKE_MEM_DEFINED(one.data(), sizeof(uint32_t) * one.size());
  Words expectedOne(k.size());
  expectedOne[0] = 1;
  EXPECT_EQ(one, expectedOne);
}
#endif

// The field inversions with a secret element: division steps (the portable
// P-256 field and the order's, P-521's unsaturated field), and P-256's power over the MULX/ADX squaring
// loop (run under valgrind whatever its processor reports, natively where
// the processor has MULX/ADX). Each result times the element is one.
template <class Field>
void CheckSecretInverse(const Words& value) {
  typename Field::Element e, inverse;
  Field::FromWords(value.data(), e);
  VALGRIND_MAKE_MEM_UNDEFINED(&e, sizeof e);
  Field::Inverse(e, inverse);
  Field::Mul(inverse, e, e);
  Words one(value.size()), expectedOne(value.size());
  Field::ToWords(e, one.data());
  VALGRIND_MAKE_MEM_DEFINED(one.data(), sizeof(uint32_t) * one.size());
  expectedOne[0] = 1;
  EXPECT_EQ(one, expectedOne);
}

struct P256OrderTraits {
  static constexpr int kLimbs = 4;
  static constexpr LimbArray<4> kP = P256Params::kN;
};

TEST(FastFieldInverseSecret, P256Fields) {
  const CurveSetup s(NID_X9_62_prime256v1);
  CheckSecretInverse<TMontField<P256Params>>(s.scalar);
  CheckSecretInverse<TMontField<P256OrderTraits>>(s.scalar);
#if defined(__x86_64__)
  if (RUNNING_ON_VALGRIND || (CpuHas(CpuFeature::kBmi2) && CpuHas(CpuFeature::kAdx))) {
    CheckSecretInverse<TMontField<TWithMulxAdx<P256Params>>>(s.scalar);
    CheckSecretInverse<TMontField<TWithMulxAdx<P256OrderTraits>>>(s.scalar);
  }
#endif
}

// P-521's unsaturated field: division steps on the residue's 64-bit limbs.
TEST(FastFieldInverseSecret, P521Field) {
  const CurveSetup s(NID_secp521r1);
  CheckSecretInverse<Unsaturated521Field>(s.scalar);
}

// The signing equations modulo n with the key and the nonce secret, the
// key d (k with its low bit flipped) also reduced; both s against BN.
TEST_P(FastPrimeCurveSecret, OrderEquations) {
  const CurveSetup s(GetParam());
  ASSERT_NE(s.orderInverse, nullptr);
  const Words k = s.SecretScalar();
  Words d = s.scalar, e = s.x, r = s.y, ecdsa(k.size()), ecgdsa(k.size());
  e.back() = r.back() = 0;  // below n
  d[0] ^= 1;
  const Words plainD = d;
  VALGRIND_MAKE_MEM_UNDEFINED(d.data(), sizeof(uint32_t) * d.size());
  s.orderInverse->EcdsaS(e.data(), r.data(), d.data(), s.words, k.data(), ecdsa.data());
  s.orderInverse->EcgdsaS(e.data(), r.data(), d.data(), s.words, k.data(), ecgdsa.data());
  s.orderInverse->Reduce(d.data(), s.words, d.data());
  VALGRIND_MAKE_MEM_DEFINED(ecdsa.data(), sizeof(uint32_t) * ecdsa.size());
  VALGRIND_MAKE_MEM_DEFINED(ecgdsa.data(), sizeof(uint32_t) * ecgdsa.size());
  VALGRIND_MAKE_MEM_DEFINED(d.data(), sizeof(uint32_t) * d.size());
  EXPECT_EQ(d, plainD);
  BN_CTX* ctx = BN_CTX_new();
  BIGNUM *n = BN_new(), *t = BN_new(), *u = BN_new(), *kb = BN_new();
  auto load = [&](const Words& w, BIGNUM* v) {
    BN_lebin2bn(reinterpret_cast<const unsigned char*>(w.data()), static_cast<int>(4 * w.size()), v);
  };
  load(s.expectedInverse, kb);
  BN_copy(n, EC_GROUP_get0_order(s.group.get()));
  load(r, t);
  load(plainD, u);
  BN_mod_mul(t, t, u, n, ctx);
  load(e, u);
  BN_mod_add(t, t, u, n, ctx);
  BN_mod_mul(t, t, kb, n, ctx);
  EXPECT_EQ(ecdsa, s.ToWords(t));
  load(s.scalar, t);  // (k r - e) d
  load(r, u);
  BN_mod_mul(t, t, u, n, ctx);
  load(e, u);
  BN_mod_sub(t, t, u, n, ctx);
  load(plainD, u);
  BN_mod_mul(t, t, u, n, ctx);
  EXPECT_EQ(ecgdsa, s.ToWords(t));
  for (BIGNUM* v : {n, t, u, kb}) BN_free(v);
  BN_CTX_free(ctx);
}

// The row scans with a secret index: the AVX2 and AVX-512 ones (where the
// processor, or valgrind's, has them) and the portable ones, over the
// generator table's affine entries and the variable point's Jacobian ones.
TEST(CombRowScanSecret, EveryScan) {
  struct Scans {
    int limbs;
    void (*portable)(const uint64_t*, int, uint32_t, uint64_t*);
    bool (*avx2)(const uint64_t*, int, uint32_t, uint64_t*);
    bool (*avx512)(const uint64_t*, int, uint32_t, uint64_t*);
  };
  // The wide entries have no AVX2 scan: the AVX-512 one stands in its place.
  const Scans widths[] = {
      {kCombEntryLimbs, ScanCombRowPortable, ScanCombRowAvx2, ScanCombRowAvx512},
      {kCachedJacobianEntryLimbs, ScanCachedJacobianRowPortable, ScanCachedJacobianRowAvx2,
       ScanCachedJacobianRowAvx512},
      {kJacobian6EntryLimbs, ScanWideJacobianRowPortable<kJacobian6EntryLimbs>,
       ScanWideJacobianRowAvx512<kJacobian6EntryLimbs>, ScanWideJacobianRowAvx512<kJacobian6EntryLimbs>},
      {kJacobian9EntryLimbs, ScanWideJacobianRowPortable<kJacobian9EntryLimbs>,
       ScanWideJacobianRowAvx512<kJacobian9EntryLimbs>, ScanWideJacobianRowAvx512<kJacobian9EntryLimbs>}};
  alignas(64) uint64_t row[kP256CombEntries * kJacobian9EntryLimbs];
  for (size_t i = 0; i < std::size(row); ++i) row[i] = 0x9e3779b97f4a7c15u * (i + 1);
  for (const Scans& scans : widths) {
    SCOPED_TRACE(scans.limbs);
    uint32_t index = 37;
    VALGRIND_MAKE_MEM_UNDEFINED(&index, sizeof index);
    uint64_t portable[kJacobian9EntryLimbs], vector[kJacobian9EntryLimbs];
    scans.portable(row, kP256CombEntries, index, portable);
    VALGRIND_MAKE_MEM_DEFINED(portable, sizeof portable);
    for (int i = 0; i < scans.limbs; ++i) EXPECT_EQ(portable[i], row[36 * scans.limbs + i]);
    for (const auto vectorScan : {scans.avx2, scans.avx512}) {
      if (vectorScan(row, kP256CombEntries, index, vector)) {
        VALGRIND_MAKE_MEM_DEFINED(vector, sizeof vector);
        for (int i = 0; i < scans.limbs; ++i) EXPECT_EQ(vector[i], portable[i]);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Curves, FastPrimeCurveSecret, ::testing::Values(NID_X9_62_prime256v1, NID_secp521r1));

}  // namespace
}  // namespace cryptolib::pcurve::memcheck_test
