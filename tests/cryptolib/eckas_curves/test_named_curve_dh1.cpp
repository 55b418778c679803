// DH1 on every FIPS 186-3, RFC 5639 and SEC 2 curve against OpenSSL's
// EVP_PKEY_derive on the stock named group, both ways, with the cofactor step
// on and off, for keys OpenSSL made and keys the object generated.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

#include "tests/cryptolib/eckas_curves/named_curve_kas.h"

namespace cryptolib::eckas::curves_test {
namespace {

TEST(NamedCurveDh1Test, MatchesOpensslDeriveBothWays) {
  cryptolib::test::SeededRng rng;
  for (const NamedCurve& c : AllCurves()) {
    SCOPED_TRACE(CurveName(c));
    EcKey a = NewOpensslKey(c), b = NewOpensslKey(c);
    Kas kas = MakeKas(c, kDH1, rng);
    ASSERT_TRUE(kas);
    EXPECT_EQ(c.bits, kas->GetKeyBits());
    // Every key below n passes the range check (no key convention that
    // shortens keys is on by default).
    SetKey(*kas, c, a.get());
    Pub peer = PeerKey(*kas, OpensslPointBytes(c, b.get()));
    for (uint32_t noCofactor : {0u, 1u}) {
      SetSwitch(*kas, 0, noCofactor);
      ASSERT_EQ(kOk, kas->Agree(peer.get()));
      EXPECT_EQ(BeHex(OpensslDerive(a.get(), b.get(), noCofactor == 0)), LeHex(KeyMaterial(*kas, 0)))
          << "noCofactor " << noCofactor;
    }
    // The published key is d G, as OpenSSL computes it.
    Pub own = OwnPublic(*kas);
    EXPECT_EQ(OpensslPointBytes(c, a.get()), PointBytes(*own));

    // A generated key: OpenSSL derives with b on its public point.
    ASSERT_EQ(kOk, kas->GeneratePrivateKey());
    SetSwitch(*kas, 0, 0);
    ASSERT_EQ(kOk, kas->Agree(peer.get()));
    own = OwnPublic(*kas);
    EcKey ownKey = OpensslPublic(c, PointBytes(*own));
    EXPECT_EQ(BeHex(OpensslDerive(b.get(), ownKey.get(), true)), LeHex(KeyMaterial(*kas, 0)));
  }
}

}  // namespace
}  // namespace cryptolib::eckas::curves_test

namespace cryptolib::eckas::curves_test {
namespace {

// The fixed-base table and the parallel thread modes change nothing of what
// an object computes.
TEST(NamedCurveDh1Test, PrecomputationAndThreadModesAgree) {
  cryptolib::test::SeededRng rng;
  const int nids[] = {NID_secp384r1, NID_sect409r1, NID_brainpoolP384r1, NID_brainpoolP512t1, NID_secp256k1};
  for (const NamedCurve& c : AllCurves()) {
    if (std::find(std::begin(nids), std::end(nids), c.nid) == std::end(nids)) continue;
    SCOPED_TRACE(CurveName(c));
    EcKey a = NewOpensslKey(c), b = NewOpensslKey(c);
    const std::string expected = BeHex(OpensslDerive(a.get(), b.get(), true));
    for (const auto& [precompute, mode] : {std::pair{1u, 0u}, {0u, 1u}, {1u, 4u}}) {
      SCOPED_TRACE("precompute " + std::to_string(precompute) + " mode " + std::to_string(mode));
      IKASPrivateKey* out = nullptr;
      ASSERT_EQ(kOk, CreateKeyAgreement(KasCode(c.family, kDH1), &rng, c.size, precompute, mode, &out));
      Kas kas(out);
      SetKey(*kas, c, a.get());
      EXPECT_EQ(OpensslPointBytes(c, a.get()), PointBytes(*OwnPublic(*kas)));
      Pub peer = PeerKey(*kas, OpensslPointBytes(c, b.get()));
      ASSERT_EQ(kOk, kas->Agree(peer.get()));
      EXPECT_EQ(expected, LeHex(KeyMaterial(*kas, 0)));
    }
  }
}

}  // namespace
}  // namespace cryptolib::eckas::curves_test
