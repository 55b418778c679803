// Every operation of the curve equation at every set, checked claim by claim
// by the independent Python model on multiples of G and the special points:
// the neutral point (1, 0) and the point of order two (-1, 0).
#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <string>
#include <vector>

#include "tests/cryptolib/dstu9041/bn_hex.h"
#include "tests/cryptolib/dstu9041/ed_set.h"
#include "tests/cryptolib/dstu9041/model_runner.h"
#include "tests/support/oracle.h"
#include "tests/support/test_rng.h"
#include "tests/support/test_seed.h"

namespace cryptolib::test {
namespace {

std::string Offset(const std::string& hex, long delta) {
  Bn b = HexToBn(hex);
  if (delta >= 0) BN_add_word(b.get(), static_cast<unsigned long>(delta));
  else BN_sub_word(b.get(), static_cast<unsigned long>(-delta));
  return vytest::BnHexUnpadded(b.get());
}

TEST(Dstu9041Curve, EveryOperationAgreesWithTheModel) {
  VY_NEED_ORACLE(vytest::Oracle::kPython3);
  SeededRng rng;
  ModelClaims claims;
  for (int setNumber = 0; setNumber < 20; ++setNumber) {
    SCOPED_TRACE("set " + std::to_string(setNumber));
    const auto set = MakeEdSet(setNumber);
    ASSERT_NE(set, nullptr);
    const EdPoint g = set->G(), o{"1", "0"}, t2{Offset(set->P(), -1), "0"};
    const std::string n = set->N();
    EdPoint random;
    ASSERT_EQ(set->RandomPoint(rng, random), 0);
    // The first four are multiplied by the whole list of scalars, the rest
    // by its start.
    const std::vector<EdPoint> points = {g, t2, set->MultiplyPublic(g, RandomBelowHex(n)), random, o,
                                         set->DoubleAffine(g), set->AddAffine(g, t2)};
    auto claim = [&](const char* op, std::vector<std::string> in, const EdPoint& r) {
      claims.Add(*set, op, in, {r.x, r.y});
    };
    for (size_t index = 0; index < points.size(); ++index) {
      const EdPoint& p = points[index];
      claims.Add(*set, "on", {p.x, p.y}, {"0"});
      EXPECT_EQ(set->IsOnCurveAffine(p), 0);
      claim("dbl", {p.x, p.y}, set->Double(p));
      claim("dbl", {p.x, p.y}, set->DoubleAffine(p));
      claim("neg", {p.x, p.y}, set->Negate(p));
      claim("neg", {p.x, p.y}, set->NegateAffine(p));
      for (const EdPoint& q : points) {
        claim("add", {p.x, p.y, q.x, q.y}, set->Add(p, q));
        claim("add", {p.x, p.y, q.x, q.y}, set->AddMixed(p, q));
        claim("add", {p.x, p.y, q.x, q.y}, set->AddNormalized(p, q));
        claim("add", {p.x, p.y, q.x, q.y}, set->AddAffine(p, q));
        claim("sub", {p.x, p.y, q.x, q.y}, set->Subtract(p, q));
        claim("sub", {p.x, p.y, q.x, q.y}, set->SubtractAffine(p, q));
      }
      // A random curve point may have a part of order four, whose odd
      // multiples lie at infinity (no affine point): n is left out for it.
      std::vector<std::string> scalars = {"0", "1", "2", Offset(n, -1), Offset(n, 1), RandomBelowHex(n),
                                          std::string(set->Bits() / 4 + 8, 'F')};
      if (!(p == random)) scalars.push_back(n);
      if (index >= 4) scalars.resize(4);
      for (const std::string& k : scalars) {
        claim("mul", {p.x, p.y, k}, set->Multiply(p, k));
        claim("mul", {p.x, p.y, k}, set->MultiplyPublic(p, k));
      }
      for (uint32_t k : {0u, 1u, 2u, 4u, 0xFFFFFFFFu}) {
        std::ostringstream hex;
        hex << std::hex << k;
        claim("mul", {p.x, p.y, hex.str()}, set->MultiplyWord(p, k));
      }
      for (uint8_t flag : {0, 1}) {
        const auto [value, form] = set->Compress(p, flag);
        claims.Add(*set, "compress", {p.x, p.y, flag ? "1" : "0"}, {value, std::to_string(form)});
        if (p == o || p == t2) continue;
        EdPoint back;
        ASSERT_EQ(set->Decompress(value, flag ? form : 0, back), 0);
        EXPECT_EQ(back, p);
      }
    }
    // x with no point, and x = 1: rejected by both.
    EdPoint none;
    for (const std::string& x : {std::string("1"), std::string("0"), std::string("5")}) {
      const int32_t status = set->Decompress(x, 2, none);
      claims.Add(*set, "decompress", {x, "2"}, status == 0 ? std::vector<std::string>{"0", none.x, none.y}
                                                      : std::vector<std::string>{"1"});
    }
    EXPECT_EQ(set->Decompress("1", 2, none), -23);
    EXPECT_EQ(set->Decompress("0", 0, none), -23);
  }
  EXPECT_EQ(claims.Check(), "");
}

TEST(Dstu9041Curve, RandomPointsLieOnTheCurveAndGeneratorFailureIsReported) {
  FailingRng failing;
  SeededRng rng;
  for (int setNumber : {0, 7, 13, 19}) {
    const auto set = MakeEdSet(setNumber);
    EdPoint p;
    EXPECT_EQ(set->RandomPoint(failing, p), -16);
    EXPECT_EQ(p, (EdPoint{"1", "0"}));
    for (int i = 0; i < 4; ++i) {
      ASSERT_EQ(set->RandomPoint(rng, p), 0);
      EXPECT_EQ(set->IsOnCurveAffine(p), 0);
    }
  }
}

}  // namespace
}  // namespace cryptolib::test
