// The refusals every family keeps, on one curve of each parameter class
// (small-a prime, binary, r1, t1-only size, k-curve): peers off the curve, at
// infinity or outside the group of order n; private keys 0 and n; a zero
// scalar stored unchecked; a second object without a key; the base-point
// option's modes; NewInstance of the classes that offer none.
#include <gtest/gtest.h>

#include <string>

#include "tests/cryptolib/eckas_curves/named_curve_kas.h"

namespace cryptolib::eckas::curves_test {
namespace {

const int kOnePerClass[] = {NID_X9_62_prime256v1, NID_sect283r1, NID_brainpoolP256r1, NID_brainpoolP320t1,
                            NID_secp224k1};

const NamedCurve& CurveOfNid(int nid) {
  for (const NamedCurve& c : AllCurves())
    if (c.nid == nid) return c;
  throw std::runtime_error("no such curve");
}

// x || y of an OpenSSL point, L bytes each, little-endian.
Bytes PointOf(const NamedCurve& c, const EC_POINT* p) {
  EcKey key(EC_KEY_new_by_curve_name(c.nid));
  EXPECT_EQ(1, EC_KEY_set_public_key(key.get(), p));
  return OpensslPointBytes(c, key.get());
}

TEST(NamedCurveSafeFormsTest, RefusedPeers) {
  cryptolib::test::SeededRng rng;
  for (int nid : kOnePerClass) {
    const NamedCurve& c = CurveOfNid(nid);
    SCOPED_TRACE(CurveName(c));
    EcKey own = NewOpensslKey(c), peer = NewOpensslKey(c);
    Bytes offCurve = OpensslPointBytes(c, peer.get());
    offCurve[ByteLength(c)] ^= 1;
    struct Case {
      std::string name;
      Bytes xy;
      int32_t expected;
    };
    std::vector<Case> cases = {{"off the curve", offCurve, kPointRejected},
                               {"infinity", Bytes(2 * ByteLength(c), 0), kPointRejected}};
    if (c.cofactor == 2) {
      // The point of order 2 (x = 0) and its sum with the peer's point.
      const EC_GROUP* group = EC_KEY_get0_group(peer.get());
      EC_POINT* t = EC_POINT_new(group);
      EC_POINT* sum = EC_POINT_new(group);
      Bn zero(BN_new());
      BN_zero(zero.get());
      ASSERT_EQ(1, EC_POINT_set_compressed_coordinates(group, t, zero.get(), 0, nullptr));
      ASSERT_EQ(1, EC_POINT_add(group, sum, t, EC_KEY_get0_public_key(peer.get()), nullptr));
      cases.push_back({"order 2", PointOf(c, t), kPublicKeyRejected});
      cases.push_back({"order 2n", PointOf(c, sum), kPublicKeyRejected});
      EC_POINT_free(t);
      EC_POINT_free(sum);
    }
    Kas dh1 = MakeKas(c, kDH1, rng), mqv = MakeKas(c, kMQV2U, rng), ephemeral = MakeKas(c, kMQV2U, rng);
    SetKey(*dh1, c, own.get());
    SetKey(*mqv, c, own.get());
    SetKey(*ephemeral, c, peer.get());
    Pub good = PeerKey(*dh1, OpensslPointBytes(c, peer.get())), v = OwnPublic(*ephemeral);
    for (const Case& k : cases) {
      SCOPED_TRACE(k.name);
      Pub bad = PeerKey(*dh1, k.xy, 0);
      EXPECT_EQ(k.expected, dh1->Agree(bad.get()));
      EXPECT_EQ(k.expected, mqv->Agree2(ephemeral.get(), v.get(), good.get(), bad.get()));
      uint8_t out[80];
      uint32_t length = sizeof out;
      EXPECT_EQ(kMissingKey, dh1->GetKeyMaterial(0, out, &length));
      IKASPublicKey* checked = nullptr;
      ASSERT_EQ(kOk, dh1->NewPublicKey(&checked));
      Pub holder(checked);
      EXPECT_EQ(k.expected, checked->SetPublicKey(k.xy.data(), static_cast<uint32_t>(k.xy.size()), 1, 0));
    }
  }
}

TEST(NamedCurveSafeFormsTest, KeysOptionsAndInstances) {
  cryptolib::test::SeededRng rng;
  for (int nid : kOnePerClass) {
    const NamedCurve& c = CurveOfNid(nid);
    SCOPED_TRACE(CurveName(c));
    EcKey peer = NewOpensslKey(c);
    const BIGNUM* n = EC_GROUP_get0_order(EC_KEY_get0_group(peer.get()));
    Bn nMinus1(BN_dup(n)), zero(BN_new());
    BN_sub_word(nMinus1.get(), 1);
    BN_zero(zero.get());
    const Bytes keyN = LeBytes(n, ByteLength(c)), keyTop = LeBytes(nMinus1.get(), ByteLength(c)),
                keyZero = LeBytes(zero.get(), ByteLength(c));
    for (uint8_t scheme = kDH1; scheme <= kMQV2U; ++scheme) {
      SCOPED_TRACE("scheme " + std::to_string(scheme));
      Kas kas = MakeKas(c, scheme, rng);
      // The range check: 0 < d < n, and a refused key leaves none.
      const uint8_t check = scheme == kMQV1UR ? 2 : 1;
      EXPECT_EQ(kPrivateKeyOutOfRange, kas->SetPrivateKey(keyZero.data(), ByteLength(c), check));
      EXPECT_EQ(kPrivateKeyOutOfRange, kas->SetPrivateKey(keyN.data(), ByteLength(c), check));
      uint8_t out[80];
      uint32_t length = sizeof out;
      EXPECT_EQ(kMissingKey, kas->GetPrivateKey(out, &length));
      EXPECT_EQ(kOk, kas->SetPrivateKey(keyTop.data(), ByteLength(c), check));
      // The base-point option refuses modes other than 0 and 1.
      const uint32_t base = scheme == kDH2 || scheme == kDH2U ? 3 : 1;
      length = sizeof out;
      const int32_t mode2 = kas->GetParam(base, out, &length, 2);
      EXPECT_TRUE(mode2 == kBadEncoding || mode2 == kUnsupportedForm) << mode2;
      if (scheme == kMQV1UI) {
        EXPECT_EQ(kBadEncoding, mode2);
      }
      // NewInstance: none of DH1 and the responders.
      IKASPrivateKey* fresh = reinterpret_cast<IKASPrivateKey*>(0x10);
      const int32_t status = kas->NewInstance(&fresh);
      Kas holder(fresh);
      const bool offers = scheme != kDH1 && scheme != kEGUR && scheme != kMQV1UR;
      EXPECT_EQ(offers ? kOk : kWrongCategory, status);
      EXPECT_EQ(offers, fresh != nullptr);
    }
    // A zero scalar stored without the check ends at infinity: no result.
    Kas dh1 = MakeKas(c, kDH1, rng);
    ASSERT_EQ(kOk, dh1->SetPrivateKey(keyN.data(), ByteLength(c), 0));
    Pub good = PeerKey(*dh1, OpensslPointBytes(c, peer.get()));
    EXPECT_EQ(kResultNotAvailable, dh1->Agree(good.get()));
    uint8_t z[80];
    uint32_t length = sizeof z;
    EXPECT_EQ(kResultNotAvailable, dh1->GetKeyMaterial(0, z, &length));
    // A second object without a key.
    Kas dh2 = MakeKas(c, kDH2, rng), second = MakeKas(c, kDH2, rng);
    ASSERT_EQ(kOk, dh2->GeneratePrivateKey());
    EXPECT_EQ(kMissingKey, dh2->Agree2(second.get(), nullptr, good.get(), good.get()));
  }
}

}  // namespace
}  // namespace cryptolib::eckas::curves_test
