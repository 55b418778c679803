// The Diffie-Hellman and MQV secret values on the ten DSTU 4145 curves
// against OpenSSL (EVP_PKEY_derive with and without the cofactor, EC_POINT
// arithmetic for the public keys) and Bouncy Castle (ECDHCBasicAgreement,
// ECDHBasicAgreement and ECMQVBasicAgreement over DSTU4145NamedCurves).
#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <string>
#include <vector>

#include "tests/cryptolib/eckas/eckas_test_util.h"
#include "tests/support/oracle.h"

namespace cryptolib::eckas::test {
namespace {

// Our value (little-endian) as OpenSSL writes it (big-endian).
Bytes BigEndian(const Bytes& le) { return Reversed(le); }

// Goes through a number so that our value and the other side's answer reach the comparison by the
// same printing: zero bytes at the top of a fixed-length value carry no weight in it.
std::string ValueHex(const Bytes& le) {
  Bn bn(BN_lebin2bn(le.data(), static_cast<int>(le.size()), nullptr));
  return vytest::BnHex(bn.get());
}

// One object and one peer serve both passes, and the switch changes between them, so the second
// pass also shows that Agree works by the switch as it stands now and keeps nothing from the pass
// before.
TEST(EckasOracleTest, Dh1MatchesOpensslDeriveWithAndWithoutCofactor) {
  cryptolib::test::SeededRng rng;
  for (uint32_t m : kDegrees) {
    SCOPED_TRACE("m = " + std::to_string(m));
    const BinaryCurveOracle o = OracleOf(m);
    Bn a = RandomBelowOrder(o), b = RandomBelowOrder(o);
    Kas kas = MakeKas(m, kDH1, rng);
    SetKey(*kas, a.get(), m);
    const CurvePoint peerPoint = MulG(o, b.get());
    Pub peer = PeerKey(*kas, peerPoint, m);
    // The switch turns the cofactor step off, so the oracle gets its negation: 0 asks OpenSSL for
    // the cofactor derivation, 1 for the plain one.
    for (uint32_t noCofactor : {0u, 1u}) {
      ASSERT_EQ(kOk, kas->SetParam(0, reinterpret_cast<const uint8_t*>(&noCofactor), 4, 0));
      ASSERT_EQ(kOk, kas->Agree(peer.get()));
      EXPECT_EQ(OpensslDerive(o, a.get(), peerPoint, noCofactor == 0), BigEndian(KeyMaterial(*kas, 0)))
          << "noCofactor " << noCofactor;
    }
    // The other side, OpenSSL with b, on our public key (-a G by default).
    const uint32_t on = 0;
    // The loop ends with the switch at 1. Value 0 brings the cofactor step back, and a new
    // agreement is needed because the last key material was computed without it.
    ASSERT_EQ(kOk, kas->SetParam(0, reinterpret_cast<const uint8_t*>(&on), 4, 0));
    ASSERT_EQ(kOk, kas->Agree(peer.get()));
    Pub own = OwnPublic(*kas);
    const CurvePoint ownPoint = PointOfBytes(PointBytes(*own), ElementWords(m));
    // The sign of our public key does not show here: b(-a G) is the negative of ab G, and on a
    // binary curve a point and its negative share their x, which is all that the secret holds.
    EXPECT_EQ(OpensslDerive(o, b.get(), ownPoint, true), BigEndian(KeyMaterial(*kas, 0)));
  }
}

// Compares whole points, because a negated key differs from the plain one in y alone and no
// comparison of secrets would notice it. With n = 7 and a = 3 the inverse is 5 (3 * 5 = 15 = 1 mod
// 7), so the four cases would expect 3G, 5G, -3G = 4G and -5G = 2G.
TEST(EckasOracleTest, PublicKeysFollowTheirConvention) {
  cryptolib::test::SeededRng rng;
  for (uint32_t m : {163u, 173u, 257u, 431u}) {
    SCOPED_TRACE("m = " + std::to_string(m));
    const BinaryCurveOracle o = OracleOf(m);
    Bn a = RandomBelowOrder(o), inverse(BN_new());
    // BN_mod_inverse returns null when there is no inverse; going on would build two of the
    // expected points from a meaningless number.
    ASSERT_NE(nullptr, BN_mod_inverse(inverse.get(), a.get(), o.order.get(), o.ctx.get()));
    Kas kas = MakeKas(m, kDH1, rng);
    SetKey(*kas, a.get(), m);
    const struct {
      uint32_t inverseKey, dstuKeys;
      CurvePoint expected;
    } cases[] = {
        {0, 0, MulG(o, a.get())},
        {1, 0, MulG(o, inverse.get())},
        {0, 1, o.Negate(MulG(o, a.get()))},
        {1, 1, o.Negate(MulG(o, inverse.get()))},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE("inverseKey " + std::to_string(c.inverseKey) + " dstuKeys " + std::to_string(c.dstuKeys));
      // Each case writes both switches, so none depends on what the previous case left behind. The
      // key is not set again: the public key has to follow the switches alone.
      ASSERT_EQ(kOk, kas->SetParam(2, reinterpret_cast<const uint8_t*>(&c.inverseKey), 4, 0));
      ASSERT_EQ(kOk, kas->SetParam(3, reinterpret_cast<const uint8_t*>(&c.dstuKeys), 4, 0));
      Pub own = OwnPublic(*kas);
      EXPECT_EQ(c.expected, PointOfBytes(PointBytes(*own), ElementWords(m)));
    }
  }
}

// DH2, DH2U and EGU values are DH1 values of the key and peer pairs their
// roles name; each is checked against OpenSSL's derivation of that pair.
TEST(EckasOracleTest, TwoKeySchemesAreProductsOfTheirPairs) {
  cryptolib::test::SeededRng rng;
  for (uint32_t m : kDegrees) {
    SCOPED_TRACE("m = " + std::to_string(m));
    const BinaryCurveOracle o = OracleOf(m);
    Bn own = RandomBelowOrder(o), second = RandomBelowOrder(o), b1 = RandomBelowOrder(o), b2 = RandomBelowOrder(o);
    const CurvePoint p1 = MulG(o, b1.get()), p2 = MulG(o, b2.get());
    // The cofactor switches of these objects stay at their default of 0, hence the fixed true.
    auto derive = [&](const BIGNUM* d, const CurvePoint& p) { return OpensslDerive(o, d, p, true); };
    auto concat = [](Bytes a, const Bytes& b) {
      a.insert(a.end(), b.begin(), b.end());
      return a;
    };
    // The order inside concat matters as much as the pairing: DH2 pairs own with p1 and second
    // with p2, DH2U crosses them, and both put the value made with p1 first.
    const struct {
      uint8_t scheme;
      Bytes expected;  // type 0, each value big-endian
    } cases[] = {
        {kDH2, concat(derive(own.get(), p1), derive(second.get(), p2))},
        {kDH2U, concat(derive(second.get(), p1), derive(own.get(), p2))},
        {kEGUI, derive(second.get(), p1)},
        {kEGUR, derive(own.get(), p2)},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE("scheme " + std::to_string(c.scheme));
      Kas kas = MakeKas(m, c.scheme, rng), other = MakeKas(m, c.scheme, rng);
      SetKey(*kas, own.get(), m);
      SetKey(*other, second.get(), m);
      Pub peer1 = PeerKey(*kas, p1, m), peer2 = PeerKey(*kas, p2, m);
      // Both peer keys are passed for each scheme, so an EGU object also has to pick the right
      // one: the expected value involves p1 alone for the initiator and p2 alone for the
      // responder.
      ASSERT_EQ(kOk, kas->Agree2(other.get(), nullptr, peer1.get(), peer2.get()));
      const Bytes z = KeyMaterial(*kas, 0);
      const size_t L = ElementBytes(m);
      Bytes got;
      // Turns the bytes round value by value. Reversing the whole buffer would also swap the two
      // values: for m = 163, DH2 gives 42 bytes, taken as bytes 0 to 20 and then 21 to 41.
      for (size_t i = 0; i < z.size(); i += L) {
        const Bytes value(z.begin() + static_cast<long>(i), z.begin() + static_cast<long>(i + L));
        const Bytes be = BigEndian(value);
        got.insert(got.end(), be.begin(), be.end());
      }
      EXPECT_EQ(c.expected, got);
    }
  }
}

// Collects every question first and asks them in one run. Answers are matched by position alone,
// so lines and ours must grow in step: three entries a curve (cofactor, plain, MQV), which puts
// those of index 2 at 6, 7 and 8.
TEST(EckasOracleTest, Dh1AndMqv1MatchBouncyCastle) {
  VY_NEED_ORACLE(vytest::Oracle::kBouncyCastle);
  cryptolib::test::SeededRng rng;
  std::vector<std::string> lines, ours;
  for (size_t index = 0; index < std::size(kDegrees); ++index) {
    const uint32_t m = kDegrees[index];
    const BinaryCurveOracle o = OracleOf(m);
    // The question names the curve by its position in kDegrees, not by m, so reordering that table
    // changes which curve is asked for.
    const std::string curve = std::to_string(index);
    // DH1 with and without the cofactor step.
    Bn a = RandomBelowOrder(o), b = RandomBelowOrder(o);
    const CurvePoint q = MulG(o, b.get());
    Kas dh = MakeKas(m, kDH1, rng);
    SetKey(*dh, a.get(), m);
    Pub peer = PeerKey(*dh, q, m);
    for (uint32_t noCofactor : {0u, 1u}) {
      ASSERT_EQ(kOk, dh->SetParam(0, reinterpret_cast<const uint8_t*>(&noCofactor), 4, 0));
      ASSERT_EQ(kOk, dh->Agree(peer.get()));
      ours.push_back(ValueHex(KeyMaterial(*dh, 0)));
      lines.push_back("ecdh-named " + curve + (noCofactor ? " plain " : " cofactor ") + vytest::BnHex(a.get()) + " " +
                      WordsHex(q.x) + " " + WordsHex(q.y));
    }
    // MQV1: static a and ephemeral r against static b and ephemeral s.
    Bn r = RandomBelowOrder(o), s = RandomBelowOrder(o);
    Kas mqv = MakeKas(m, kMQV1, rng), ephemeral = MakeKas(m, kMQV1, rng);
    SetKey(*mqv, a.get(), m);
    SetKey(*ephemeral, r.get(), m);
    Pub v = OwnPublic(*ephemeral);
    // V is read back from the object instead of being computed as r G, so the question carries the
    // very point used in the agreement, whatever sign convention the object follows.
    const CurvePoint vPoint = PointOfBytes(PointBytes(*v), ElementWords(m));
    const CurvePoint sPoint = MulG(o, s.get());
    Pub peerStatic = PeerKey(*mqv, q, m), peerEphemeral = PeerKey(*mqv, sPoint, m);
    ASSERT_EQ(kOk, mqv->Agree2(ephemeral.get(), v.get(), peerStatic.get(), peerEphemeral.get()));
    ours.push_back(ValueHex(KeyMaterial(*mqv, 0)));
    lines.push_back("ecmqv-named " + curve + " " + vytest::BnHex(a.get()) + " " + vytest::BnHex(r.get()) + " " + WordsHex(vPoint.x) +
                    " " + WordsHex(vPoint.y) + " " + WordsHex(q.x) + " " + WordsHex(q.y) + " " + WordsHex(sPoint.x) +
                    " " + WordsHex(sPoint.y));
  }
  const std::vector<std::string> answers = vytest::RunBouncyCastleLines(lines);
  // Has to stop the test: the loop below indexes answers by the positions of lines.
  ASSERT_EQ(lines.size(), answers.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    Bn theirs(BN_new());
    BIGNUM* p = theirs.get();
    // BN_hex2bn fills the number p already points to, so theirs stays the owner; it returns 0 if
    // nothing could be parsed.
    ASSERT_NE(0, BN_hex2bn(&p, answers[i].c_str())) << answers[i];
    EXPECT_EQ(vytest::BnHex(theirs.get()), ours[i]) << lines[i];
  }
}

}  // namespace
}  // namespace cryptolib::eckas::test
