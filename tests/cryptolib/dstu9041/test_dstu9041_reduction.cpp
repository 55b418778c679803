// Reduction modulo the twenty DSTU 9041 primes 2^N - c against OpenSSL's
// BN_mod: random double-length values, the edge values, and values at the
// trap of the folding, where the low half and the folded high half both lie
// just below 2^N so that the sum overflows while a subtraction of p does not
// borrow.
#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <string>
#include <vector>

#include "tests/cryptolib/dstu9041/bn_hex.h"
#include "tests/cryptolib/dstu9041/ed_set.h"
#include "tests/support/test_seed.h"

namespace cryptolib::test {
namespace {

// x = L + 2^N H with L = 2^N - lowGap and H chosen so that c H = t 2^N + u,
// u = 2^N - highGap (t = c - 1, the largest overflow word).
std::string TrapValue(const IEdSet& set, uint32_t lowGap, uint32_t highGap) {
  BnCtx ctx(BN_CTX_new());
  Bn two(BN_new()), power(BN_new()), target(BN_new()), h(BN_new()), x(BN_new()), c(BN_new()), rem(BN_new());
  BN_set_word(two.get(), 2);
  BN_set_word(c.get(), set.C());
  BN_set_word(power.get(), 0);
  BN_set_bit(power.get(), static_cast<int>(set.Bits()));
  // target = c 2^N - highGap, so H = floor(target / c) gives c H = target - rem.
  BN_mul_word(BN_copy(target.get(), power.get()), set.C());
  BN_sub_word(target.get(), highGap);
  BN_div(h.get(), rem.get(), target.get(), c.get(), ctx.get());
  BN_lshift(x.get(), h.get(), static_cast<int>(set.Bits()));
  BN_add(x.get(), x.get(), power.get());
  BN_sub_word(x.get(), lowGap);
  return vytest::BnHexUnpadded(x.get());
}

TEST(Dstu9041Reduction, AgreesWithBnModAtEveryPrime) {
  BnCtx ctx(BN_CTX_new());
  for (int setNumber = 0; setNumber < 20; ++setNumber) {
    const auto set = MakeEdSet(setNumber);
    ASSERT_NE(set, nullptr);
    SCOPED_TRACE("set " + std::to_string(setNumber));
    const Bn p = HexToBn(set->P());
    const int bits = static_cast<int>(set->Bits());
    Bn pm1(BN_dup(p.get())), square(BN_new()), power(BN_new());
    BN_sub_word(pm1.get(), 1);
    BN_sqr(square.get(), pm1.get(), ctx.get());
    BN_set_bit(power.get(), bits);
    Bn powerMinus1(BN_dup(power.get())), top(BN_new());
    BN_sub_word(powerMinus1.get(), 1);
    BN_set_bit(top.get(), 2 * bits);
    BN_sub_word(top.get(), 1);
    std::vector<std::string> inputs = {"0", "1", vytest::BnHexUnpadded(pm1.get()), set->P(), vytest::BnHexUnpadded(power.get()),
                                       vytest::BnHexUnpadded(powerMinus1.get()), vytest::BnHexUnpadded(square.get()), vytest::BnHexUnpadded(top.get())};
    for (uint32_t lowGap : {1u, set->C() / 2, set->C()})
      for (uint32_t highGap : {1u, set->C() - 1, 2 * set->C()}) inputs.push_back(TrapValue(*set, lowGap, highGap));
    for (int i = 0; i < 40; ++i) {
      Bn r(BN_new());
      std::vector<uint8_t> bytes(bits / 4);
      for (auto& b : bytes) b = static_cast<uint8_t>(vytest::NextRandom());
      BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), r.get());
      inputs.push_back(vytest::BnHexUnpadded(r.get()));
    }
    for (const std::string& x : inputs) {
      Bn want(BN_new());
      BN_mod(want.get(), HexToBn(x).get(), p.get(), ctx.get());
      EXPECT_EQ(set->Reduce(x), vytest::BnHexUnpadded(want.get())) << "x = " << x;
    }
    // The table's edge rows, spelled out.
    EXPECT_EQ(set->Reduce(set->P()), "0");
    EXPECT_EQ(set->Reduce(vytest::BnHexUnpadded(power.get())), vytest::BnHexUnpadded(BnFromWord(set->C()).get()));
    EXPECT_EQ(set->Reduce(vytest::BnHexUnpadded(square.get())), "1");
  }
}

}  // namespace
}  // namespace cryptolib::test
