// The twenty parameter sets: each set's numbers are checked for what the
// curve needs (p and n prime by BN_check_prime, p = 5 mod 8, G on the curve,
// n G = (1, 0) in the independent model, 4n inside the Hasse interval), sets
// 0 and 10 equal the published curves, and the parameter objects report what
// their entry holds.
#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <string>

#include "cryptolib/dstu9041/dstu9041_params_table.h"
#include "tests/cryptolib/dstu9041/bn_hex.h"
#include "tests/cryptolib/dstu9041/ed_set.h"
#include "tests/cryptolib/dstu9041/model_runner.h"
#include "tests/support/oracle.h"
#include "tests/support/vector_file.h"

namespace cryptolib::test {
namespace {

std::string LittleEndianHex(const uint8_t* bytes, uint32_t length) {
  Bn b(BN_lebin2bn(bytes, static_cast<int>(length), nullptr));
  return vytest::BnHexUnpadded(b.get());
}

struct SetRow {
  int set;
  uint32_t bits, c, d;
};

// N, c and d of every set, in table order.
constexpr SetRow kRows[] = {
    {0, 256, 435, 24},     {1, 256, 587, 672},    {2, 256, 923, 107},    {3, 256, 1299, 68},
    {4, 256, 1539, 368},   {5, 384, 2147, 532},   {6, 384, 3819, 168},   {7, 384, 4283, 67},
    {8, 384, 7275, 772},   {9, 384, 7467, 276},   {10, 512, 875, 269},   {11, 512, 1827, 377},
    {12, 512, 3459, 175},  {13, 512, 4475, 969},  {14, 512, 6579, 85},   {15, 768, 9659, 604},
    {16, 768, 10923, 1590}, {17, 768, 12963, 759}, {18, 768, 15963, 1123}, {19, 768, 22467, 117},
};

TEST(Dstu9041Params, EverySetIsACurveOfPrimeOrderTimesFour) {
  VY_NEED_ORACLE(vytest::Oracle::kPython3);
  BnCtx ctx(BN_CTX_new());
  ModelClaims claims;
  for (const SetRow& row : kRows) {
    SCOPED_TRACE("set " + std::to_string(row.set));
    const SEdCDSTU9041CommonSystemParams& e = DSTU9041CommonSystemParamsTable[row.set];
    const uint32_t L = row.bits / 8;
    EXPECT_EQ(e.bits, row.bits);
    EXPECT_EQ(e.c, row.c);
    EXPECT_EQ(e.d, row.d);
    EXPECT_EQ(e.a, 2u);
    EXPECT_EQ(e.cofactor, 4u);
    EXPECT_EQ(e.precomputedTable, nullptr);
    EXPECT_EQ(e.baseXLength, L);
    EXPECT_EQ(e.baseYLength, L);
    EXPECT_EQ(e.orderLength, L);
    EXPECT_EQ(e.primeLength, L);
    const Bn p(BN_lebin2bn(e.prime, static_cast<int>(L), nullptr));
    const Bn n(BN_lebin2bn(e.order, static_cast<int>(L), nullptr));
    // p = 2^N - c, prime, 5 mod 8; n prime.
    Bn expected(BN_new());
    BN_set_bit(expected.get(), static_cast<int>(row.bits));
    BN_sub_word(expected.get(), row.c);
    EXPECT_EQ(BN_cmp(p.get(), expected.get()), 0);
    EXPECT_EQ(BN_check_prime(p.get(), ctx.get(), nullptr), 1);
    EXPECT_EQ(BN_check_prime(n.get(), ctx.get(), nullptr), 1);
    EXPECT_EQ(BN_mod_word(p.get(), 8), 5u);
    // |p + 1 - 4n| < 2 sqrt(p), squared: (p + 1 - 4n)^2 < 4p.
    Bn t(BN_dup(p.get())), four(BN_new()), sq(BN_new()), bound(BN_new());
    BN_add_word(t.get(), 1);
    BN_lshift(four.get(), n.get(), 2);
    BN_sub(t.get(), t.get(), four.get());
    BN_sqr(sq.get(), t.get(), ctx.get());
    BN_lshift(bound.get(), p.get(), 2);
    EXPECT_LT(BN_cmp(sq.get(), bound.get()), 0);
    // G on the curve, G not neutral, n G = (1, 0), 2G and 4G not neutral.
    const auto set = MakeEdSet(row.set);
    ASSERT_NE(set, nullptr);
    const EdPoint g{LittleEndianHex(e.baseX, L), LittleEndianHex(e.baseY, L)};
    EXPECT_EQ(set->G(), g);
    EXPECT_NE(g, (EdPoint{"1", "0"}));
    claims.Add(*set, "on", {g.x, g.y}, {"0"});
    claims.Add(*set, "mul", {g.x, g.y, vytest::BnHexUnpadded(n.get())}, {"1", "0"});
    EXPECT_EQ(set->IsOnCurveAffine(g), 0);
    EXPECT_EQ(set->MultiplyPublic(g, vytest::BnHexUnpadded(n.get())), (EdPoint{"1", "0"}));
    EXPECT_EQ(set->P(), vytest::BnHexUnpadded(p.get()));
    EXPECT_EQ(set->N(), vytest::BnHexUnpadded(n.get()));
  }
  EXPECT_EQ(claims.Check(), "");
}

TEST(Dstu9041Params, SetsZeroAndTenAreThePublishedCurves) {
  const auto blocks = vytest::VectorFile("dstu9041-edwards.txt").Blocks();
  for (const auto& [name, setNumber] : {std::pair<std::string, int>{"DSTU9041_E256_1", 0}, {"DSTU9041_E512_1", 10}}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(blocks.count(name));
    const auto& b = blocks.at(name);
    const auto set = MakeEdSet(setNumber);
    EXPECT_EQ(set->P(), TrimHex(b.at("p")));
    EXPECT_EQ(set->N(), TrimHex(b.at("n")));
    EXPECT_EQ(set->C(), std::stoul(b.at("c")));
    EXPECT_EQ(set->D(), std::stoul(b.at("d"), nullptr, 16));
    EXPECT_EQ(set->G(), (EdPoint{TrimHex(b.at("Gx")), TrimHex(b.at("Gy"))}));
    EXPECT_EQ(b.at("a"), "2");
    EXPECT_EQ(b.at("h"), "4");
  }
}

}  // namespace
}  // namespace cryptolib::test
