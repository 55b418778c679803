// The plain product of 64-bit limbs (MulLimbs) at the sizes around every
// place where its kernel changes: the unrolled columns, the MULX/ADX rows
// (row by row, and in groups of eight at multiples of eight limbs), the
// Karatsuba split with the rows under it and the split with the columns
// under it, down to the halves of the ring sizes (56, 60, 64, 112, 120, 128,
// 240, 256 limbs) and odd sizes whose halves differ in length. Each product
// against OpenSSL's BN_mul and the schoolbook columns, and the rows and one
// split on their own where the processor runs the rows. Operands: random,
// all ones (carries through every limb), zero, powers of two, halves equal
// or of either order (the signs of the split's differences), and operands
// of unequal lengths.
#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "cryptolib/bignum/big_num.h"
#include "cryptolib/bignum/limb_products.h"
#include "tests/support/test_seed.h"

// A namespace of its own: the test sources are compiled in unity batches.
namespace cryptolib::test::karatsuba_products {
namespace {

using limbs::u64;
using Limbs = std::vector<u64>;
using BnPtr = std::unique_ptr<BIGNUM, decltype(&BN_free)>;
using CtxPtr = std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)>;

BnPtr ToBn(const Limbs& x) {
  std::vector<uint8_t> le(8 * x.size());
  for (size_t i = 0; i < le.size(); ++i) le[i] = static_cast<uint8_t>(x[i / 8] >> (8 * (i % 8)));
  return BnPtr(BN_lebin2bn(le.data(), static_cast<int>(le.size()), nullptr), &BN_free);
}

Limbs FromBn(const BIGNUM* bn, size_t count) {
  std::vector<uint8_t> le(8 * count);
  EXPECT_EQ(BN_bn2lebinpad(bn, le.data(), static_cast<int>(le.size())), static_cast<int>(le.size()));
  Limbs x(count, 0);
  for (size_t i = 0; i < le.size(); ++i) x[i / 8] |= static_cast<u64>(le[i]) << (8 * (i % 8));
  return x;
}

struct Case {
  std::string name;
  Limbs a, b;
};

// The operand pairs of L limbs; h is the low half's length in a split.
std::vector<Case> Cases(int L, uint64_t salt) {
  std::mt19937_64 gen(vytest::SeedFor(salt));
  const size_t n = static_cast<size_t>(L), h = (n + 1) / 2;
  auto random = [&] {
    Limbs x(n);
    for (u64& v : x) v = gen();
    return x;
  };
  auto bit = [&](size_t k) {
    Limbs x(n, 0);
    x[k / 64] = u64{1} << (k % 64);
    return x;
  };
  auto lowLimbs = [&](size_t count) {  // a value of `count` limbs, the rest zero
    Limbs x = random();
    for (size_t i = count; i < n; ++i) x[i] = 0;
    return x;
  };
  auto halves = [&](bool lowGreater) {  // the low half above or below the high one
    Limbs x = random();
    for (size_t i = h; i < n; ++i) x[i] = x[i - h];
    x[n - 1 - h] = lowGreater ? ~u64{0} : 0;  // the high half's top limb's place in the low half
    x[n - 1] = lowGreater ? 0 : ~u64{0};
    if (n - h < h) x[h - 1] = lowGreater ? ~u64{0} : 0;  // the low half's limb above the high half
    return x;
  };
  Limbs equal = random();  // equal halves: both differences zero
  for (size_t i = h; i < n; ++i) equal[i] = equal[i - h];
  if (n - h < h) equal[h - 1] = 0;
  const Limbs ones(n, ~u64{0}), zero(n, 0);
  std::vector<Case> cases = {
      {"all ones squared", ones, ones},
      {"all ones times one", ones, bit(0)},
      {"zero times all ones", zero, ones},
      {"all ones times zero", ones, zero},
      {"top bit times all ones", bit(64 * n - 1), ones},
      {"powers of two at the halves", bit(64 * h), bit(64 * h - 1)},
      {"top bits", bit(64 * n - 1), bit(64 * n - 1)},
      {"equal halves", equal, random()},
      {"equal halves both", equal, equal},
      {"differences of like sign", halves(true), halves(true)},
      {"differences of opposite sign", halves(true), halves(false)},
      {"differences both negative", halves(false), halves(false)},
      {"one limb against all", lowLimbs(1), random()},
      {"low half against high half", lowLimbs(h), Limbs(n, 0)},
      {"short times long", lowLimbs(h - 1), ones},
      {"long times short", random(), lowLimbs(h + 1 < n ? h + 1 : n)},
  };
  // Only the high half set: the low halves of the split are zero.
  Limbs high = random();
  for (size_t i = 0; i < h; ++i) high[i] = 0;
  cases.push_back({"high half only", high, random()});
  cases.push_back({"high half times all ones", high, ones});
  for (int i = 0; i < 6; ++i) cases.push_back({"random " + std::to_string(i), random(), random()});
  return cases;
}

// MulLimbs<L> and one split against the columns, the columns against
// BN_mul, and the rows against the columns where the processor runs them.
template <int L>
void CheckSize(BN_CTX* ctx) {
  SCOPED_TRACE(::testing::Message() << L << " limbs");
  BnPtr r(BN_new(), &BN_free);
  for (const Case& c : Cases(L, 0x4B41 + L)) {
    SCOPED_TRACE(c.name);
    Limbs chosen(2 * L, 0xA5A5A5A5A5A5A5A5u), columns(2 * L);
    limbs::MulLimbs<L>(chosen.data(), c.a.data(), c.b.data());
    limbs::ColumnMul(columns.data(), c.a.data(), c.b.data(), L);
    ASSERT_EQ(BN_mul(r.get(), ToBn(c.a).get(), ToBn(c.b).get(), ctx), 1);
    ASSERT_EQ(columns, FromBn(r.get(), 2 * L)) << "the columns against BN_mul";
    ASSERT_EQ(chosen, columns) << "the chosen kernel against the columns";
    if constexpr (L >= 8) {
      Limbs split(2 * L, 0x5A5A5A5A5A5A5A5Au);
      limbs::KaratsubaMul<L>(split.data(), c.a.data(), c.b.data());
      ASSERT_EQ(split, columns) << "one Karatsuba split against the columns";
    }
    if constexpr (limbs::kAdxProductRows<L>) {
      if (limbs::AdxRowsUsable()) {
        Limbs rows(2 * L, 0x5A5A5A5A5A5A5A5Au);
        limbs::ProductRowsAdx<L>(rows.data(), c.a.data(), c.b.data());
        ASSERT_EQ(rows, columns) << "the MULX/ADX rows against the columns";
      }
    }
  }
}

template <int... L>
void CheckSizes(BN_CTX* ctx) {
  (CheckSize<L>(ctx), ...);
}

constexpr int kAdxCut = limbs::kKaratsubaAdxMulLimbs;
constexpr int kCut = limbs::kKaratsubaLimbs;

// Every place the kernel changes by size, on both sides.
TEST(KaratsubaProducts, AroundEveryKernelChange) {
  static_assert(limbs::kUnrolledLimbs < kAdxCut && kAdxCut < kCut, "the rows serve between the columns and splits");
  CtxPtr ctx(BN_CTX_new(), &BN_CTX_free);
  CheckSizes<limbs::kUnrolledLimbs, limbs::kUnrolledLimbs + 1, limbs::kUnrolledLimbs + 2>(ctx.get());
  CheckSizes<kAdxCut - 2, kAdxCut - 1, kAdxCut, kAdxCut + 1, kAdxCut + 2>(ctx.get());
  CheckSizes<2 * kAdxCut - 2, 2 * kAdxCut - 1, 2 * kAdxCut, 2 * kAdxCut + 1>(ctx.get());
  CheckSizes<kCut - 2, kCut - 1, kCut, kCut + 1, 2 * kCut - 1, 2 * kCut>(ctx.get());
}

// The products of the ring sizes and their halves, which split down to
// rows of 30, 28 and 16 limbs, and sizes whose halves differ in length at
// every level.
TEST(KaratsubaProducts, RingSizesAndUnequalHalves) {
  CtxPtr ctx(BN_CTX_new(), &BN_CTX_free);
  CheckSizes<56, 60, 64, 112, 120, 128, 240, 256>(ctx.get());
  CheckSizes<33, 65, 127, 129, 255, 257>(ctx.get());
}

// The word kernels of the ring sizes (TMulKernels, compiled once in the
// library, where the splits are inlined into one another) on the same
// operands against BN_mul.
template <int L>
void CheckWordKernel(BN_CTX* ctx) {
  constexpr int n = 2 * L;
  SCOPED_TRACE(::testing::Message() << n << " words");
  BnPtr r(BN_new(), &BN_free);
  for (const Case& c : Cases(L, 0x574F + L)) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> a(n), b(n), product(2 * n + 1, 0xA5A5A5A5u);
    limbs::Store(a.data(), c.a.data(), n);
    limbs::Store(b.data(), c.b.data(), n);
    TMulKernels<n>::Mul(product.data(), a.data(), b.data());
    ASSERT_EQ(product[2 * n], 0u) << "the spare word";
    Limbs got(2 * L);
    limbs::Load(got.data(), product.data(), 2 * n);
    ASSERT_EQ(BN_mul(r.get(), ToBn(c.a).get(), ToBn(c.b).get(), ctx), 1);
    ASSERT_EQ(got, FromBn(r.get(), 2 * L));
  }
}

