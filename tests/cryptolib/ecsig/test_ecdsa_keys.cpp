// The ECDSA key objects' formats and refusals on P-256 (and the range
// faults on every curve): key formats 0 to 3 with null and short buffers,
// points off the curve, private scalars 0 and n, r and s outside
// [1, n - 1] over every word a load fills, a missing or failing generator,
// missing or foreign signature objects.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/objects.h>

#include "cryptolib/common/status.h"
#include "cryptolib/ec/ec_signature.h"
#include "ecdsa_test_util.h"
#include "tests/cryptolib/ecparams/openssl_curve.h"
#include "tests/support/oracle.h"
#include "tests/support/test_rng.h"

namespace cryptolib::test {
namespace {

// A generator that fails with a status of its own, distinct from -16.
class BrokenRng : public TestRngBase {
 public:
  // The tests look for this very status from GenerateKeyPair, Sign and GenerateParam, which shows
  // that a generator's failure is passed on and told apart from a null generator, answered with
  // kNotReady.
  int32_t GenerateRandom(void*, uint32_t) override { return kNotAvailable; }
};

// The order of the curve, big-endian in L bytes, from OpenSSL.
Bytes OrderBe(const std::string& opensslName, size_t L) {
  EC_GROUP* group = EC_GROUP_new_by_curve_name(OBJ_sn2nid(opensslName.c_str()));
  Bytes out(L);
  // Writes a fixed width with leading zeros and fails if the number does not fit, so L must hold
  // the whole order. The order belongs to the group and has to be read before the group is freed.
  BN_bn2binpad(EC_GROUP_get0_order(group), out.data(), static_cast<int>(L));
  EC_GROUP_free(group);
  return out;
}

// Adds from the last byte and stops at the first one that does not wrap to 0: 12 ff becomes 13 00.
// The length stays the same, so a string of ff bytes alone would wrap to zeros.
Bytes PlusOne(Bytes be) {
  for (size_t i = be.size(); i-- > 0;)
    if (++be[i] != 0) break;
  return be;
}

// Tries the scalars on both sides of each end of the range 1 to n - 1, then the buffer rules for
// loading and reading a key, on each curve of the table.
TEST(EcdsaKeys, PrivateScalarRangeAndBuffers) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);  // the K-curves' explicit parameters
  for (const EcdsaCurve& curve : EcdsaCurves()) {
    SCOPED_TRACE(curve.nist);
    const size_t L = ByteLength(curve.bits);
    const Bytes n = OrderBe(curve.openssl, L);
    Bytes nMinusOne = n;
    // Borrows from the last byte up: the old value is compared, so a byte that was 0 turns to ff
    // and the loop goes on, as in 13 00 becoming 12 ff.
    for (size_t i = L; i-- > 0;)
      if (nMinusOne[i]-- != 0) break;
    // No generator is needed, since keys are only loaded and read back here.
    IDSPrivateKey* signer = MakeSigner(curve, nullptr);
    ASSERT_NE(nullptr, signer);
    // The scalars are built big-endian and reversed, as SetPrivateKey takes them little-endian.
    // The last case is a single byte, so a scalar shorter than L must load too.
    struct Case {
      const char* what;
      Bytes d;  // little-endian
      int32_t status;
    } cases[] = {{"zero", Bytes(L, 0), kPrivateKeyOutOfRange},
                 {"n", Reversed(n), kPrivateKeyOutOfRange},
                 {"n + 1", Reversed(PlusOne(n)), kPrivateKeyOutOfRange},
                 {"n - 1", Reversed(nMinusOne), kOk},
                 {"one", Bytes{1}, kOk}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      EXPECT_EQ(c.status, signer->SetPrivateKey(c.d.data(), static_cast<uint32_t>(c.d.size()), 1, 0));
      Bytes out(L);
      uint32_t length = static_cast<uint32_t>(L);
      // The three refused scalars come first, before a key has been set, so kMissingKey shows that
      // a refused scalar is not kept.
      EXPECT_EQ(c.status == kOk ? kOk : kMissingKey, signer->GetPrivateKey(out.data(), &length, 0));
    }
    // 8 * ceil(N / 32) bytes load; one more does not, nor does no buffer.
    const Bytes longest((curve.bits + 31) / 32 * 4 * 2, 0), tooLong(longest.size() + 1, 0);
    // With the third argument 0 the zero scalar loads, though it was refused above with 1, so this
    // checks the length alone. For P-521 there are 17 words, which makes 136 bytes the longest and
    // 137 too long.
    EXPECT_EQ(kOk, signer->SetPrivateKey(longest.data(), static_cast<uint32_t>(longest.size()), 0, 0));
    EXPECT_EQ(kBadLength, signer->SetPrivateKey(tooLong.data(), static_cast<uint32_t>(tooLong.size()), 0, 0));
    EXPECT_EQ(kNullPointer, signer->SetPrivateKey(nullptr, 4, 0, 0));
    uint32_t length = 0;
    EXPECT_EQ(kNullPointer, signer->GetPrivateKey(nullptr, &length, 0));
    // The failing call still reports the size needed, which lets a caller ask with a null buffer
    // first.
    EXPECT_EQ(L, length);
    Bytes shortBuffer(L - 1);
    length = static_cast<uint32_t>(shortBuffer.size());
    EXPECT_EQ(kBadLength, signer->GetPrivateKey(shortBuffer.data(), &length, 0));
    // The short buffer's length, 31 for P-256, is replaced by the required 32.
    EXPECT_EQ(L, length);
    signer->Release();
  }
}

