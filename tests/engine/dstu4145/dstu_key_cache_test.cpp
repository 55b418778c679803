// The engine keeps the library's DSTU 4145 signer and verifier with the EC
// key: repeated calls convert it once, and a key whose scalar and point
// change afterwards signs with its new values (checked by Bouncy Castle's
// DSTU4145Signer) and verifies with its new point.
#include "engine/engine_ctrl.h"
#include "engine/velmar_ecdsa_engine.h"
#include "tests/engine/dstu4145/dstu_keys.h"

namespace {

using namespace dstutest;

uint64_t Conversions() {
  velmar::VelmarEcCounts counts{};
  EXPECT_EQ(ENGINE_ctrl(Engine(), velmar::kCmdEcCounts, 0, &counts, nullptr), 1);
  return counts.keyConversions;
}

// Bouncy Castle's answer for a bare little-endian signature (r then s) of
// the hash under the key's point, on uacurve257.
bool BouncyCastleAccepts(const EVP_PKEY* key, const Bytes& hash, const Bytes& plain) {
  const BcCurve& c = BcCurves()[6];
  const EC_KEY* ec = DstuKey(key)->ec;
  Bn qx(BN_new()), qy(BN_new());
  EC_POINT_get_affine_coordinates(EC_KEY_get0_group(ec), EC_KEY_get0_public_key(ec), qx.get(), qy.get(), nullptr);
  const int half = static_cast<int>(plain.size() / 2);
  Bn r(BN_lebin2bn(plain.data(), half, nullptr)), s(BN_lebin2bn(plain.data() + half, half, nullptr));
  const auto answer = vytest::RunBouncyCastleLines(
      {"dstu-verify 257 " + std::to_string(c.k1) + " 0 0 " + c.a + " " + c.b + " " + c.n + " " + c.h + " " + c.gx +
       " " + c.gy + " " + BnHex(qx.get()) + " " + BnHex(qy.get()) + " " + HexOf(hash) + " " + BnHex(r.get()) + " " +
       BnHex(s.get())});
  return answer == std::vector<std::string>{"01"};
}

TEST_F(DstuEvp, KeyConvertedOnceAndAgainAfterAChange) {
  VY_NEED_ORACLE(vytest::Oracle::kBouncyCastle);
  ASSERT_EQ(BcCurves().size(), 10u);
  Pkey key = Generate("uacurve257");
  Pkey other = Generate("uacurve257");
  ASSERT_TRUE(key && other);
  const Bytes hash = enginetest::RandomBytes(32);
  const uint64_t before = Conversions();
  const Bytes first = Sign(key.get(), hash, true);
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(BouncyCastleAccepts(key.get(), hash, first));
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(Sign(key.get(), hash, true).empty());
    EXPECT_EQ(Verify(key.get(), first, hash), 1);
  }
  EXPECT_EQ(Conversions(), before + 2) << "one signer and one verifier serve every call";

  // The other key's scalar and point in the same EC key.
  EC_KEY* ec = DstuKey(key.get())->ec;
  const EC_KEY* values = DstuKey(other.get())->ec;
  ASSERT_EQ(EC_KEY_set_private_key(ec, EC_KEY_get0_private_key(values)), 1);
  ASSERT_EQ(EC_KEY_set_public_key(ec, EC_KEY_get0_public_key(values)), 1);
  const Bytes changed = Sign(key.get(), hash, true);
  ASSERT_FALSE(changed.empty());
  EXPECT_TRUE(BouncyCastleAccepts(other.get(), hash, changed));
  EXPECT_EQ(Verify(key.get(), changed, hash), 1);
  EXPECT_EQ(Verify(key.get(), first, hash), 0) << "the old point no longer verifies";
  EXPECT_EQ(Conversions(), before + 4);
}

}  // namespace