TEST(KaratsubaProducts, WordKernelsOfTheRingSizes) {
  CtxPtr ctx(BN_CTX_new(), &BN_CTX_free);
  CheckWordKernel<32>(ctx.get());
  CheckWordKernel<56>(ctx.get());
  CheckWordKernel<60>(ctx.get());
  CheckWordKernel<64>(ctx.get());
  CheckWordKernel<112>(ctx.get());
  CheckWordKernel<120>(ctx.get());
  CheckWordKernel<128>(ctx.get());
  CheckWordKernel<240>(ctx.get());
  CheckWordKernel<256>(ctx.get());
}

// The rows on their own at every even size they serve, by rows below eight
// limbs' multiples and by groups of eight at them, and at the sizes a split
// hands them.
template <int... half>
void CheckEvenSizes(std::integer_sequence<int, half...>, BN_CTX* ctx) {
  (CheckSize<limbs::kUnrolledLimbs + 2 + 2 * half>(ctx), ...);
}

TEST(KaratsubaProducts, MulxAdxRowsAtEverySizeTheyServe) {
  if (!limbs::kAdxRowsBuilt || !limbs::AdxRowsUsable()) {
    GTEST_SKIP() << "no MULX/ADX rows on this processor or build (or VY_PORTABLE_CRYPTO set): "
                    "the columns and the splits over them are checked by the other tests";
  }
  CtxPtr ctx(BN_CTX_new(), &BN_CTX_free);
  CheckEvenSizes(std::make_integer_sequence<int, (kAdxCut - limbs::kUnrolledLimbs) / 2>{}, ctx.get());
}

}  // namespace
}  // namespace cryptolib::test::karatsuba_products