// Makes one good signature for each curve, then replaces its halves with numbers outside 1 to n -
// 1 and expects a refusal.
TEST(EcdsaKeys, SignatureRangeOverEveryLoadedWord) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);  // the K-curves' explicit parameters
  SeededRng rng;
  for (const EcdsaCurve& curve : EcdsaCurves()) {
    SCOPED_TRACE(curve.nist);
    const size_t L = ByteLength(curve.bits);
    const Bytes n = OrderBe(curve.openssl, L);
    IDSPrivateKey* signer = MakeSigner(curve, &rng);
    ASSERT_NE(nullptr, signer);
    ASSERT_EQ(kOk, signer->GenerateKeyPair());
    IDSPublicKey* pub = PublicOf(*signer);
    ASSERT_NE(nullptr, pub);
    const Bytes hash(32, 0x5a);
    Bytes r, s;
    ASSERT_EQ(kOk, SignBe(*signer, hash, r, s));
    // The untouched pair has to verify first; otherwise the refusals below could have some other
    // cause than the changed half.
    ASSERT_EQ(kOk, VerifyBe(*pub, hash, r, s));
    // r or s plus 2^(8 * (L + 8)): the same low words, a bit above them.
    auto above = [](const Bytes& v) {
      // Eight bytes, 01 and seven zeros, go in front of v. The first is not zero, so FitBe cannot
      // shorten the result: on P-256 each half stays 40 bytes instead of 32.
      Bytes out(8, 0);
      out[0] = 1;
      out.insert(out.end(), v.begin(), v.end());
      return out;
    };
    const Bytes zero(L, 0);
    // Each case spoils one half and keeps the other valid, so the check of r cannot hide a missing
    // check of s. n + 1 is 1 modulo n, so a comparison for equality with n alone would let it
    // through.
    struct Case {
      const char* what;
      Bytes r, s;
    } cases[] = {{"r = 0", zero, s},      {"s = 0", r, zero},           {"r = n", n, s},
                 {"s = n", r, n},         {"r = n + 1", PlusOne(n), s}, {"s = n + 1", r, PlusOne(n)}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      EXPECT_EQ(kBadLength, VerifyBe(*pub, hash, c.r, c.s));
    }
    // Numbers above the order's bytes have no P1363 form at all.
    EXPECT_EQ(kBadLength, VerifyBe(*pub, hash, above(r), above(s)));
    pub->Release();
    signer->Release();
  }
}

