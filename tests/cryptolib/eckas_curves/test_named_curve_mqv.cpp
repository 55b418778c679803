// The two-key schemes on the FIPS 186-3, RFC 5639 and SEC 2 curves: MQV1
// against Bouncy Castle's ECMQVBasicAgreement on every curve (secp224k1 with
// 225-bit keys), the U variants and EGU by agreement of the two parties with
// and without the cofactor step, and objects of different curves that must
// not pair.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cryptolib/eckas_curves/named_curve_kas.h"
#include "tests/support/bn_hex.h"
#include "tests/support/oracle.h"

namespace cryptolib::eckas::curves_test {
namespace {

// A key pair on the curve: OpenSSL's, or on secp224k1 with the wide flag one
// whose scalar has 225 bits (2^224 plus 96 random bits, below the order).
EcKey KeyPair(const NamedCurve& c, bool wide) {
  if (!wide) return NewOpensslKey(c);
  EcKey key(EC_KEY_new_by_curve_name(c.nid));
  Bn d(BN_new());
  BN_rand(d.get(), 96, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
  BN_set_bit(d.get(), 224);
  EC_POINT* q = EC_POINT_new(EC_KEY_get0_group(key.get()));
  EXPECT_EQ(1, EC_POINT_mul(EC_KEY_get0_group(key.get()), q, d.get(), nullptr, nullptr, nullptr));
  EXPECT_EQ(1, EC_KEY_set_private_key(key.get(), d.get()));
  EXPECT_EQ(1, EC_KEY_set_public_key(key.get(), q));
  EC_POINT_free(q);
  return key;
}

// x and y of an L-byte little-endian point, as big-endian hex.
std::string PointHex(const Bytes& xy) {
  const size_t L = xy.size() / 2;
  return LeHex(Bytes(xy.begin(), xy.begin() + static_cast<long>(L))) + " " +
         LeHex(Bytes(xy.begin() + static_cast<long>(L), xy.end()));
}

// A hex number in BN_bn2hex's form (Bouncy Castle leaves out leading zeros).
std::string Normalized(const std::string& hex) {
  BIGNUM* bn = nullptr;
  if (BN_hex2bn(&bn, hex.c_str()) == 0) return "not a number: " + hex;
  Bn owned(bn);
  return vytest::BnHex(bn);
}

bool IsSecp224k1(const NamedCurve& c) { return c.nid == NID_secp224k1; }

TEST(NamedCurveMqvTest, Mqv1MatchesBouncyCastle) {
  VY_NEED_ORACLE(vytest::Oracle::kBouncyCastle);
  cryptolib::test::SeededRng rng;
  std::vector<std::string> lines, ours, names;
  for (const NamedCurve& c : AllCurves()) {
    SCOPED_TRACE(CurveName(c));
    const bool wide = IsSecp224k1(c);
    EcKey a = KeyPair(c, wide), r = KeyPair(c, wide), b = KeyPair(c, wide), s = KeyPair(c, wide);
    Kas mqv = MakeKas(c, kMQV1, rng), ephemeral = MakeKas(c, kMQV1, rng);
    SetKey(*mqv, c, a.get());
    SetKey(*ephemeral, c, r.get());
    // Keys come back whole, in L bytes in every class (29 on secp224k1).
    Bytes exported(ByteLength(c) + 8);
    uint32_t length = static_cast<uint32_t>(exported.size());
    ASSERT_EQ(kOk, mqv->GetPrivateKey(exported.data(), &length));
    exported.resize(length);
    EXPECT_EQ(LeBytes(EC_KEY_get0_private_key(a.get()), ByteLength(c)), exported);
    Pub v = OwnPublic(*ephemeral);
    EXPECT_EQ(OpensslPointBytes(c, r.get()), PointBytes(*v));
    const Bytes bPoint = OpensslPointBytes(c, b.get()), sPoint = OpensslPointBytes(c, s.get());
    Pub peerStatic = PeerKey(*mqv, bPoint), peerEphemeral = PeerKey(*mqv, sPoint);
    ASSERT_EQ(kOk, mqv->Agree2(ephemeral.get(), v.get(), peerStatic.get(), peerEphemeral.get()));
    ours.push_back(LeHex(KeyMaterial(*mqv, 0)));
    names.push_back(CurveName(c));
    lines.push_back("ecmqv-curve " + std::string(OBJ_nid2sn(c.nid)) + " " +
                    vytest::BnHex(EC_KEY_get0_private_key(a.get())) + " " + vytest::BnHex(EC_KEY_get0_private_key(r.get())) +
                    " " + PointHex(PointBytes(*v)) + " " + PointHex(bPoint) + " " + PointHex(sPoint));
  }
  const std::vector<std::string> answers = vytest::RunBouncyCastleLines(lines);
  ASSERT_EQ(lines.size(), answers.size());
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(Normalized(answers[i]), ours[i]) << names[i];
}

Kas Keyed(const NamedCurve& c, uint8_t scheme, const EC_KEY* key, uint32_t noCofactor, IRNG& rng) {
  Kas kas = MakeKas(c, scheme, rng);
  SetKey(*kas, c, key);
  const bool two = scheme == kDH2 || scheme == kDH2U;
  SetSwitch(*kas, two ? 1 : 0, noCofactor);
  if (two) SetSwitch(*kas, 2, noCofactor);
  return kas;
}

TEST(NamedCurveMqvTest, PartiesOfTheUVariantsAndEguAgree) {
  cryptolib::test::SeededRng rng;
  for (const NamedCurve& c : AllCurves()) {
    if (c.size != 256 && c.size != 283 && !IsSecp224k1(c)) continue;
    for (uint32_t noCofactor : {0u, 1u}) {
      SCOPED_TRACE(CurveName(c) + " noCofactor " + std::to_string(noCofactor));
      const bool wide = IsSecp224k1(c);
      EcKey k1 = KeyPair(c, wide), k2 = KeyPair(c, wide), k3 = KeyPair(c, wide), k4 = KeyPair(c, wide);
      // DH2U: A's values are a2 B1 and a1 B2; B's own key is b2, its second b1.
      {
        Kas a = Keyed(c, kDH2U, k1.get(), noCofactor, rng), aSecond = Keyed(c, kDH2U, k2.get(), noCofactor, rng);
        Kas b = Keyed(c, kDH2U, k4.get(), noCofactor, rng), bSecond = Keyed(c, kDH2U, k3.get(), noCofactor, rng);
        Pub pa = OwnPublic(*a), paSecond = OwnPublic(*aSecond), pb = OwnPublic(*b), pbSecond = OwnPublic(*bSecond);
        ASSERT_EQ(kOk, a->Agree2(aSecond.get(), paSecond.get(), pbSecond.get(), pb.get()));
        ASSERT_EQ(kOk, b->Agree2(bSecond.get(), pbSecond.get(), paSecond.get(), pa.get()));
        EXPECT_EQ(KeyMaterial(*a, 0), KeyMaterial(*b, 0)) << "DH2U";
      }
      // MQV2U: statics k1, k3; ephemerals k2, k4.
      {
        Kas as = Keyed(c, kMQV2U, k1.get(), noCofactor, rng), ae = Keyed(c, kMQV2U, k2.get(), noCofactor, rng);
        Kas bs = Keyed(c, kMQV2U, k3.get(), noCofactor, rng), be = Keyed(c, kMQV2U, k4.get(), noCofactor, rng);
        Pub pas = OwnPublic(*as), pae = OwnPublic(*ae), pbs = OwnPublic(*bs), pbe = OwnPublic(*be);
        ASSERT_EQ(kOk, as->Agree2(ae.get(), pae.get(), pbs.get(), pbe.get()));
        ASSERT_EQ(kOk, bs->Agree2(be.get(), pbe.get(), pas.get(), pae.get()));
        EXPECT_EQ(KeyMaterial(*as, 0), KeyMaterial(*bs, 0)) << "MQV2U";
      }
      // MQV1U: the initiator's static k1 and ephemeral k2, the responder's
      // static k3 standing in for its ephemeral key.
      {
        Kas is = Keyed(c, kMQV1UI, k1.get(), noCofactor, rng), ie = Keyed(c, kMQV1UI, k2.get(), noCofactor, rng);
        Kas r = Keyed(c, kMQV1UR, k3.get(), noCofactor, rng);
        Pub pis = OwnPublic(*is), pie = OwnPublic(*ie), pr = OwnPublic(*r);
        ASSERT_EQ(kOk, is->Agree2(ie.get(), pie.get(), pr.get(), nullptr));
        ASSERT_EQ(kOk, r->Agree2(nullptr, pr.get(), pis.get(), pie.get()));
        EXPECT_EQ(KeyMaterial(*is, 0), KeyMaterial(*r, 0)) << "MQV1U";
      }
      // EGU: the initiator's ephemeral k2 with the responder's k3, and back.
      {
        Kas i = Keyed(c, kEGUI, k1.get(), noCofactor, rng), ie = Keyed(c, kEGUI, k2.get(), noCofactor, rng);
        Kas r = Keyed(c, kEGUR, k3.get(), noCofactor, rng);
        Pub pie = OwnPublic(*ie), pr = OwnPublic(*r);
        ASSERT_EQ(kOk, i->Agree2(ie.get(), nullptr, pr.get(), nullptr));
        ASSERT_EQ(kOk, r->Agree2(nullptr, nullptr, nullptr, pie.get()));
        EXPECT_EQ(KeyMaterial(*i, 0), KeyMaterial(*r, 0)) << "EGU";
      }
    }
  }
}

const NamedCurve& Curve(int nid) {
  for (const NamedCurve& c : AllCurves())
    if (c.nid == nid) return c;
  throw std::runtime_error("no such curve");
}

// brainpoolP256r1, brainpoolP256t1 and P-256 objects have the same size;
// none takes another's second object or public key.
TEST(NamedCurveMqvTest, CurvesOfOneSizeNeverPair) {
  cryptolib::test::SeededRng rng;
  const int nids[] = {NID_brainpoolP256r1, NID_brainpoolP256t1, NID_X9_62_prime256v1, NID_secp256k1};
  for (int own : nids) {
    for (int other : nids) {
      if (own == other) continue;
      const NamedCurve &c = Curve(own), &o = Curve(other);
      SCOPED_TRACE(CurveName(c) + " with " + CurveName(o));
      EcKey k1 = NewOpensslKey(c), k2 = NewOpensslKey(o), k3 = NewOpensslKey(c);
      Kas mqv = MakeKas(c, kMQV2U, rng), foreignSecond = MakeKas(o, kMQV2U, rng), ownSecond = MakeKas(c, kMQV2U, rng);
      SetKey(*mqv, c, k1.get());
      SetKey(*foreignSecond, o, k2.get());
      SetKey(*ownSecond, c, k3.get());
      Pub foreign = OwnPublic(*foreignSecond), ownPublic = OwnPublic(*ownSecond);
      // Another curve's second object is of another class, or its point is
      // not on this curve.
      const int32_t second = mqv->Agree2(foreignSecond.get(), foreign.get(), ownPublic.get(), ownPublic.get());
      EXPECT_TRUE(second == kBadValue || second == kPointRejected || second == kPublicKeyRejected) << second;
      // Another curve's public key as a peer.
      EXPECT_EQ(kPointRejected, mqv->Agree2(ownSecond.get(), ownPublic.get(), foreign.get(), ownPublic.get()));
      Kas dh = MakeKas(c, kDH1, rng);
      SetKey(*dh, c, k1.get());
      EXPECT_EQ(kPointRejected, dh->Agree(foreign.get()));
      uint8_t z[64];
      uint32_t length = sizeof z;
      EXPECT_EQ(kMissingKey, dh->GetKeyMaterial(0, z, &length));
    }
  }
}

}  // namespace
}  // namespace cryptolib::eckas::curves_test
