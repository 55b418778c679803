// The refusals and edge cases of the EdDSA objects and the Edwards curve:
// encodings that name no point or not the canonical one, keys of small
// order, S out of range, contexts too long, variant rules, the signer's
// parameters that are never taken from outside, clones, the factory's
// statuses, and the projective formulas at the neutral point and opposite
// points.
#include <gtest/gtest.h>

#include "tests/support/vector_file.h"

#include <memory>
#include <string>

#include "cryptolib/front/asym_dispatch.h"
#include "cryptolib/front/isignature.h"
#include "cryptolib/rfc8032/eddsa_instances.h"
#include "tests/cryptolib/rfc8032/eddsa_test_util.h"
#include "tests/support/test_rng.h"

namespace cryptolib::test {
namespace {

const EdDSAKind kEd25519{255, 2, "ed25519"};
const EdDSAKind kEd448{448, 0, "ed448"};

// Little-endian bytes of p (the field prime), with the sign bit set or not.
Bytes PrimeEncoding(uint32_t bits, bool sign) {
  // For 2^255 - 19 the low byte is 256 - 19 = 0xED, and the top byte is 0x7F because bit 255 is
  // the sign. For Ed448, subtracting 2^224 clears the lowest bit of byte 28, and byte 56 lies
  // above the prime, with room for the sign alone.
  Bytes e(EdKeyBytes(bits), 0xFF);
  if (bits == 255) {
    e[0] = 0xED;
    e[31] = 0x7F;
  } else {
    e[28] = 0xFE;  // 2^448 - 2^224 - 1
    e[56] = 0;
  }
  if (sign) e[e.size() - 1] |= 0x80;
  return e;
}

// y fills the lowest byte; the sign of x is the top bit of the last byte on both curves.
Bytes SmallNumberEncoding(uint32_t bits, uint8_t y, bool sign) {
  Bytes e(EdKeyBytes(bits), 0);
  e[0] = y;
  if (sign) e[e.size() - 1] |= 0x80;
  return e;
}

// Imports an encoding into a verifier that comes from a signer without a key, so the status
// depends on the encoding and validate alone. -2 is this helper's own answer when no signer could
// be made.
int32_t ImportStatus(uint32_t bits, const Bytes& encoding, uint8_t validate) {
  const EdDSAKind kind = bits == 255 ? kEd25519 : kEd448;
  IDSPrivateKey* signer = NewEdDSASigner(kind, nullptr, {});
  if (signer == nullptr) return -2;
  IDSPublicKey* verifier = nullptr;
  int32_t status = signer->CreatePublicKey(&verifier);
  if (status == 0) status = verifier->SetPublicKey(encoding.data(), static_cast<uint32_t>(encoding.size()), validate, 0);
  if (verifier != nullptr) verifier->Release();
  signer->Release();
  return status;
}

// Two refusals are told apart: -23 means the bytes are not a valid encoding, -22 means they decode
// to a point whose order validation rejects. The small-order points therefore appear twice,
// passing with validate 0 and failing with validate 1.
TEST(EdDSAEdges, PublicKeyEncodings) {
  Bytes y1Big = PrimeEncoding(255, false);  // p + 1 names y = 1 too
  y1Big[0] = 0xEE;
  const struct {
    const char* name;
    uint32_t bits;
    Bytes encoding;
    uint8_t validate;
    int32_t expected;
  } cases[] = {
      {"y = 1, sign 0: the neutral point", 255, SmallNumberEncoding(255, 1, false), 0, 0},
      {"the neutral point, validated", 255, SmallNumberEncoding(255, 1, false), 1, -22},
      {"y = 1, sign 1: x = 0 is even", 255, SmallNumberEncoding(255, 1, true), 0, -23},
      {"y = 2 has no x", 255, SmallNumberEncoding(255, 2, false), 0, -23},
      {"y = p", 255, PrimeEncoding(255, false), 0, -23},
      {"y = p + 1", 255, y1Big, 0, -23},
      {"y = 0: a point of order 4", 255, SmallNumberEncoding(255, 0, false), 0, 0},
      {"order 4, validated", 255, SmallNumberEncoding(255, 0, false), 1, -22},
      {"order 8, validated", 255, vytest::Hex("c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a"), 1, -22},
      {"order 8 unvalidated", 255, vytest::Hex("c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a"), 0, 0},
      {"31 bytes", 255, Bytes(31, 0x01), 0, -23},
      {"Ed448 y = 1, sign 1", 448, SmallNumberEncoding(448, 1, true), 0, -23},
      {"Ed448 y = 2 has no x", 448, SmallNumberEncoding(448, 2, false), 0, -23},
      {"Ed448 y = p", 448, PrimeEncoding(448, false), 0, -23},
      {"Ed448 neutral, validated", 448, SmallNumberEncoding(448, 1, false), 1, -22},
  };
  for (const auto& c : cases) EXPECT_EQ(ImportStatus(c.bits, c.encoding, c.validate), c.expected) << c.name;
  // Bits of the last byte other than the sign.
  Bytes stray = SmallNumberEncoding(448, 1, false);
  // Bit 0 of byte 56 has the weight 2^448, so this would be y = 2^448 + 1, beyond the prime.
  stray[56] = 0x01;
  EXPECT_EQ(ImportStatus(448, stray, 0), -23);
}

// The RFC 8032 TEST 1 key and signature of the empty message.
const char kTest1Secret[] = "9d68b2611d09c6f951f6cec145ff2f35cd9047342d34e1508eb9f3485dc22c1f";
const char kTest1Public[] = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
// R is the first 32 bytes and S the last 32, both little-endian; the cases below replace one half
// at a time.
const char kTest1Signature[] =
    "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b";

TEST(EdDSAEdges, SignatureValues) {
  const Bytes pub = vytest::Hex(kTest1Public), good = vytest::Hex(kTest1Signature);
  // L in little-endian order; the last byte 0x10 stands for 2^252.
  const Bytes order = vytest::Hex("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
  // Keeps the good R and replaces S, so a changed status comes from S alone.
  const auto withS = [&](const Bytes& s) {
    Bytes sig(good.begin(), good.begin() + 32);
    sig.insert(sig.end(), s.begin(), s.end());
    return sig;
  };
  Bytes sPlusL = withS(order);  // S + L: the same point, outside the range
  Bytes flippedR = good;
  flippedR[31] ^= 0x80;  // -R: a point, the wrong one
  // The statuses show which check stopped the signature: -6 for S outside 1 to L - 1, -23 for an R
  // that does not decode, -15 when both halves are well formed but the equation fails. S = L - 1
  // is the largest value that gets as far as the equation.
  const struct {
    const char* name;
    Bytes signature;
    int32_t expected;
  } cases[] = {
      {"the signature", good, 0},
      {"S = L", withS(order), -6},
      {"S = 0", withS(Bytes(32, 0)), -6},
      {"S = L - 1", withS(vytest::Hex("ecd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010")), -15},
      {"R with a flipped bit", flippedR, -15},
      {"R = y = 2, no point", [&] {
         Bytes s = good;
         // S stays valid here, so the refusal must come from R. The public key cases above show
         // that y = 2 has no x.
         std::fill(s.begin(), s.begin() + 32, 0);
         s[0] = 2;
         return s;
       }(), -23},
  };
  for (const auto& c : cases) EXPECT_EQ(EdVerify(kEd25519, pub, {}, {}, c.signature, 1), c.expected) << c.name;
}

// Lets unique_ptr give an interface back through Release() instead of delete, so an ASSERT that
// leaves a test early still releases it.
struct Released {
  template <class T>
  void operator()(T* p) const {
    if (p != nullptr) p->Release();
  }
};
using SignerPtr = std::unique_ptr<IDSPrivateKey, Released>;
using VerifierPtr = std::unique_ptr<IDSPublicKey, Released>;
using SignaturePtr = std::unique_ptr<ISignature, Released>;

// mode selects the back-end. On failure the error is recorded and the pointer is null, so callers
// check it before use.
SignerPtr MadeSigner(uint32_t bits, uint32_t mode = 0) {
  IDSPrivateKey* signer = nullptr;
  EXPECT_EQ(CreateSignature(kEdDSACode, nullptr, bits, 0, mode, &signer), 0);
  return SignerPtr(signer);
}

// Signs one fixed message, so signatures from different signers can be compared byte for byte. -2
// means that no signature object could be made; other values are the signer's own.
int32_t SignStatus(IDSPrivateKey& signer, Bytes* out = nullptr) {
  ISignature* raw = nullptr;
  if (signer.CreateSignature(&raw) != 0) return -2;
  SignaturePtr sig(raw);
  const uint8_t message[3] = {1, 2, 3};
  const int32_t status = signer.Sign(message, 3, sig.get());
  if (status == 0 && out != nullptr) {
    // 128 bytes hold either signature form, 64 or 114 bytes. GetEncoded replaces length with the
    // size used, and the buffer is cut to it.
    out->assign(128, 0);
    uint32_t length = 128;
    sig->GetEncoded(out->data(), &length, 0, 0);
    out->resize(length);
  }
  return status;
}

// Follows one signer through the order of calls it needs: secret, then GetPublicKey, then the
// variant. Sign answers -11 until the first two are done and -8 while the variant does not fit,
// and only then succeeds.
TEST(EdDSAEdges, SignerStatesAndParameters) {
  const Bytes secret = vytest::Hex(kTest1Secret);
  SignerPtr signer = MadeSigner(255);
  ASSERT_NE(signer, nullptr);
  EXPECT_EQ(SignStatus(*signer), -11);  // no key
  ASSERT_EQ(signer->SetPrivateKey(secret.data(), 32, 0, 0), 0);
  EXPECT_EQ(SignStatus(*signer), -11);  // A not derived yet
  IDSPublicKey* verifier = nullptr;
  // More than a getter: it derives A and leaves it in the signer, which Sign needs. Without this
  // call the status would stay at -11.
  ASSERT_EQ(signer->GetPublicKey(&verifier), 0);
  VerifierPtr held(verifier);
  EXPECT_EQ(SignStatus(*signer), -8);  // variant 0 (Ed25519ctx) needs a context
  // The variant is passed as a four-byte little-endian word; 3 is not one of the Ed25519 variants.
  const uint8_t plain[4] = {2, 0, 0, 0}, unlisted[4] = {3, 0, 0, 0};
  // SetParam takes the unlisted value without complaint; it is Sign that refuses it with -8.
  ASSERT_EQ(signer->SetParam(1, unlisted, 4, 0), 0);
  EXPECT_EQ(SignStatus(*signer), -8);
  ASSERT_EQ(signer->SetParam(1, plain, 4, 0), 0);
  Bytes first;
  ASSERT_EQ(SignStatus(*signer, &first), 0);

  // A and the base point are never taken from outside.
  const Bytes pub = vytest::Hex(kTest1Public);
  // Parameter 3 is A and parameter 0 the base point. Even the correct A is refused, in both forms,
  // so the value itself plays no part.
  for (uint32_t form : {0u, 2u}) {
    EXPECT_EQ(signer->SetParam(3, pub.data(), 32, form), -33) << form;
    EXPECT_EQ(signer->SetParam(0, pub.data(), 32, form), -33) << form;
  }
  // Contexts up to 32 bytes.
  const Bytes context(33, 0x42);
  EXPECT_EQ(signer->SetParam(2, context.data(), 33, 0), -6);
  EXPECT_EQ(signer->SetParam(2, context.data(), 32, 0), 0);
  // The buffer is larger than needed; length goes in as its capacity and comes back as the size of
  // the encoding.
  uint8_t a[64];
  uint32_t length = sizeof a;
  ASSERT_EQ(signer->GetParam(3, a, &length, 2), 0);
  EXPECT_EQ(vytest::ToHex(Bytes(a, a + length)), vytest::ToHex(vytest::Hex(kTest1Public)));

  // 33 bytes: the first 32 are the secret; 65 bytes are too long.
  Bytes longer = secret;
  longer.push_back(0x77);
  SignerPtr other = MadeSigner(255);
  ASSERT_EQ(other->SetPrivateKey(longer.data(), 33, 0, 0), 0);
  // A refused import must leave the earlier key in place; the signature compared below is made
  // with that key.
  EXPECT_EQ(other->SetPrivateKey(Bytes(65, 1).data(), 65, 0, 0), -6);  // the key stays
  IDSPublicKey* otherVerifier = nullptr;
  ASSERT_EQ(other->GetPublicKey(&otherVerifier), 0);
  VerifierPtr otherHeld(otherVerifier);
  ASSERT_EQ(other->SetParam(1, plain, 4, 0), 0);
  Bytes second;
  ASSERT_EQ(SignStatus(*other, &second), 0);
  // Plain Ed25519 is deterministic, so equal signatures prove that the 33rd byte had no influence
  // and the failed import changed nothing.
  EXPECT_EQ(vytest::ToHex(second), vytest::ToHex(first));

  // A clone has the key but derives A and takes variant and context anew.
  IDSPrivateKey* cloneRaw = nullptr;
  // The original by now has A, the plain variant and a 32-byte context. The -11 that follows shows
  // that A did not come along, although the secret did.
  ASSERT_EQ(signer->Clone(&cloneRaw), 0);
  SignerPtr clone(cloneRaw);
  EXPECT_EQ(SignStatus(*clone), -11);
  IDSPublicKey* cloneVerifier = nullptr;
  ASSERT_EQ(clone->GetPublicKey(&cloneVerifier), 0);
  VerifierPtr cloneHeld(cloneVerifier);
  ASSERT_EQ(clone->SetParam(1, plain, 4, 0), 0);
  Bytes third;
  ASSERT_EQ(SignStatus(*clone, &third), 0);
  EXPECT_EQ(vytest::ToHex(third), vytest::ToHex(first));
}

TEST(EdDSAEdges, FactoryStatusesAndModes) {
  // A non-null start value, never dereferenced, makes the null checks below meaningful: the
  // factory itself must clear the pointer when it fails.
  IDSPrivateKey* out = reinterpret_cast<IDSPrivateKey*>(0x10);
  EXPECT_EQ(CreateSignature(kEdDSACode, nullptr, 256, 0, 0, &out), -9);
  EXPECT_EQ(out, nullptr);
  // Only the low byte of the code changes, from 0x2a to 0x21, which gives -13 rather than the -9
  // for an unsupported size.
  EXPECT_EQ(CreateSignature((kEdDSACode & ~0xFFu) | 0x21u, nullptr, 255, 0, 0, &out), -13);
  EXPECT_EQ(out, nullptr);
  // Calls the EdDSA factory directly with 20 in place of 32 in bits 16 to 23: it checks the code
  // itself and does not rely on the dispatcher.
  EXPECT_EQ(CreateRFC8032Signature((4u << 24) | (20u << 16) | 0x2au, nullptr, 255, 0, 0, &out), -4);
  EXPECT_EQ(CreateRFC8032Signature(kEdDSACode, nullptr, 255, 0, 0, nullptr), -14);
  EXPECT_EQ(CreateSignature(kEdDSACode, nullptr, 255, 0, 2, &out), -4);
  // Every back-end signs alike: the parallel ones have their curve too.
  const Bytes secret = vytest::Hex(kTest1Secret);
  for (uint32_t bits : {255u, 448u}) {
    std::string reference;
    // Mode 0 has to come first, because its signature is the reference for the other two.
    for (uint32_t mode : {0u, 1u, 4u}) {
      SignerPtr signer = MadeSigner(bits, mode);
      ASSERT_NE(signer, nullptr);
      Bytes key = secret;
      // Ed25519 keeps the 32 bytes as they are; for Ed448 the secret is filled up to 57 bytes with
      // 0x5c.
      key.resize(EdKeyBytes(bits), 0x5c);
      ASSERT_EQ(signer->SetPrivateKey(key.data(), static_cast<uint32_t>(key.size()), 0, 0), 0);
      IDSPublicKey* verifier = nullptr;
      ASSERT_EQ(signer->GetPublicKey(&verifier), 0);
      VerifierPtr held(verifier);
      // The plain variant has a different number on each curve: 2 for Ed25519, 0 for Ed448.
      const uint8_t plain[4] = {static_cast<uint8_t>(bits == 255 ? 2 : 0), 0, 0, 0};
      ASSERT_EQ(signer->SetParam(1, plain, 4, 0), 0);
      Bytes sig;
      ASSERT_EQ(SignStatus(*signer, &sig), 0) << mode;
      if (mode == 0) reference = vytest::ToHex(sig);
      EXPECT_EQ(vytest::ToHex(sig), reference) << bits << " mode " << mode;
    }
  }
}

// The projective and affine formulas at the points where incomplete
// formulas break: neutral operands, P + (-P), doubling.
TEST(EdDSAEdges, PointFormulaEdges) {
  using Params = VY_RFC8032_PARAMS_CLASS(255, 19);
  Params params(0, 0, 0);
  ASSERT_TRUE(params.IsUsable());
  const auto& curve = *params.GetCurve();
  using Affine = Params::Affine;
  using Projective = TRFC8032PrjEdCFpPoint<255, TBigNum<255>>;
  const Affine& b = *params.GetBasePoint();
  // A default-constructed Affine is the neutral point, and so is the default Projective pn below.
  Affine neutral, minusB = b, r;
  curve.NegateAffine(minusB);
  // IsOnCurveAffine and IsOnCurve return a status, so 0 means that the point is on the curve.
  EXPECT_EQ(curve.IsOnCurveAffine(b), 0);
  EXPECT_EQ(curve.IsOnCurveAffine(neutral), 0);
  EXPECT_EQ(curve.IsOnCurveAffine(minusB), 0);

  const Projective pb(b), pminus(minusB), pn;
  // The table holds references, so the points above must outlive it.
  const struct {
    const char* name;
    const Projective& p;
    const Projective& q;
    const Affine& expected;
  } sums[] = {
      {"O + B", pn, pb, b}, {"B + O", pb, pn, b}, {"O + O", pn, pn, neutral}, {"B + (-B)", pb, pminus, neutral},
  };
  for (const auto& c : sums) {
    Projective s;
    curve.Add(c.p, c.q, s);
    // Checked before ToAffine, so that the projective coordinates themselves must satisfy the
    // curve.
    EXPECT_EQ(curve.IsOnCurve(s), 0) << c.name;
    curve.ToAffine(s, r);
    EXPECT_TRUE(r.IsEqual(c.expected)) << c.name;
  }
  curve.AddAffine(b, minusB, r);
  EXPECT_TRUE(r.IsInfinity());
  curve.AddAffine(neutral, b, r);
  EXPECT_TRUE(r.IsEqual(b));
  // Doubling: the neutral point stays; 2B by every formula agrees.
  Projective d;
  curve.Double(pn, d);
  curve.ToAffine(d, r);
  EXPECT_TRUE(r.IsInfinity());
  // 2B is reached in three ways: projective doubling, affine addition with equal operands, and
  // multiplication by the word 2. Addition has to cope with equal operands without a separate
  // doubling.
  Affine twice, viaAdd, viaWord;
  curve.Double(pb, d);
  curve.ToAffine(d, twice);
  curve.AddAffine(b, b, viaAdd);
  curve.MultiplyWord(b, 2, viaWord);
  EXPECT_TRUE(twice.IsEqual(viaAdd));
  EXPECT_TRUE(twice.IsEqual(viaWord));
  // k = 0, 1, L, and the ladder against double-and-add.
  TBigNum<255> k{};
  curve.Multiply(b, k, r);
  EXPECT_TRUE(r.IsInfinity());
  k.w[0] = 1;
  curve.Multiply(b, k, r);
  EXPECT_TRUE(r.IsEqual(b));
  // L itself is passed unreduced, and L B must come out as the neutral point.
  curve.MultiplyPublic(b, *params.GetOrder(), r);
  EXPECT_TRUE(r.IsInfinity());
  EXPECT_TRUE(params.GetGroup()->HasOrder(b));
  // k is 0x12345678 * 2^160 + 0x9abcdef1; the words between and above are zero, so both methods
  // also pass through long runs of zero bits.
  k.w[0] = 0x9abcdef1;
  k.w[5] = 0x12345678;
  Affine ladder;
  curve.Multiply(b, k, ladder);
  curve.MultiplyPublic(b, k, r);
  EXPECT_TRUE(ladder.IsEqual(r));
  // The encoding of B is the RFC 8032 one: y = 4/5, x even.
  uint8_t encoding[32];
  curve.Encode(b, encoding);
  // As a little-endian number this is y = (4 p + 4) / 5, which is 4/5 modulo p. The clear top bit
  // of the last byte says that x is even.
  EXPECT_EQ(vytest::ToHex(Bytes(encoding, encoding + 32)), vytest::ToHex(vytest::Hex("5866666666666666666666666666666666666666666666666666666666666666")));
  // One byte less than this form needs: the call must fail with -6 and report the required 65 in
  // length.
  uint32_t length = 64;
  uint8_t out[65];
  EXPECT_EQ(b.GetEncoded(out, &length, 1), -6);
  EXPECT_EQ(length, 65u);
}

}  // namespace
}  // namespace cryptolib::test