// The P1363 form of a signature is exactly 2 * ceil(bits(n) / 8) bytes, so
// that one signature has one encoding: every other length is refused, the
// same numbers zero-extended included, and a signature of small numbers is
// written at the full length. On every curve and both schemes.
TEST(EcdsaKeys, P1363FormHasTheOrdersLengthAlone) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);  // the K-curves' explicit parameters
  SeededRng rng;
  for (const EcdsaCurve& curve : EcdsaCurves()) {
    for (uint32_t scheme : {kEcdsa, kEcgdsa}) {
      // The named factory does not offer EC-GDSA for this curve.
      if (scheme == kEcgdsa && !curve.gdsa) continue;
      SCOPED_TRACE(curve.nist + (scheme == kEcgdsa ? " EC-GDSA" : " ECDSA"));
      // One byte more than the curve's own length leaves room to spare; the next line strips the
      // zeros again.
      const Bytes n = OrderBe(curve.openssl, ByteLength(curve.bits) + 1);
      // Fitting to length 0 leaves just the significant bytes. On K-409 the order has 407 bits, so
      // h is 51 while ByteLength gives 52.
      const size_t h = FitBe(n, 0).size();  // ceil(bits(n) / 8)
      IDSPrivateKey* signer = MakeSigner(curve, &rng, scheme);
      ASSERT_NE(nullptr, signer);
      ASSERT_EQ(kOk, signer->GenerateKeyPair());
      IDSPublicKey* pub = PublicOf(*signer);
      ASSERT_NE(nullptr, pub);
      const Bytes hash(32, 0x3c);
      Bytes r, s;
      ASSERT_EQ(kOk, SignBe(*signer, hash, r, s));
      // SignBe returns halves of the key's byte length, so a half may have a leading zero byte too
      // many for this form.
      r = FitBe(r, h);
      s = FitBe(s, h);
      const auto join = [](const Bytes& a, const Bytes& b) {
        Bytes out = a;
        out.insert(out.end(), b.begin(), b.end());
        return out;
      };
      const Bytes zero{0};
      const Bytes exact = join(r, s);
      // For P-256 this is 2 * 64 = 128 bytes, so a half is 64 bytes, twice its proper 32.
      const size_t longest = 2 * ((curve.bits + 3) / 4);  // the longest form the decoder ever took
      // Two statuses are told apart: an odd length is kBadEncoding, as it cannot be cut into
      // halves, and an even but wrong length is kBadLength. The empty string counts as even.
      struct Case {
        const char* what;
        Bytes encoded;
        int32_t status;
      } cases[] = {
          {"exact", exact, kOk},
          {"each half one zero byte longer", join(join(zero, r), join(zero, s)), kBadLength},
          {"each half zero-extended to the longest", join(FitBe(r, longest / 2), FitBe(s, longest / 2)), kBadLength},
          {"each half one byte shorter", join(Bytes(r.begin() + 1, r.end()), Bytes(s.begin() + 1, s.end())),
           kBadLength},
          {"one byte short", Bytes(exact.begin(), exact.end() - 1), kBadEncoding},
          {"one byte long", join(exact, zero), kBadEncoding},
          {"two bytes long", join(exact, Bytes(2, 0)), kBadLength},
          {"empty", Bytes(), kBadLength},
      };
      for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ISignature* value = nullptr;
        // A new value for each case, so that numbers decoded in an earlier one cannot affect the
        // result.
        ASSERT_EQ(kOk, pub->CreateSignature(&value));
        EXPECT_EQ(2 * h, value->GetEncodedSize());
        // An empty vector may have a null data(); a valid pointer makes the zero length the only
        // thing wrong.
        const uint8_t* data = c.encoded.empty() ? zero.data() : c.encoded.data();
        const int32_t status = value->SetEncoded(data, static_cast<uint32_t>(c.encoded.size()), 0, 1);
        EXPECT_EQ(c.status, status);
        // The reversed digest is a temporary that lives until the whole Verify call has returned.
        if (status == kOk) EXPECT_EQ(kOk, pub->Verify(Reversed(hash).data(), 32, value));
        value->Release();
      }
      // r = s = 1 keeps the full halves.
      ISignature* small = nullptr;
      ASSERT_EQ(kOk, signer->CreateSignature(&small));
      Bytes ones = join(FitBe(Bytes{1}, h), FitBe(Bytes{1}, h));
      ASSERT_EQ(kOk, small->SetEncoded(ones.data(), static_cast<uint32_t>(ones.size()), 0, 1));
      // Four spare bytes leave room for a form that is too long, which would then show up in the
      // returned length and the comparison.
      Bytes written(small->GetEncodedSize() + 4);
      uint32_t length = static_cast<uint32_t>(written.size());
      ASSERT_EQ(kOk, small->GetEncoded(written.data(), &length, 0, 1));
      written.resize(length);
      EXPECT_EQ(ones, written);
      small->Release();
      pub->Release();
      signer->Release();
    }
  }
}

