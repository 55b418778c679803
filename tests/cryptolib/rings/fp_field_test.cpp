// Prime fields over the Barrett reducer, every size the library compiles,
// against GMP: all slots on a prime of full length and on a shorter one, the
// field's own inversion, square root, Jacobi symbol, trace and half-trace.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "cryptolib/rings/checks/ring_checks.h"
#include "cryptolib/rings/ring_part_instances.h"

namespace cryptolib::test {
namespace {

template <int N>
using BarrettField = TFpField<N, TBarrettReducer<N, TBigNum<N>>>;

// The Barrett field over p behind the checks' adapter.
template <int N>
std::unique_ptr<RingSlots> MakeField(const mpz_class& p) {
  auto* made = new BarrettField<N>(Make<TBigNum<N>>(p));
  const bool usable = made->IsUsable();
  // Owned through the interface, so that the shared pointer's control block
  // is instantiated once for each size, not for each class.
  std::shared_ptr<const IField<N>> field(made);
  return std::make_unique<RingSlotsOf<IField<N>>>(std::move(field), usable);
}

void CheckFieldSlots(RingSlots& field, const mpz_class& p, RandomNumbers& rnd) {
  constexpr RingSlots::Reg A = RingSlots::kA, R = RingSlots::kR, T = RingSlots::kT;
  CheckCommonSlots(field, p, rnd, 6);
  for (int i = 0; i < 6; ++i) {
    const mpz_class a = rnd.Below(p - 1) + 1;
    field.Set(A, a);
    field.Inverse(A, R);
    mpz_class inv;
    mpz_invert(inv.get_mpz_t(), a.get_mpz_t(), p.get_mpz_t());
    ASSERT_EQ(field.Get(R), inv);
    // Squares have roots, and the Jacobi symbol agrees with GMP's.
    const mpz_class sq = a * a % p;
    field.Set(T, sq);
    ASSERT_TRUE(field.Sqrt(T, R));
    ASSERT_EQ(field.Get(R) * field.Get(R) % p, sq);
    ASSERT_EQ(field.Jacobi(A), mpz_jacobi(a.get_mpz_t(), p.get_mpz_t()));
    if (mpz_jacobi(a.get_mpz_t(), p.get_mpz_t()) == -1) {
      ASSERT_FALSE(field.Sqrt(A, R));
    }
    ASSERT_EQ(field.Trace(A), 0);
    field.HalfTrace(A, T);
    ASSERT_EQ(field.Get(T), sq);
  }
}

// The inversion's edge rows: zero and multiples of p give 0, unreduced
// operands give the inverse of their residue, and r may be the operand.
void CheckInverseEdges(RingSlots& field, const mpz_class& p) {
  constexpr RingSlots::Reg A = RingSlots::kA, R = RingSlots::kR;
  const mpz_class top = Pow2(32 * field.Words()) - 1;
  mpz_class topInv;
  mpz_class topRes = top % p;
  mpz_invert(topInv.get_mpz_t(), topRes.get_mpz_t(), p.get_mpz_t());
  const struct {
    mpz_class a;
    mpz_class want;
  } rows[] = {
      {0, 0}, {p, 0}, {2 * p, 0}, {1, 1}, {p - 1, p - 1}, {2, (p + 1) / 2}, {p + 1, 1}, {top, topRes == 0 ? 0 : topInv},
  };
  for (const auto& row : rows) {
    field.Set(R, 12345);
    field.Set(A, row.a);
    field.Inverse(A, R);
    EXPECT_EQ(field.Get(R), row.want) << row.a.get_str(16);
    field.Inverse(A, A);
    EXPECT_EQ(field.Get(A), row.want) << row.a.get_str(16);
  }
  const mpz_class jacobiRows[][2] = {{0, 0}, {p, 0}, {p + 1, 2}};
  for (const auto& row : jacobiRows) {
    field.Set(A, row[0]);
    EXPECT_EQ(field.Jacobi(A), row[1]) << row[0].get_str(16);
  }
  for (const mpz_class root : {0, 1}) {
    field.Set(A, root);
    EXPECT_TRUE(field.Sqrt(A, R));
    EXPECT_EQ(field.Get(R), root);
  }
}

using FieldMaker = std::unique_ptr<RingSlots> (*)(const mpz_class& p);

void CheckFieldSize(int N, FieldMaker make) {
  SCOPED_TRACE(N);
  RandomNumbers rnd(N);
  // Full length, and a group order a few bits short of the instance size.
  const mpz_class primes[] = {rnd.Prime(N), rnd.Prime(N - 5)};
  for (const mpz_class& p : primes) {
    std::unique_ptr<RingSlots> field = make(p);
    ASSERT_TRUE(field);
    ASSERT_TRUE(field->IsUsable());
    ASSERT_EQ(field->GetBitLength(), static_cast<int32_t>(mpz_sizeinbase(p.get_mpz_t(), 2)));
    CheckFieldSlots(*field, p, rnd);
    CheckInverseEdges(*field, p);
  }
}

#define VY_CHECK_FIELD(N) CheckFieldSize(N, &MakeField<N>);

TEST(BarrettFields, EverySizeAgainstGmp) { VY_FIELD_SIZES_BARRETT(VY_CHECK_FIELD) }

// Published primes: p - 1 with a high power of two (P-224) takes the long
// road of the square root; P-256 and P-384 are 3 mod 4.
TEST(BarrettFields, PublishedPrimes) {
  RandomNumbers rnd(7);
  const mpz_class p224 = Pow2(224) - Pow2(96) + 1;
  CheckFieldSlots(*MakeField<224>(p224), p224, rnd);
  const mpz_class p256 = Pow2(256) - Pow2(224) + Pow2(192) + Pow2(96) - 1;
  CheckFieldSlots(*MakeField<256>(p256), p256, rnd);
  const mpz_class p384 = Pow2(384) - Pow2(128) - Pow2(96) + Pow2(32) - 1;
  auto f384 = MakeField<384>(p384);
  CheckFieldSlots(*f384, p384, rnd);
  CheckInverseEdges(*f384, p384);
}

// An even or zero modulus is refused; the refused field's inversion and
// reduction end at once with 0.
TEST(BarrettFields, RefusesUnusablePrime) {
  using T = TBigNum<256>;
  const mpz_class moduli[] = {0, 1, 2, Pow2(200), Pow2(256) + 1};
  for (const mpz_class& p : moduli) {
    BarrettField<256> field(Make<T>(p));
    EXPECT_FALSE(field.IsUsable()) << p.get_str(16);
    T r = Make<T>(5);
    field.Inverse(Make<T>(3), r);
    EXPECT_EQ(Value(r), 0);
  }
}

// One field serves several threads at once: the operations only read it.
TEST(BarrettFields, SharedBetweenThreads) {
  using T = TBigNum<521>;
  RandomNumbers rnd(8);
  const mpz_class p = Pow2(521) - 1;
  auto field = std::make_shared<BarrettField<521>>(Make<T>(p));
  std::vector<mpz_class> inputs;
  for (int i = 0; i < 64; ++i) inputs.push_back(rnd.Below(p));
  std::vector<mpz_class> results[2];
  auto work = [&](int slot) {
    for (size_t i = 0; i + 1 < inputs.size(); ++i) {
      T r;
      field->Mul(Make<T>(inputs[i]), Make<T>(inputs[i + 1]), r);
      field->Inverse(r, r);
      results[slot].push_back(Value(r));
    }
  };
  std::thread first(work, 0), second(work, 1);
  first.join();
  second.join();
  ASSERT_EQ(results[0].size(), inputs.size() - 1);
  for (size_t i = 0; i + 1 < inputs.size(); ++i) {
    mpz_class want = inputs[i] * inputs[i + 1] % p;
    if (want != 0) mpz_invert(want.get_mpz_t(), want.get_mpz_t(), p.get_mpz_t());
    EXPECT_EQ(results[0][i], want);
    EXPECT_EQ(results[1][i], want);
  }
}

}  // namespace
}  // namespace cryptolib::test
