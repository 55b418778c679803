// The word kernels under the binary fields: carry-less products, squares and
// both reductions, checked against OpenSSL on random and extreme operands.
#include <gtest/gtest.h>

#include <vector>

#include "cryptolib/f2m/fixed_reduction.h"
#include "cryptolib/f2m/poly_mul.h"
#include "cryptolib/f2m/poly_words.h"
#include "cryptolib/f2m/table_reduction.h"
#include "cryptolib/f2m/gf2m_oracle.h"

namespace cryptolib::f2m {
namespace {

using test::BnCtxPtr;
using test::BnFromWords;
using test::BnPtr;
using test::RandomWords;
using test::WordsFromBn;

// x^2000 + 1 lies above every product here, so OpenSSL's modular product is
// the plain carry-less product.
const int kWide[] = {2000, 0, -1};

template <int n>
void CheckProducts(int rounds) {
  constexpr int kW = 2 * n + 1;
  BnCtxPtr ctx(BN_CTX_new());
  for (int round = 0; round < rounds; ++round) {
    std::vector<uint32_t> a = RandomWords(kW), b = RandomWords(kW);
    a[kW - 1] = b[kW - 1] = 0xDEADBEEF;  // the spare word must not be read
    if (round == 0) {  // every digit with its three top bits alone
      for (int i = 0; i < n; ++i) a[2 * i] = 0, a[2 * i + 1] = 0xE0000000u;
    }
    if (round == 1) {  // all ones
      for (int i = 0; i < kW - 1; ++i) a[i] = b[i] = 0xFFFFFFFFu;
    }
    std::vector<uint32_t> t(4 * n + 2, 0x55555555u), want(4 * n + 2);
    TPolyMul<n>::Mul(t.data(), a.data(), b.data());
    BnPtr ba = BnFromWords(a.data(), kW - 1), bb = BnFromWords(b.data(), kW - 1), br(BN_new());
    ASSERT_EQ(1, BN_GF2m_mod_mul_arr(br.get(), ba.get(), bb.get(), kWide, ctx.get()));
    ASSERT_TRUE(WordsFromBn(br.get(), want.data(), 4 * n + 2));
    EXPECT_EQ(want, t) << "n = " << n << ", round " << round;

    // A word operand: a polynomial of degree up to 31.
    const uint32_t w = round == 0 ? 0x80000001u : b[0];
    std::vector<uint32_t> tw(4 * n + 2, 0), wantw(4 * n + 2);
    TPolyMul<n>::MulWord(tw.data(), a.data(), w);
    BnPtr bw = BnFromWords(&w, 1);
    ASSERT_EQ(1, BN_GF2m_mod_mul_arr(br.get(), ba.get(), bw.get(), kWide, ctx.get()));
    ASSERT_TRUE(WordsFromBn(br.get(), wantw.data(), 4 * n + 2));
    EXPECT_EQ(wantw, tw) << "n = " << n << ", word " << w;

    // The square by spreading, and the kernel's square, equal the product
    // with itself.
    std::vector<uint32_t> s(4 * n + 2, 0), k(4 * n + 2, 0), p(4 * n + 2);
    SpreadSquare<2 * n>(s.data(), a.data());
    TPolyMul<n>::Sqr(k.data(), a.data());
    TPolyMul<n>::Mul(p.data(), a.data(), a.data());
    EXPECT_EQ(p, s);
    EXPECT_EQ(p, k);
  }
}

TEST(PolyKernels, ProductsMatchOpenSsl) {
  CheckProducts<1>(50);
  CheckProducts<2>(50);
  CheckProducts<3>(50);
  CheckProducts<4>(50);
  CheckProducts<5>(50);
  CheckProducts<6>(50);
  CheckProducts<7>(50);
  CheckProducts<8>(50);
  CheckProducts<9>(50);
}

TEST(PolyKernels, WordShifts) {
  using P = TPolyWords<7>;
  uint32_t a[7] = {0x80000001u, 2, 3, 4, 5, 6, 0x80000007u};
  uint32_t r[7];
  P::ShiftRight(r, 0, a);
  EXPECT_TRUE(P::Equal(r, a));
  P::ShiftRight(r, 32, a);
  const uint32_t down[7] = {2, 3, 4, 5, 6, 0x80000007u, 0};
  EXPECT_TRUE(P::Equal(r, down));
  uint32_t r33[7], viaOne[7];
  P::ShiftRight(r33, 33, a);
  P::ShiftRight1(viaOne, down);
  EXPECT_TRUE(P::Equal(r33, viaOne));
  P::ShiftRight(r, 7 * 32, a);
  EXPECT_TRUE(P::IsZero(r) && r[6] == 0);

  P::Copy(r, a);
  P::ShiftRight(r, 45, r);  // in place
  uint32_t expect[7];
  P::ShiftRight(expect, 45, a);
  EXPECT_TRUE(P::Equal(r, expect));

  uint32_t c[7];
  P::Copy(c, a);
  P::ClearBitsAbove(c, 31);
  EXPECT_EQ(a[0], c[0]);
  for (int i = 1; i < 7; ++i) EXPECT_EQ(0u, c[i]);
  P::Copy(c, a);
  P::ClearBitsAbove(c, 7 * 32 - 1);
  EXPECT_TRUE(P::Equal(c, a));
  P::Copy(c, a);
  P::ClearBitsAbove(c, 162);
  EXPECT_EQ(0x7u & a[5], c[5]);
  EXPECT_EQ(0u, c[6]);
}

// Both reductions of the same random double-length values by f, compared
// with OpenSSL's remainder. The values fill all 2W words, beyond the degree
// 2m - 2 of a product.
template <int m, int... kLow>
void CheckReductions(TLowTerms<kLow...> terms) {
  constexpr int kW = 2 * ((m + 63) / 64) + 1;
  const int arr[] = {m, kLow..., -1};
  BnCtxPtr ctx(BN_CTX_new());
  std::vector<uint32_t> f(kW, 0);
  f[m / 32] |= 1u << (m % 32);
  ((f[kLow / 32] |= 1u << (kLow % 32)), ...);
  TShiftTable<kW> table;
  table.Build(f.data());
  for (int round = 0; round < 40; ++round) {
    std::vector<uint32_t> x = RandomWords(2 * kW);
    if (round == 0) std::fill(x.begin(), x.end(), 0u), x[m / 32] = 1u << (m % 32);  // x^m alone
    if (round == 1) std::fill(x.begin(), x.end(), 0xFFFFFFFFu);
    std::vector<uint32_t> want(kW);
    BnPtr bx = BnFromWords(x.data(), 2 * kW), br(BN_new());
    ASSERT_EQ(1, BN_GF2m_mod_arr(br.get(), bx.get(), arr));
    ASSERT_TRUE(WordsFromBn(br.get(), want.data(), kW));

    std::vector<uint32_t> fixed(kW);
    TFixedReduction<m, 2 * kW, kW>::Reduce(terms, x.data(), fixed.data());
    EXPECT_EQ(want, fixed) << "fixed, m = " << m << ", round " << round;
    // Into a double-length result: the remainder, then zero words to the end.
    std::vector<uint32_t> wide(2 * kW, 0xA5A5A5A5u), wantWide(2 * kW, 0);
    std::copy(want.begin(), want.end(), wantWide.begin());
    TFixedReduction<m, 2 * kW, 2 * kW>::Reduce(terms, x.data(), wide.data());
    EXPECT_EQ(wantWide, wide) << "fixed, double length, m = " << m << ", round " << round;

    std::vector<uint32_t> inPlace = x;  // the table reducer works in r
    table.Reduce(inPlace.data(), inPlace.data(), m);
    EXPECT_EQ(want, std::vector<uint32_t>(inPlace.begin(), inPlace.begin() + kW)) << "table, m = " << m;
    for (int i = kW; i < 2 * kW; ++i) EXPECT_EQ(0u, inPlace[i]);
  }
}

TEST(PolyKernels, ReductionsMatchOpenSsl) {
  CheckReductions<163>(TLowTerms<7, 6, 3, 0>{});
  CheckReductions<167>(TLowTerms<6, 0>{});
  CheckReductions<173>(TLowTerms<10, 2, 1, 0>{});
  CheckReductions<179>(TLowTerms<4, 2, 1, 0>{});
  CheckReductions<191>(TLowTerms<9, 0>{});
  CheckReductions<233>(TLowTerms<9, 4, 1, 0>{});
  CheckReductions<233>(TLowTerms<74, 0>{});
  CheckReductions<257>(TLowTerms<12, 0>{});
  CheckReductions<283>(TLowTerms<12, 7, 5, 0>{});
  CheckReductions<307>(TLowTerms<8, 4, 2, 0>{});
  CheckReductions<367>(TLowTerms<21, 0>{});
  CheckReductions<409>(TLowTerms<87, 0>{});
  CheckReductions<431>(TLowTerms<5, 3, 1, 0>{});
  CheckReductions<571>(TLowTerms<10, 5, 2, 0>{});
  // x^m at a digit edge: the top digit is folded whole.
  CheckReductions<128>(TLowTerms<7, 2, 1, 0>{});
  CheckReductions<256>(TLowTerms<10, 5, 2, 0>{});
  CheckReductions<512>(TLowTerms<8, 5, 2, 0>{});
}

}  // namespace
}  // namespace cryptolib::f2m