// Three signers over one curve differ only in their generator: working, failing and null. The
// calls are in a set order: first without a key, then with one, then with wrong arguments, and at
// last a good signature that the public key objects are tested with.
TEST(EcdsaKeys, GeneratorAndSignatureObjectFaults) {
  // One prime curve, one binary curve and one EC-GDSA signer.
  const std::pair<const char*, uint32_t> signers[] = {
      {"P-256", kEcdsa}, {"B-233", kEcdsa}, {"brainpoolP256r1", kEcgdsa}};
  for (const auto& [name, scheme] : signers) {
    SCOPED_TRACE(name);
    const EcdsaCurve& curve = EcdsaCurveNamed(name);
    SeededRng good;
    BrokenRng broken;
    const Bytes hash(32, 1), one{1};
    IDSPrivateKey* withGood = MakeSigner(curve, &good, scheme);
    IDSPrivateKey* withBroken = MakeSigner(curve, &broken, scheme);
    IDSPrivateKey* withNone = MakeSigner(curve, nullptr, scheme);
    ASSERT_TRUE(withGood && withBroken && withNone);

    ISignature* sig = nullptr;
    ASSERT_EQ(kOk, withGood->CreateSignature(&sig));
    // The generator works here, so the missing key alone stops the signing.
    EXPECT_EQ(kMissingKey, withGood->Sign(hash.data(), 32, sig));
    EXPECT_EQ(kNotAvailable, withBroken->GenerateKeyPair());
    EXPECT_EQ(kNotReady, withNone->GenerateKeyPair());
    uint32_t length = 32;
    Bytes out(32);
    // A failed GenerateKeyPair leaves no key behind.
    EXPECT_EQ(kMissingKey, withBroken->GetPrivateKey(out.data(), &length, 0));
    // Loading a key draws nothing from the generator, so all three signers get one and the
    // failures of Sign below come from the generator.
    for (IDSPrivateKey* s : {withGood, withBroken, withNone})
      ASSERT_EQ(kOk, s->SetPrivateKey(one.data(), 1, 1, 0));
    EXPECT_EQ(kNotAvailable, withBroken->Sign(hash.data(), 32, sig));
    EXPECT_EQ(kNotReady, withNone->Sign(hash.data(), 32, sig));
    EXPECT_EQ(kNotAvailable, withBroken->GenerateParam(0));
    EXPECT_EQ(kNotReady, withNone->GenerateParam(0));
    // Nothing was written by the failed calls: still r = s = 0, out of range.
    IDSPublicKey* pub = PublicOf(*withGood);
    ASSERT_NE(nullptr, pub);
    EXPECT_EQ(kBadLength, pub->Verify(hash.data(), 32, sig));

    // A signature object of class size 384, which none of the three curves has. It lives on the
    // stack and so is not released like the others.
    TECSignature<384> foreign;
    EXPECT_EQ(kNullPointer, withGood->Sign(nullptr, 32, sig));
    EXPECT_EQ(kNullPointer, withGood->Sign(hash.data(), 32, nullptr));
    EXPECT_EQ(kBadValue, withGood->Sign(hash.data(), 32, &foreign));
    // Signing works after the refused calls, and sig now holds a valid signature, so the refusals
    // that follow are due to the argument under test.
    ASSERT_EQ(kOk, withGood->Sign(hash.data(), 32, sig));
    EXPECT_EQ(kOk, pub->Verify(hash.data(), 32, sig));
    EXPECT_EQ(kNullPointer, pub->Verify(nullptr, 32, sig));
    EXPECT_EQ(kNullPointer, pub->Verify(hash.data(), 32, nullptr));
    EXPECT_EQ(kBadValue, pub->Verify(hash.data(), 32, &foreign));
    IDSPublicKey* empty = nullptr;
    // A new public key object has no point yet; the signature is the valid one from above, so only
    // the missing key can be refused.
    ASSERT_EQ(kOk, withGood->CreatePublicKey(&empty));
    EXPECT_EQ(kMissingKey, empty->Verify(hash.data(), 32, sig));
    // A fresh signature value (r = s = 0) is out of range, and has no byte
    // form: out and its length stay as they were.
    ISignature* fresh = nullptr;
    ASSERT_EQ(kOk, pub->CreateSignature(&fresh));
    EXPECT_EQ(kBadLength, pub->Verify(hash.data(), 32, fresh));
    // The ee filling makes a write by the refused call visible.
    Bytes encoded(fresh->GetEncodedSize(), 0xee);
    uint32_t encodedLength = static_cast<uint32_t>(encoded.size());
    EXPECT_EQ(kBadEncoding, fresh->GetEncoded(encoded.data(), &encodedLength, 0, 0));
    EXPECT_EQ(encoded.size(), encodedLength);
    EXPECT_EQ(Bytes(encoded.size(), 0xee), encoded);
    fresh->Release();
    empty->Release();
    pub->Release();
    sig->Release();
    for (IDSPrivateKey* s : {withGood, withBroken, withNone}) s->Release();
  }
}

