// The XTS tweak fields GF(2^128), GF(2^256) and GF(2^512) beyond the typed
// oracle suites: the degree and bit length they record, what x^m reduces to,
// and multiplication by x set beside the plain byte-wise doubling of a block
// (shift towards higher degree, low terms of f XORed in when x^(m-1) leaves).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "cryptolib/f2m/field_cases.h"

namespace cryptolib::f2m::test {
namespace {

template <int M, uint32_t kLow>
struct MacField {
  static constexpr int m = M;
  static constexpr uint32_t kLowTerms = kLow;
  using Field = TF2mFieldOf<M, kMacModePolynomial>;
  using Element = TBigPoly<M>;
};

template <class T>
class MacModeField : public ::testing::Test {};
using MacFields = ::testing::Types<MacField<128, 0x87>, MacField<256, 0x425>, MacField<512, 0x125>>;
TYPED_TEST_SUITE(MacModeField, MacFields);

// The block doubled byte by byte, bit i of byte j being the coefficient of
// x^(8j + i).
template <class Case>
void DoubleBlock(uint8_t* block) {
  constexpr int kBytes = Case::m / 8;
  const bool carry = (block[kBytes - 1] & 0x80) != 0;
  for (int j = kBytes - 1; j > 0; --j) block[j] = static_cast<uint8_t>((block[j] << 1) | (block[j - 1] >> 7));
  block[0] = static_cast<uint8_t>(block[0] << 1);
  if (carry) {
    block[0] ^= static_cast<uint8_t>(Case::kLowTerms);
    block[1] ^= static_cast<uint8_t>(Case::kLowTerms >> 8);
  }
}

TYPED_TEST(MacModeField, DegreeBitLengthAndModulus) {
  using Case = TypeParam;
  typename Case::Field field;
  EXPECT_EQ(Case::m, field.Degree());
  EXPECT_EQ(Case::m + 1, field.BitLength());
  EXPECT_EQ(Case::m + 1, field.GetBitLength());
  typename Case::Element f = Small<Case::m>(Case::kLowTerms);
  f[Case::m / 32] = 1;
  EXPECT_TRUE(SameElement<Case::m>(f, *field.GetModulus()));
  EXPECT_TRUE(field.IsUsable());
}

TYPED_TEST(MacModeField, ReducesXToTheMToTheLowTerms) {
  using Case = TypeParam;
  typename Case::Field field;
  typename Case::Element wide{};
  wide[Case::m / 32] = 1;  // x^m, bit 0 of the first high word
  typename Case::Element r;
  field.Reduce(wide, r);
  EXPECT_TRUE(SameElement<Case::m>(Small<Case::m>(Case::kLowTerms), r));
  // x^(m-1) * x, the product that XTS forms when the top coefficient leaves.
  field.Mul(Monomial<Case::m>(Case::m - 1), Small<Case::m>(2), r);
  EXPECT_TRUE(SameElement<Case::m>(Small<Case::m>(Case::kLowTerms), r));
}

TYPED_TEST(MacModeField, MulByXIsTheByteWiseDoubling) {
  using Case = TypeParam;
  typename Case::Field field;
  const typename Case::Element alpha = Small<Case::m>(2);
  for (int round = 0; round < 64; ++round) {
    typename Case::Element t = RandomElement<Case::m>();
    if (round == 0) t = Monomial<Case::m>(Case::m - 1);
    if (round == 1) t[Case::m / 32 - 1] |= 0x80000000u;  // top coefficient set
    uint8_t block[Case::m / 8];
    std::memcpy(block, t.w, sizeof block);
    DoubleBlock<Case>(block);
    typename Case::Element want{};
    std::memcpy(want.w, block, sizeof block);
    field.Mul(t, alpha, t);  // in place, as the tweak advances
    ASSERT_TRUE(SameElement<Case::m>(want, t)) << "round " << round;
  }
}

}  // namespace
}  // namespace cryptolib::f2m::test
