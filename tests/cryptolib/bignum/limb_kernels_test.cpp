// The 64-bit limb kernels behind the products, squares and Montgomery
// products, against GMP and OpenSSL's BN_mul, BN_sqr and
// BN_mod_mul_montgomery (the Montgomery products and squares of 16, 24, 32,
// 48 and 64 limbs by every kernel they have, and the Montgomery reduction
// by rows and columns): every unrolled width from 7 to
// 19 words one by one, the MULX/ADX square of four limbs over a table of
// limb patterns, the squares' groups of eight rows at every size,
// both sides of the Karatsuba size and of the parallel break-even (teams of
// 1, 2 and 8), and all-ones operands, whose carries run through every limb.
#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "cryptolib/bignum/big_num.h"
#include "cryptolib/bignum/mont_limbs.h"
#include "tests/cryptolib/bignum/gmp_oracle.h"
#include "tests/support/omp_team.h"

namespace cryptolib::test {
namespace {

using BnPtr = std::unique_ptr<BIGNUM, decltype(&BN_free)>;
using CtxPtr = std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)>;

BnPtr ToBn(const Words& w, int count) {
  std::vector<uint8_t> le(4 * static_cast<size_t>(count));
  for (int i = 0; i < 4 * count; ++i) le[i] = static_cast<uint8_t>(w[i / 4] >> (8 * (i % 4)));
  return BnPtr(BN_lebin2bn(le.data(), static_cast<int>(le.size()), nullptr), &BN_free);
}

Words FromBn(const BIGNUM* bn, int count) {
  std::vector<uint8_t> le(4 * static_cast<size_t>(count));
  EXPECT_EQ(BN_bn2lebinpad(bn, le.data(), static_cast<int>(le.size())), static_cast<int>(le.size()));
  Words w(static_cast<size_t>(count), 0);
  for (int i = 0; i < 4 * count; ++i) w[i / 4] |= static_cast<uint32_t>(le[i]) << (8 * (i % 4));
  return w;
}

// Operand pairs of n words: random shapes, all ones, one and a top bit.
std::vector<std::pair<Words, Words>> Operands(int n, uint64_t seed) {
  OperandSource source(seed);
  const Words ones(n, 0xFFFFFFFFu);
  Words one(n, 0);
  one[0] = 1;
  Words top(n, 0);
  top[n - 1] = 0x80000000u;
  std::vector<std::pair<Words, Words>> rows = {{ones, ones}, {ones, one}, {top, ones}, {Words(n, 0), ones}};
  for (int i = 0; i < 6; ++i) rows.emplace_back(source.Full(n), source.Full(n));
  return rows;
}

// Mul and Sqr of n words against GMP and OpenSSL; dst's spare word is zero.
template <int n>
void CheckProducts(BN_CTX* ctx) {
  SCOPED_TRACE(::testing::Message() << n << " words");
  BnPtr r(BN_new(), &BN_free);
  for (const auto& [a, b] : Operands(n, 0x6A + n)) {
    Words mul(2 * n + 1, 0xA5A5A5A5u), sqr(2 * n + 1, 0xA5A5A5A5u);
    TMulKernels<n>::Mul(mul.data(), a.data(), b.data());
    TMulKernels<n>::Sqr(sqr.data(), a.data());
    ASSERT_EQ(mul, FromMpz(ToMpz(a) * ToMpz(b), 2 * n + 1));
    ASSERT_EQ(sqr, FromMpz(ToMpz(a) * ToMpz(a), 2 * n + 1));
    ASSERT_EQ(BN_mul(r.get(), ToBn(a, n).get(), ToBn(b, n).get(), ctx), 1);
    ASSERT_EQ(Words(mul.begin(), mul.end() - 1), FromBn(r.get(), 2 * n));
    ASSERT_EQ(BN_sqr(r.get(), ToBn(a, n).get(), ctx), 1);
    ASSERT_EQ(Words(sqr.begin(), sqr.end() - 1), FromBn(r.get(), 2 * n));
  }
}

template <int... n>
void CheckWidths(std::integer_sequence<int, n...>, BN_CTX* ctx) {
  (CheckProducts<n + 7>(ctx), ...);
}

TEST(LimbProducts, EveryUnrolledWidthFrom7To19Words) {
  CtxPtr ctx(BN_CTX_new(), &BN_CTX_free);
  CheckWidths(std::make_integer_sequence<int, 13>{}, ctx.get());
}

TEST(LimbProducts, BothSidesOfTheKaratsubaSize) {
  constexpr int k = limbs::kKaratsubaLimbs;
  CtxPtr ctx(BN_CTX_new(), &BN_CTX_free);
  CheckProducts<2 * k - 2>(ctx.get());  // columns
  CheckProducts<2 * k>(ctx.get());      // one split into equal halves
  CheckProducts<2 * k + 2>(ctx.get());  // halves of unequal length
  CheckProducts<2 * k + 1>(ctx.get());  // an odd word count
}

// The plain product and square of L limbs between the unrolled columns and
// Karatsuba: the kernel MulLimbs and SqrLimbs choose (the MULX/ADX rows at
// even sizes on a processor with BMI2 and ADX), the columns, GMP and OpenSSL.
template <int L>
void CheckLimbProducts(BN_CTX* ctx) {
  SCOPED_TRACE(::testing::Message() << L << " limbs");
  constexpr int n = 2 * L;
  BnPtr r(BN_new(), &BN_free);
  for (const auto& [a, b] : Operands(n, 0x3D + L)) {
    limbs::u64 al[L], bl[L], mul[2 * L], sqr[2 * L], columns[2 * L];
    limbs::Load(al, a.data(), n);
    limbs::Load(bl, b.data(), n);
    limbs::MulLimbs<L>(mul, al, bl);
    limbs::SqrLimbs<L>(sqr, al);
    Words mulWords(2 * n), sqrWords(2 * n), columnWords(2 * n);
    limbs::Store(mulWords.data(), mul, 2 * n);
    limbs::Store(sqrWords.data(), sqr, 2 * n);
    ASSERT_EQ(mulWords, FromMpz(ToMpz(a) * ToMpz(b), 2 * n));
    ASSERT_EQ(sqrWords, FromMpz(ToMpz(a) * ToMpz(a), 2 * n));
    ASSERT_EQ(BN_mul(r.get(), ToBn(a, n).get(), ToBn(b, n).get(), ctx), 1);
    ASSERT_EQ(mulWords, FromBn(r.get(), 2 * n));
    ASSERT_EQ(BN_sqr(r.get(), ToBn(a, n).get(), ctx), 1);
    ASSERT_EQ(sqrWords, FromBn(r.get(), 2 * n));
    limbs::ColumnMul(columns, al, bl, L);
    limbs::Store(columnWords.data(), columns, 2 * n);
    ASSERT_EQ(columnWords, mulWords) << "columns";
    limbs::ColumnSqr(columns, al, L);
    limbs::Store(columnWords.data(), columns, 2 * n);
    ASSERT_EQ(columnWords, sqrWords) << "column square";
  }
}

TEST(LimbProducts, RowsAndColumnsAgreeBetweenTheUnrolledAndKaratsubaSizes) {
  static_assert(limbs::kAdxProductRows<12> == limbs::kAdxRowsBuilt && !limbs::kAdxProductRows<11> &&
                    !limbs::kAdxProductRows<limbs::kKaratsubaLimbs>,
                "the rows serve the even sizes between the unrolled columns and Karatsuba");
  CtxPtr ctx(BN_CTX_new(), &BN_CTX_free);
  CheckLimbProducts<limbs::kUnrolledLimbs + 1>(ctx.get());  // columns
  CheckLimbProducts<limbs::kUnrolledLimbs + 2>(ctx.get());
  CheckLimbProducts<16>(ctx.get());
  CheckLimbProducts<24>(ctx.get());
  CheckLimbProducts<32>(ctx.get());
  CheckLimbProducts<48>(ctx.get());
  CheckLimbProducts<64>(ctx.get());
  CheckLimbProducts<limbs::kKaratsubaLimbs - 2>(ctx.get());
  CheckLimbProducts<limbs::kKaratsubaLimbs - 1>(ctx.get());  // columns
}

// The square rows are unrolled at their exact lengths up to a size and loop
// four limbs a turn above it (at multiples of eight limbs the groups of
// eight rows serve instead): every even size up to there, and the first
// looped size.
template <int... half>
void CheckEvenSizes(std::integer_sequence<int, half...>, BN_CTX* ctx) {
  (CheckLimbProducts<limbs::kUnrolledLimbs + 2 + 2 * half>(ctx), ...);
}

TEST(LimbProducts, SquareRowsAtEveryExactLengthAndTheFirstLoopedSize) {
  constexpr int firstLooped = limbs::kSquareRowsExactLimbs + 2;
  static_assert(firstLooped > limbs::kUnrolledLimbs + 2 && firstLooped % 2 == 0, "an even size above the columns");
  CtxPtr ctx(BN_CTX_new(), &BN_CTX_free);
  CheckEvenSizes(std::make_integer_sequence<int, (firstLooped - limbs::kUnrolledLimbs - 2) / 2 + 1>{}, ctx.get());
}

// The square of L limbs against GMP and OpenSSL's BN_sqr for operands whose
// blocks of eight limbs are each all ones or zero: the carries of one group
// of eight rows run into the next group's limbs or stop at a zero block.
template <int L>
void CheckBlockPatternSquares(BN_CTX* ctx) {
  SCOPED_TRACE(::testing::Message() << L << " limbs");
  constexpr int n = 2 * L, blocks = L / 8;
  BnPtr r(BN_new(), &BN_free);
  for (unsigned pattern : {1u, 2u, 5u, 6u, (1u << blocks) - 2, (1u << blocks) - 1 - (1u << (blocks / 2))}) {
    SCOPED_TRACE(pattern);
    Words a(n, 0);
    for (int i = 0; i < n; ++i) a[i] = (pattern >> (i / 16)) & 1 ? 0xFFFFFFFFu : 0;
    limbs::u64 al[L], sqr[2 * L];
    limbs::Load(al, a.data(), n);
    limbs::SqrLimbs<L>(sqr, al);
    Words sqrWords(2 * n);
    limbs::Store(sqrWords.data(), sqr, 2 * n);
    ASSERT_EQ(sqrWords, FromMpz(ToMpz(a) * ToMpz(a), 2 * n));
    ASSERT_EQ(BN_sqr(r.get(), ToBn(a, n).get(), ctx), 1);
    ASSERT_EQ(sqrWords, FromBn(r.get(), 2 * n));
  }
}

// The squares of multiples of eight limbs form their cross products in
// groups of eight rows held in registers: every such size from 16 limbs up
// to Karatsuba, on random, all-ones, zero and single-bit operands, and on
// operands made of whole blocks of ones.
template <int... i>
void CheckSquareGroups(std::integer_sequence<int, i...>, BN_CTX* ctx) {
  ((CheckLimbProducts<16 + 8 * i>(ctx), CheckBlockPatternSquares<16 + 8 * i>(ctx)), ...);
}

TEST(LimbProducts, SquareGroupsAtEveryMultipleOfEight) {
  static_assert(limbs::kSquareRowsWindowed<16> && limbs::kSquareRowsWindowed<88> && !limbs::kSquareRowsWindowed<8> &&
                    !limbs::kSquareRowsWindowed<44>,
                "the groups serve the multiples of eight from 16 limbs");
  static_assert(limbs::kKaratsubaLimbs == 96, "the sizes are those from 16 to 88 limbs");
  CtxPtr ctx(BN_CTX_new(), &BN_CTX_free);
  CheckSquareGroups(std::make_integer_sequence<int, 10>{}, ctx.get());
}

// The parallel back-ends at the largest ring, below their break-even (the
// single-thread body), at teams of 1, 2 and 8.
template <int N>
void CheckParallel() {
  constexpr int n = N / 32;
  SCOPED_TRACE(::testing::Message() << n << " words");
  for (const auto& [a, b] : Operands(n, 0x9C + n)) {
    const Words mul = FromMpz(ToMpz(a) * ToMpz(b), 2 * n + 1);
    const Words sqr = FromMpz(ToMpz(a) * ToMpz(a), 2 * n + 1);
    for (int threads : {1, 2, 8}) {
      SCOPED_TRACE(threads);
      const TeamSizeGuard teamSize(threads);
      Words two(2 * n + 1), team(2 * n + 1), twoSqr(2 * n + 1), teamSqr(2 * n + 1);
      TLargeNum2x<N>::Mul(two.data(), a.data(), b.data());
      TLargeNumMx<N>::Mul(team.data(), a.data(), b.data());
      TLargeNum2x<N>::Sqr(twoSqr.data(), a.data());
      TLargeNumMx<N>::Sqr(teamSqr.data(), a.data());
      EXPECT_EQ(two, mul);
      EXPECT_EQ(team, mul);
      EXPECT_EQ(twoSqr, sqr);
      EXPECT_EQ(teamSqr, sqr);
    }
  }
}

TEST(LimbProducts, ParallelBackEndsBelowTheBreakEven) {
  static_assert(512 < kParallelProductWords, "the largest ring runs the single-thread body");
  CheckParallel<16384>();
}

// The MULX/ADX square of four limbs against the unrolled columns it stands
// in for and OpenSSL's BN_sqr, for every operand whose limbs are each one of
// 0, 1, 2^63 - 1, 2^63, all ones and a random limb: the doubling's and the
// diagonal squares' carries run through every limb or stop at any of them.
#if defined(__x86_64__)
TEST(LimbProducts, FourLimbSquareRowsAgreeWithColumnsAndOpenSsl) {
  using limbs::u64;
  if (!limbs::AdxRowsUsable()) GTEST_SKIP() << "no MULX/ADX on this processor";
  constexpr int kKinds = 6;
  constexpr int kCases = kKinds * kKinds * kKinds * kKinds;
  OperandSource source(0x54);
  CtxPtr ctx(BN_CTX_new(), &BN_CTX_free);
  BnPtr r(BN_new(), &BN_free);
  for (int pick = 0; pick < kCases; ++pick) {
    const u64 random = (static_cast<u64>(source.Word()) << 32) | source.Word();
    const u64 kinds[kKinds] = {0, 1, (u64{1} << 63) - 1, u64{1} << 63, ~u64{0}, random};
    u64 a[4], rows[8], columns[8];
    for (int i = 0, rest = pick; i < 4; ++i, rest /= kKinds) a[i] = kinds[rest % kKinds];
    limbs::Sqr4Adx(rows, a);
    limbs::CombaSqr<4>(columns, a);
    Words aWords(8), rowWords(16), columnWords(16);
    limbs::Store(aWords.data(), a, 8);
    limbs::Store(rowWords.data(), rows, 16);
    limbs::Store(columnWords.data(), columns, 16);
    SCOPED_TRACE(::testing::Message() << std::hex << a[3] << " " << a[2] << " " << a[1] << " " << a[0]);
    ASSERT_EQ(rowWords, columnWords);
    ASSERT_EQ(BN_sqr(r.get(), ToBn(aWords, 8).get(), ctx.get()), 1);
    ASSERT_EQ(rowWords, FromBn(r.get(), 16));
  }
}
#endif

// Odd moduli of n words: all ones, a full-length random one, one just above
// 2^(32n - 1) (the smallest top limb an RSA prime has), and all ones but a
// random low word.
std::vector<Words> EdgeModuli(OperandSource& source, int n) {
  std::vector<Words> moduli = {Words(n, 0xFFFFFFFFu), source.Full(n), Words(n, 0), Words(n, 0xFFFFFFFFu)};
  moduli[1][n - 1] |= 0x80000000u;
  moduli[2][0] = source.Word();
  moduli[2][n - 1] = 0x80000000u;
  moduli[3][0] = source.Word();
  for (Words& m : moduli) m[0] |= 1;
  return moduli;
}

// a b R^-1 mod m with R = 2^(64L) against GMP and OpenSSL, whose Montgomery
// radix is the same for a modulus with a nonzero top limb.
template <int L>
void CheckMontgomery(uint64_t seed) {
  SCOPED_TRACE(::testing::Message() << L << " limbs");
  using K = limbs::TMontLimbs<L>;
  constexpr int n = 2 * L;
  OperandSource source(seed);
  CtxPtr ctx(BN_CTX_new(), &BN_CTX_free);
  for (const Words& mw : EdgeModuli(source, n)) {
    const mpz_class m = ToMpz(mw);
    std::unique_ptr<BN_MONT_CTX, decltype(&BN_MONT_CTX_free)> mont(BN_MONT_CTX_new(), &BN_MONT_CTX_free);
    ASSERT_EQ(BN_MONT_CTX_set(mont.get(), ToBn(mw, n).get(), ctx.get()), 1);
    mpz_class rInv;
    const mpz_class radix = PowerOfTwo(64u * L);
    mpz_invert(rInv.get_mpz_t(), radix.get_mpz_t(), m.get_mpz_t());
    limbs::u64 ml[L];
    limbs::Load(ml, mw.data(), n);
    const limbs::u64 m0inv = limbs::NegInverse64(ml[0]);
    std::vector<mpz_class> values = {0, 1, m - 1, m - 2, ToMpz(source.Full(n)) % m, ToMpz(source.Full(n)) % m};
    // More random operands, of every shape, where the MULX/ADX rows serve.
    for (int i = 0; K::kAdxSize && i < 6; ++i) values.push_back(ToMpz(source.Number(n, n)) % m);
    for (const mpz_class& a : values) {
      for (const mpz_class& b : values) {
        const Words aw = FromMpz(a, n), bw = FromMpz(b, n);
        limbs::u64 al[L], bl[L], prod[L], sq[L];
        limbs::Load(al, aw.data(), n);
        limbs::Load(bl, bw.data(), n);
        K::Mul(prod, al, bl, ml, m0inv);
        K::Sqr(sq, al, ml, m0inv);
        Words got(n), gotSq(n);
        limbs::Store(got.data(), prod, n);
        limbs::Store(gotSq.data(), sq, n);
        ASSERT_EQ(ToMpz(got), a * b * rInv % m);
        ASSERT_EQ(ToMpz(gotSq), a * a * rInv % m);
        // Every kernel of the sizes with MULX/ADX rows, whichever Mul chose.
        if constexpr (K::kAdxSize) {
          auto agrees = [&](const Words& want, const char* what, auto kernel) {
            limbs::u64 other[L];
            std::copy(al, al + L, other);
            kernel(other);
            Words otherWords(n);
            limbs::Store(otherWords.data(), other, n);
            EXPECT_EQ(otherWords, want) << what;
          };
          agrees(got, "fused columns", [&](limbs::u64* o) { K::MulFusedColumns(o, al, bl, ml, m0inv); });
          agrees(gotSq, "fused square", [&](limbs::u64* o) { K::SqrFusedColumns(o, al, ml, m0inv); });
          if (limbs::AdxRowsUsable()) {
            agrees(got, "MULX/ADX rows", [&](limbs::u64* o) { K::MulRowsAdx(o, al, bl, ml, m0inv); });
            agrees(gotSq, "MULX/ADX rows, square", [&](limbs::u64* o) { K::MulRowsAdx(o, al, al, ml, m0inv); });
            agrees(gotSq, "MULX/ADX square rows", [&](limbs::u64* o) { K::SqrRowsAdx(o, al, ml, m0inv); });
            // In place, as the powers call it.
            agrees(gotSq, "MULX/ADX square rows in place", [&](limbs::u64* o) { K::SqrRowsAdx(o, o, ml, m0inv); });
          }
        }
        BnPtr r(BN_new(), &BN_free);
        ASSERT_EQ(BN_mod_mul_montgomery(r.get(), ToBn(aw, n).get(), ToBn(bw, n).get(), mont.get(), ctx.get()), 1);
        ASSERT_EQ(got, FromBn(r.get(), n));
        ASSERT_EQ(BN_mod_mul_montgomery(r.get(), ToBn(aw, n).get(), ToBn(aw, n).get(), mont.get(), ctx.get()), 1);
        ASSERT_EQ(gotSq, FromBn(r.get(), n)) << "square";
      }
    }
  }
}

TEST(LimbMontgomery, AgreesWithGmpAndOpenSslOnBothSidesOfTheKaratsubaSize) {
  CheckMontgomery<4>(1);
  CheckMontgomery<9>(2);
  CheckMontgomery<limbs::kKaratsubaLimbs - 1>(3);
  CheckMontgomery<limbs::kKaratsubaLimbs>(4);
}

// The sizes of the RSA CRT halves and moduli: the MULX/ADX rows (on a
// processor with BMI2 and ADX) and the fused columns alike.
TEST(LimbMontgomery, RowsAndColumnsAgreeWithGmpAndOpenSslAt16_24And32Limbs) {
  CheckMontgomery<16>(5);
  CheckMontgomery<24>(6);
  CheckMontgomery<32>(7);
}

// The sizes of 3072- and 4096-bit moduli (the public operation).
TEST(LimbMontgomery, RowsAndColumnsAgreeWithGmpAndOpenSslAt48And64Limbs) {
  CheckMontgomery<48>(8);
  CheckMontgomery<64>(9);
}

// t R^-1 mod m for 2L-limb t below m R: the dispatching reduction, the
// columns and (where they serve and run) the register-resident rows against
// GMP and OpenSSL's BN_from_montgomery; and the rows' plain product and the
// square groups' square against GMP. The t include zero, the largest the reduction takes (m R - 1), whose
// carries run through every limb, and R - 1.
template <int L>
void CheckReduction(uint64_t seed) {
  SCOPED_TRACE(::testing::Message() << L << " limbs");
  using K = limbs::TMontLimbs<L>;
  constexpr int n = 2 * L;
  OperandSource source(seed);
  CtxPtr ctx(BN_CTX_new(), &BN_CTX_free);
  const bool rowsRun = K::kAdxReduceSize && limbs::AdxRowsUsable();
  const mpz_class radix = PowerOfTwo(64u * L);
  for (const Words& mw : EdgeModuli(source, n)) {
    const mpz_class m = ToMpz(mw);
    std::unique_ptr<BN_MONT_CTX, decltype(&BN_MONT_CTX_free)> mont(BN_MONT_CTX_new(), &BN_MONT_CTX_free);
    ASSERT_EQ(BN_MONT_CTX_set(mont.get(), ToBn(mw, n).get(), ctx.get()), 1);
    mpz_class rInv;
    mpz_invert(rInv.get_mpz_t(), radix.get_mpz_t(), m.get_mpz_t());
    limbs::u64 ml[L];
    limbs::Load(ml, mw.data(), n);
    const limbs::u64 m0inv = limbs::NegInverse64(ml[0]);
    std::vector<mpz_class> values = {0, 1, m * radix - 1, (m - 1) * (m - 1), radix - 1};
    for (int i = 0; i < 4; ++i) values.push_back(ToMpz(source.Number(2 * n, 2 * n)) % (m * radix));
    for (const mpz_class& t : values) {
      const Words tw = FromMpz(t, 2 * n);
      const Words want = FromMpz(t * rInv % m, n);
      limbs::u64 tl[2 * L], r[L];
      limbs::Load(tl, tw.data(), 2 * n);
      auto agrees = [&](const char* what, auto kernel) {
        std::fill(r, r + L, ~limbs::u64{0});
        kernel();
        Words got(n);
        limbs::Store(got.data(), r, n);
        EXPECT_EQ(got, want) << what;
      };
      agrees("reduction", [&] { K::Reduce(r, tl, ml, m0inv); });
      agrees("columns", [&] { K::ReduceColumns(r, tl, ml, m0inv); });
      if constexpr (K::kAdxReduceSize) {
        if (rowsRun) {
          agrees("rows", [&] {
            limbs::u64 copy[2 * L];
            std::copy(tl, tl + 2 * L, copy);
            K::ReduceRowsAdx(r, copy, ml, m0inv);
          });
        }
      }
      BnPtr bn(BN_new(), &BN_free);
      ASSERT_EQ(BN_from_montgomery(bn.get(), ToBn(tw, 2 * n).get(), mont.get(), ctx.get()), 1);
      ASSERT_EQ(want, FromBn(bn.get(), n)) << "OpenSSL";
    }
  }
  if constexpr (K::kAdxReduceSize) {
    if (!rowsRun) return;
    // The groups' product and square write each limb before reading it:
    // their accumulators start all ones here.
    for (const auto& [a, b] : Operands(n, seed)) {
      limbs::u64 al[L], bl[L], t[2 * L], sq[limbs::TMontRowsAdx<L>::kSqrLimbs];
      std::fill(std::begin(t), std::end(t), ~limbs::u64{0});
      std::fill(std::begin(sq), std::end(sq), ~limbs::u64{0});
      limbs::Load(al, a.data(), n);
      limbs::Load(bl, b.data(), n);
      limbs::TMontReduceAdx<L>::Product(t, al, bl);
      limbs::TMontRowsAdx<L>::Square(sq, al);
      Words got(2 * n), gotSq(2 * n);
      limbs::Store(got.data(), t, 2 * n);
      limbs::Store(gotSq.data(), sq, 2 * n);
      EXPECT_EQ(got, FromMpz(ToMpz(a) * ToMpz(b), 2 * n)) << "rows' product";
      EXPECT_EQ(gotSq, FromMpz(ToMpz(a) * ToMpz(a), 2 * n)) << "square groups";
    }
  }
}

// Every size the reduction rows serve: the RSA sizes, and above the
// Karatsuba size (the reduction after the Karatsuba product).
TEST(LimbMontgomery, ReductionRowsAgreeWithColumnsGmpAndOpenSsl) {
  static_assert(limbs::TMontLimbs<16>::kAdxReduceSize == limbs::kAdxRowsBuilt &&
                    !limbs::TMontLimbs<12>::kAdxReduceSize && !limbs::TMontLimbs<8>::kAdxReduceSize,
                "the rows take eight limbs at a time, from 16");
  CheckReduction<16>(10);
  CheckReduction<24>(11);
  CheckReduction<32>(12);
  CheckReduction<40>(13);
  CheckReduction<48>(14);
  CheckReduction<64>(15);
  CheckReduction<limbs::kKaratsubaLimbs>(16);
  CheckReduction<128>(17);
}

}  // namespace
}  // namespace cryptolib::test