// Export formats 0 to 3 and their sizes (format 2: the compressed number,
// format 3: the form byte and x), each read back; points off the curve.
TEST(EcdsaKeys, PublicKeyFormatsAndPointsOffTheCurve) {
  // Exports each key in four forms, reads each form back into a new object and compares the
  // points, then offers points that must be refused.
  struct Curve {
    const char* name;
    uint32_t scheme;
    // The sizes fit x with one more bit: 257 bits take 33 bytes on P-256, while the 522 bits of
    // P-521 still fit in 66.
    uint32_t compressedSize;  // format 2
  } curves[] = {{"P-256", kEcdsa, 33},           {"P-521", kEcgdsa, 66}, {"B-163", kEcdsa, 21},
                {"B-571", kEcdsa, 72},           {"secp224k1", kEcdsa, 29}, {"brainpoolP320r1", kEcgdsa, 41},
                {"brainpoolP192t1", kEcdsa, 25}};
  SeededRng rng;
  for (const Curve& c : curves) {
    SCOPED_TRACE(c.name);
    const EcdsaCurve& curve = EcdsaCurveNamed(c.name);
    const uint32_t L = static_cast<uint32_t>(ByteLength(curve.bits));
    IDSPrivateKey* signer = MakeSigner(curve, &rng, c.scheme);
    ASSERT_NE(nullptr, signer);
    ASSERT_EQ(kOk, signer->GenerateKeyPair());
    IDSPublicKey* pub = PublicOf(*signer);
    ASSERT_NE(nullptr, pub);
    // With a null buffer and length 0, forms 0 and 1 answer kBadLength but forms 2 and 3
    // kNullPointer; the needed size is reported in both cases.
    struct Format {
      uint32_t form;
      uint32_t size;
      int32_t nullStatus;
      // Forms 0 and 2 are read back with the same value 0, so the object has to tell them apart by
      // their length.
      uint8_t tagged;  // how SetPublicKey reads it back
    } formats[] = {{0, 2 * L, kBadLength, 0},
                   {1, 2 * L + 1, kBadLength, 1},
                   {2, c.compressedSize, kNullPointer, 0},
                   {3, L + 1, kNullPointer, 1}};
    Bytes xy(2 * L);
    uint32_t xyLength = 2 * L;
    // The plain x and y serve as the reference for all four forms and, further down, as the good
    // point to be spoiled.
    ASSERT_EQ(kOk, pub->GetPublicKey(xy.data(), &xyLength, 0));
    for (const Format& f : formats) {
      SCOPED_TRACE(f.form);
      uint32_t length = 0;
      EXPECT_EQ(f.nullStatus, pub->GetPublicKey(nullptr, &length, f.form));
      EXPECT_EQ(f.size, length);
      Bytes out(f.size);
      length = f.size - 1;
      // One byte too few is refused, and length is set to the needed size again.
      EXPECT_EQ(kBadLength, pub->GetPublicKey(out.data(), &length, f.form));
      EXPECT_EQ(f.size, length);
      length = f.size;
      ASSERT_EQ(kOk, pub->GetPublicKey(out.data(), &length, f.form));
      IDSPublicKey* back = nullptr;
      // A fresh object for each form, so the point read back can only come from that form.
      ASSERT_EQ(kOk, signer->CreatePublicKey(&back));
      ASSERT_EQ(kOk, back->SetPublicKey(out.data(), length, 1, f.tagged));
      Bytes again(2 * L);
      uint32_t againLength = 2 * L;
      ASSERT_EQ(kOk, back->GetPublicKey(again.data(), &againLength, 0));
      // For forms 2 and 3 this also checks that y was recovered rightly, since they do not contain
      // it in full.
      EXPECT_EQ(xy, again);
      back->Release();
    }
    // 4 is the first number after the known forms.
    EXPECT_EQ(kUnsupportedForm, pub->GetPublicKey(xy.data(), &xyLength, 4));

    IDSPublicKey* other = nullptr;
    ASSERT_EQ(kOk, signer->CreatePublicKey(&other));
    Bytes offCurve = xy;
    // y starts at offset L, so this flips a bit in the middle of y and leaves x as it was; for
    // P-256 it is byte 48.
    offCurve[L + L / 2] ^= 1;  // y changed
    EXPECT_EQ(kPointRejected, other->SetPublicKey(offCurve.data(), 2 * L, 1, 0));
    const Bytes infinity(2 * L, 0);
    // All zeros stand for no valid point; the test asks only that it be refused, not with which
    // status.
    EXPECT_NE(kOk, other->SetPublicKey(infinity.data(), 2 * L, 1, 0));
    EXPECT_EQ(kNullPointer, other->SetPublicKey(nullptr, 2 * L, 1, 0));
    uint32_t length = 2 * L;
    // None of the refused loads may leave a key in the object.
    EXPECT_EQ(kMissingKey, other->GetPublicKey(xy.data(), &length, 0));
    other->Release();
    pub->Release();
    signer->Release();
  }
}

