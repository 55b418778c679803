// The engine keeps the library's DSTU 4145 signer, verifier and key-agreement
// side with the EC key: repeated calls convert it once, and a key whose
// scalar and point change afterwards signs with its new values (checked by
// Bouncy Castle's DSTU4145Signer), verifies with its new point and agrees
// with its new scalar (checked by OpenSSL's point multiplication with the
// curve's cofactor from Bouncy Castle). The peer's point is taken on every
// call.
#include "engine/binding/engine_ctrl.h"
#include "engine/methods/velmar_ecdsa_engine.h"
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
       " " + c.gy + " " + vytest::BnHexUnpadded(qx.get()) + " " + vytest::BnHexUnpadded(qy.get()) + " " + vytest::ToHex(hash) + " " + vytest::BnHexUnpadded(r.get()) + " " +
       vytest::BnHexUnpadded(s.get())});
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

// Derives with several peers, a changed scalar, and explicit values.
TEST_F(DstuEvp, AgreementConvertedOnceAndAgainAfterAChange) {
  VY_NEED_ORACLE(vytest::Oracle::kBouncyCastle);
  ASSERT_EQ(BcCurves().size(), 10u);
  const BcCurve& curve = BcCurves()[6];
  Pkey key = Generate("uacurve257");
  Pkey other = Generate("uacurve257");
  ASSERT_TRUE(key && other);
  std::vector<Pkey> peers;
  for (int i = 0; i < 3; ++i) peers.push_back(Generate("uacurve257"));
  for (const Pkey& peer : peers) ASSERT_NE(peer, nullptr);

  const uint64_t before = Conversions();
  for (const Pkey& peer : peers) EXPECT_EQ(Derive(key.get(), peer.get()), ExpectedShared(key.get(), peer.get(), curve));
  EXPECT_EQ(Derive(key.get(), peers[0].get()), ExpectedShared(key.get(), peers[0].get(), curve));
  EXPECT_EQ(Conversions(), before + 1) << "one private side serves every peer";

  // The other key's scalar in the same EC key: converted again.
  ASSERT_EQ(EC_KEY_set_private_key(DstuKey(key.get())->ec, EC_KEY_get0_private_key(DstuKey(other.get())->ec)), 1);
  for (const Pkey& peer : peers)
    EXPECT_EQ(Derive(key.get(), peer.get()), ExpectedShared(other.get(), peer.get(), curve));
  EXPECT_EQ(Conversions(), before + 2);
}

// Explicit values equal to the named curve are checked when the private side
// is made and not on every derive; other values are refused on every derive.
TEST_F(DstuEvp, AgreementOnExplicitValuesConvertedOnce) {
  VY_NEED_ORACLE(vytest::Oracle::kBouncyCastle);
  ASSERT_EQ(BcCurves().size(), 10u);
  const std::vector<Bytes> params = Explicit257Params();
  ASSERT_EQ(params.size(), 2u);
  Pkey key = KeyWithParams(params[0]), peer = KeyWithParams(params[0]), second = KeyWithParams(params[0]);
  Pkey refused = KeyWithParams(params[1]), refusedPeer = KeyWithParams(params[1]);
  ASSERT_TRUE(key && peer && second && refused && refusedPeer);
  const uint64_t before = Conversions();
  EXPECT_EQ(Derive(key.get(), peer.get()), ExpectedShared(key.get(), peer.get(), BcCurves()[6]));
  EXPECT_EQ(Derive(key.get(), second.get()), ExpectedShared(key.get(), second.get(), BcCurves()[6]));
  EXPECT_EQ(Conversions(), before + 1);
  for (int i = 0; i < 2; ++i) {
    int result = 1;
    Derive(refused.get(), refusedPeer.get(), &result);
    EXPECT_NE(result, 1) << "explicit values that are not the named curve";
  }
  EXPECT_EQ(Conversions(), before + 1) << "a refused key keeps nothing";
}

// A scalar made negative after use is not taken for the kept one (whose
// bytes are those of its magnitude): key agreement refuses it, as it does on
// a key never used.
TEST_F(DstuEvp, ANegatedScalarIsNotTheKeptOne) {
  Pkey key = Generate("uacurve257"), fresh = Generate("uacurve257"), peer = Generate("uacurve257");
  ASSERT_TRUE(key && fresh && peer);
  ASSERT_FALSE(Derive(key.get(), peer.get()).empty());
  for (EVP_PKEY* k : {key.get(), fresh.get()}) {
    EC_KEY* ec = DstuKey(k)->ec;
    Bn negated(BN_dup(EC_KEY_get0_private_key(ec)));
    ASSERT_NE(negated, nullptr);
    BN_set_negative(negated.get(), 1);
    ASSERT_EQ(EC_KEY_set_private_key(ec, negated.get()), 1);
    int result = 1;
    Derive(k, peer.get(), &result);
    EXPECT_NE(result, 1) << (k == key.get() ? "a used key" : "a key never used");
  }
}

}  // namespace
