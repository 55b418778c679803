// A failed agreement leaves no secret: on every family (the prime curves of
// FIPS 186-3, RFC 5639 and SEC 2, X25519 and X448), each way an agreement can
// end before its scalar multiplication answers its own error status, and the
// shared value of the agreement before it can no longer be read.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/cryptolib/eckas_curves/named_curve_kas.h"

namespace cryptolib::eckas::curves_test {
namespace {

constexpr uint32_t kRFC7748Family = 42;
constexpr uint8_t kRFC7748Scheme = 73;

// A peer of a foreign class whose export is fixed bytes, or fails.
class FixedPeer : public IKASPublicKey {
 public:
  FixedPeer(Bytes bytes, int32_t status) : bytes_(std::move(bytes)), status_(status) {}
  int32_t Release() override { return kOk; }
  int32_t SetPublicKey(const uint8_t*, uint32_t, uint8_t, uint8_t) override { return kOk; }
  int32_t GetPublicKey(uint8_t* out, uint32_t* length, uint32_t) const override {
    if (status_ != kOk) return status_;
    if (*length < bytes_.size()) return kBadLength;
    std::memcpy(out, bytes_.data(), bytes_.size());
    *length = static_cast<uint32_t>(bytes_.size());
    return kOk;
  }
  uint32_t GetAlgorithmCode() const override { return 0; }
  uint32_t GetKeyBits() const override { return 0; }
  int32_t Clone(IKASPublicKey**) const override { return kNotCreated; }

 private:
  Bytes bytes_;
  int32_t status_;
};

struct Family {
  std::string name;
  uint32_t family;
  uint32_t size;
  uint32_t length;  // bytes of one coordinate
  // Bytes of a point that the family's import refuses before any product:
  // an x (or u) alone with no curve point, or x || y off the curve.
  std::function<Bytes()> refusedPoint;
};

// The little-endian L bytes of a number.
Bytes Le(const BIGNUM* x, uint32_t length) {
  Bytes be(length);
  EXPECT_EQ(BN_bn2binpad(x, be.data(), static_cast<int>(length)), static_cast<int>(length));
  return Bytes(be.rbegin(), be.rend());
}

// The first u >= 2 of the curve v^2 = u^3 + A u^2 + u mod p for which no v
// exists: the right side is a non-residue, rhs^((p - 1) / 2) = p - 1.
Bytes MontgomeryUWithoutPoint(const char* pHex, unsigned long a, uint32_t length) {
  BN_CTX* ctx = BN_CTX_new();
  BIGNUM *p = nullptr, *u = BN_new(), *rhs = BN_new(), *t = BN_new(), *half = BN_new();
  BN_hex2bn(&p, pHex);
  BN_rshift1(half, p);  // (p - 1) / 2 for an odd p
  Bytes out;
  for (unsigned long candidate = 2; out.empty() && candidate < 100; ++candidate) {
    BN_set_word(u, candidate);
    BN_set_word(t, candidate + a);  // u^3 + A u^2 + u = u (u (u + A) + 1)
    BN_mul(t, t, u, ctx);
    BN_add_word(t, 1);
    BN_mod_mul(rhs, t, u, p, ctx);
    BN_mod_exp(t, rhs, half, p, ctx);
    BN_add_word(t, 1);
    if (BN_cmp(t, p) == 0) out = Le(u, length);
  }
  for (BIGNUM* x : {p, u, rhs, t, half}) BN_free(x);
  BN_CTX_free(ctx);
  EXPECT_FALSE(out.empty());
  return out;
}

// The generator of a named curve with one bit of y changed: off the curve.
Bytes OffCurvePoint(const NamedCurve& c) {
  EcKey key = NewOpensslKey(c);
  Bytes xy = OpensslPointBytes(c, key.get());
  xy[ByteLength(c)] ^= 1;
  return xy;
}

std::vector<Family> Families() {
  std::vector<Family> out;
  for (const NamedCurve& c : AllCurves()) {
    // The prime curves: P-x, brainpool r and t, SEC 2 k (family 19 is binary).
    if (c.family == 19) continue;
    out.push_back({CurveName(c), c.family, c.size, ByteLength(c), [c] { return OffCurvePoint(c); }});
  }
  out.push_back({"X25519", kRFC7748Family, 255, 32, [] {
                   return MontgomeryUWithoutPoint(
                       "7FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFED", 486662, 32);
                 }});
  out.push_back({"X448", kRFC7748Family, 448, 56, [] {
                   return MontgomeryUWithoutPoint(
                       "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFE"
                       "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
                       156326, 56);
                 }});
  return out;
}

Kas Make(const Family& f, IRNG& rng) {
  const uint8_t scheme = f.family == kRFC7748Family ? kRFC7748Scheme : static_cast<uint8_t>(kDH1);
  IKASPrivateKey* out = nullptr;
  EXPECT_EQ(kOk, CreateKeyAgreement(KasCode(f.family, scheme), &rng, f.size, 0, 0, &out));
  return Kas(out);
}

TEST(FailedAgreement, ReturnsItsStatusAndLeavesNoSecret) {
  cryptolib::test::SeededRng rng;
  for (const Family& f : Families()) {
    SCOPED_TRACE(f.name);
    Kas own = Make(f, rng), other = Make(f, rng);
    ASSERT_TRUE(own && other);
    ASSERT_EQ(kOk, own->GeneratePrivateKey());
    ASSERT_EQ(kOk, other->GeneratePrivateKey());
    Pub good = OwnPublic(*other);
    IKASPublicKey* raw = nullptr;
    ASSERT_EQ(kOk, own->NewPublicKey(&raw));
    Pub keyless(raw);
    FixedPeer failingExport(Bytes(), kBadLength);
    FixedPeer refused(f.refusedPoint(), kOk);
    struct Case {
      const char* name;
      const IKASPublicKey* peer;
      int32_t expected;
    };
    const Case cases[] = {
        {"null peer", nullptr, kNullPointer},
        {"peer without a key", keyless.get(), kMissingKey},
        {"peer whose export fails", &failingExport, kBadLength},
        {"peer point refused", &refused, kPointRejected},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      ASSERT_EQ(kOk, own->Agree(good.get()));
      const Bytes secret = KeyMaterial(*own, 0);
      ASSERT_FALSE(secret.empty());
      EXPECT_EQ(c.expected, own->Agree(c.peer));
      // No type of key material gives the earlier value, or any value.
      for (uint32_t type = 0; type < 4; ++type) {
        Bytes out(4096, 0);
        uint32_t length = static_cast<uint32_t>(out.size());
        EXPECT_NE(kOk, own->GetKeyMaterial(type, out.data(), &length)) << "type " << type;
        EXPECT_EQ(out, Bytes(4096, 0)) << "type " << type;
      }
    }
  }
}

}  // namespace
}  // namespace cryptolib::eckas::curves_test