// Binary curves of cofactor 2 and 4: a point of the curve outside the
// subgroup of G (found by OpenSSL) is refused and clears a key set before.
TEST(EcdsaKeys, PointsOutsideTheSubgroupOnBinaryCurves) {
  // Such a point satisfies the curve equation, so only a check of its order can refuse it.
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);  // the K-curve's explicit parameters
  SeededRng rng;
  for (const char* name : {"B-163", "B-283", "B-409", "K-233"}) {
    SCOPED_TRACE(name);
    const EcdsaCurve& curve = EcdsaCurveNamed(name);
    const size_t L = ByteLength(curve.bits);
    const OsslCurve c = OsslNamedCurve(OBJ_sn2nid(curve.openssl.c_str()));
    const auto outside = OsslPointOutsideSubgroup(c);
    // An empty x means that no such point was found, and the test would have nothing to check.
    ASSERT_FALSE(outside.first.empty());
    // x and y are reversed one by one, then joined with x first, as the untagged form 0 has them.
    const Bytes point = Reversed(HexBe(outside.first, L)), y = Reversed(HexBe(outside.second, L));
    Bytes xy = point;
    xy.insert(xy.end(), y.begin(), y.end());
    IDSPrivateKey* signer = MakeSigner(curve, &rng);
    ASSERT_NE(nullptr, signer);
    ASSERT_EQ(kOk, signer->GenerateKeyPair());
    IDSPublicKey* pub = PublicOf(*signer);
    ASSERT_NE(nullptr, pub);
    // pub already holds the signer's key at this point. The status differs from kPointRejected,
    // which a point off the curve gets.
    EXPECT_EQ(kPublicKeyRejected, pub->SetPublicKey(xy.data(), static_cast<uint32_t>(xy.size()), 1, 0));
    Bytes out(2 * L);
    uint32_t length = static_cast<uint32_t>(out.size());
    EXPECT_EQ(kMissingKey, pub->GetPublicKey(out.data(), &length, 0));
    pub->Release();
    signer->Release();
  }
}

// EC-GDSA keys: Q = d^-1 G (d Q = G by OpenSSL), the base point readable
// and not replaceable.
TEST(EcdsaKeys, EcgdsaKeysAndBasePoint) {
  SeededRng rng;
  for (const char* name : {"P-384", "brainpoolP256r1", "brainpoolP512t1"}) {
    SCOPED_TRACE(name);
    const EcdsaCurve& curve = EcdsaCurveNamed(name);
    const size_t L = ByteLength(curve.bits);
    const OsslCurve c = OsslNamedCurve(OBJ_sn2nid(curve.openssl.c_str()));
    IDSPrivateKey* signer = MakeSigner(curve, &rng, kEcgdsa);
    ASSERT_NE(nullptr, signer);
    ASSERT_EQ(kOk, signer->GenerateKeyPair());
    Bytes d(L);
    uint32_t length = static_cast<uint32_t>(L);
    ASSERT_EQ(kOk, signer->GetPrivateKey(d.data(), &length, 0));
    IDSPublicKey* pub = PublicOf(*signer);
    ASSERT_NE(nullptr, pub);
    const Bytes q = PublicXyBe(*pub, L);
    // Multiplying Q = d^-1 G by d must give G back, which checks the key without computing an
    // inverse here. d is read little-endian and has to be reversed, while q is already big-endian.
    const auto g = OsslMul(c, HexOf(Reversed(d)),
                           HexOf(Bytes(q.begin(), q.begin() + static_cast<long>(L))),
                           HexOf(Bytes(q.begin() + static_cast<long>(L), q.end())));
    // Both sides are brought to L bytes, so leading zeros and the case of the hex digits make no
    // difference.
    EXPECT_EQ(HexBe(c.gx, L), HexBe(g.first, L));
    EXPECT_EQ(HexBe(c.gy, L), HexBe(g.second, L));

    // Form 1 has one byte in front of x and y, hence 2 * L + 1; x is therefore read from offset 1.
    Bytes base(2 * L + 1);
    length = static_cast<uint32_t>(base.size());
    ASSERT_EQ(kOk, signer->GetParam(0, base.data(), &length, 1));
    EXPECT_EQ(HexBe(c.gx, L), Reversed(Bytes(base.begin() + 1, base.begin() + 1 + static_cast<long>(L))));
    // The point offered is the current base point itself, so the refusal cannot be due to its
    // value. The next call offers the same point without its first byte, as form 0.
    EXPECT_EQ(kNotSupported, signer->SetParam(0, base.data(), length, 1));
    EXPECT_EQ(kNotSupported, signer->SetParam(0, base.data() + 1, length - 1, 0));
    // An unknown form and an unknown parameter index get statuses of their own, distinct from the
    // kNotSupported that a well-formed replacement gets.
    EXPECT_EQ(kBadEncoding, signer->SetParam(0, base.data(), length, 2));
    EXPECT_EQ(kParamOutOfRange, signer->SetParam(1, base.data(), length, 1));
    pub->Release();
    signer->Release();
  }
}

}  // namespace
}  // namespace cryptolib::test
