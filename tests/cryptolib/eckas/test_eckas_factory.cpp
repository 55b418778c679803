// The DSTU 4145 key-agreement factory through the library's dispatcher: every
// scheme class by code on the ten curves, the factory's statuses, and the
// operations each class offers or refuses; and the DH1 factory beside the
// full one on every named-curve family.
#include <gtest/gtest.h>

#include <string>

#include "tests/cryptolib/eckas/eckas_test_util.h"

namespace cryptolib::eckas::test {
namespace {

// What a class must report about itself, one row per scheme. The rows hold at every curve size,
// since the test below applies each of them to all of kDegrees.
struct ClassRow {
  uint8_t scheme;
  // The number GetParamCount must return, a plain count and not a set of flags.
  uint32_t options;
  // When false, NewInstance must answer kWrongCategory and set the caller's pointer to null.
  bool newInstance;
  bool agreeOne;  // Agree (DH1) rather than Agree2
};

// One row for each SchemeByte value. A scheme added to that enum needs a row here, or this test
// passes without ever making it.
constexpr ClassRow kClasses[] = {
    {kDH1, 5, false, true},    {kDH2, 7, true, false},    {kDH2U, 7, true, false},
    {kEGUI, 5, true, false},   {kEGUR, 5, false, false},  {kMQV1, 5, true, false},
    {kMQV1UI, 5, true, false}, {kMQV1UR, 5, false, false}, {kMQV2U, 5, true, false},
};

TEST(EckasFactoryTest, DispatcherMakesEveryClassOnEveryCurve) {
  cryptolib::test::SeededRng rng;
  // Ten degrees by nine rows make 90 objects; the trace names the pair that failed.
  for (uint32_t m : kDegrees) {
    for (const ClassRow& c : kClasses) {
      SCOPED_TRACE("m = " + std::to_string(m) + " scheme " + std::to_string(c.scheme));
      IKASPrivateKey* out = nullptr;
      ASSERT_EQ(kOk, CreateKeyAgreement(DstuCode(c.scheme), &rng, m, 0, 0, &out));
      Kas kas(out);
      EXPECT_EQ(DstuCode(c.scheme), kas->GetAlgorithmCode());
      EXPECT_EQ(m, kas->GetKeyBits());
      EXPECT_EQ(c.options, kas->GetParamCount());
      // Starts non-null so that the null check below proves a refusal wrote the pointer, which an
      // initial nullptr could not show.
      IKASPrivateKey* instance = reinterpret_cast<IKASPrivateKey*>(0x10);
      const int32_t status = kas->NewInstance(&instance);
      Kas fresh(instance);
      EXPECT_EQ(c.newInstance ? kOk : kWrongCategory, status);
      EXPECT_EQ(c.newInstance, instance != nullptr);
      if (fresh) {
        EXPECT_EQ(DstuCode(c.scheme), fresh->GetAlgorithmCode());
        uint8_t key[64];
        uint32_t length = sizeof key;
        // A new instance takes over the scheme but not a private key, so there is nothing to
        // export yet.
        EXPECT_EQ(kMissingKey, fresh->GetPrivateKey(key, &length));
      }
      // The agreement operation of the other shape is refused.
      EXPECT_EQ(kWrongCategory, c.agreeOne ? kas->Agree2(nullptr, nullptr, nullptr, nullptr)
                                           : kas->Agree(nullptr));
      IKASPublicKey* publicKey = nullptr;
      ASSERT_EQ(kOk, kas->NewPublicKey(&publicKey));
      Pub pub(publicKey);
      EXPECT_EQ(DstuCode(c.scheme), pub->GetAlgorithmCode());
      // A public key reports twice the degree: for m = 163 it answers 326, where the private-key
      // object answers 163.
      EXPECT_EQ(2 * m, pub->GetKeyBits());
    }
  }
}

// A factory call by code and size, and the status it answers.
struct StatusCase {
  const char* name;
  uint32_t code, size;
  int32_t expected;
};

TEST(EckasFactoryTest, Statuses) {
  cryptolib::test::SeededRng rng;
  // A marker that is compared but never dereferenced. It tells a pointer the factory left alone
  // from one it set to null.
  auto* const untouched = reinterpret_cast<IKASPrivateKey*>(0x10);
  // In these codes the third hex pair from the right picks the family (0x11 here, 0x16 = 22) and
  // the last one the scheme. 0x3F and 0x49 lie just outside the range 0x40 to 0x48, and 164 is
  // next to the valid degree 163.
  const StatusCase cases[] = {
      {"DH1 at 163", 0x06110040, 163, kOk},
      {"MQV2U at 431", 0x06110048, 431, kOk},
      {"byte 1 ignored", 0x0611FF40, 163, kOk},
      {"scheme byte 0x49", 0x06110049, 431, kAlgorithmNotOffered},
      {"scheme byte 0x3F", 0x0611003F, 163, kAlgorithmNotOffered},
      {"family 22", 0x06160040, 163, kFamilyNotOffered},
      {"size 164", 0x06110040, 164, kKeySizeNotOffered},
      {"size 0", 0x06110040, 0, kKeySizeNotOffered},
      {"size 571", 0x06110040, 571, kKeySizeNotOffered},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IKASPrivateKey* out = untouched;
    EXPECT_EQ(c.expected, CreateDSTU4145KeyAgreement(c.code, &rng, c.size, 0, 0, &out));
    // The marker must not reach the handle, whose deleter would call Release through it. A refusal
    // therefore passes here whether the pointer was left alone or set to null; the calls after the
    // loop tell the two apart.
    Kas kas(out == untouched ? nullptr : out);
    EXPECT_EQ(c.expected == kOk, kas != nullptr);
    if (kas) {
      // The code comes back whole: 0x0611FF40 selects the same class as 0x06110040 but still reads
      // back with its FF.
      EXPECT_EQ(c.code, kas->GetAlgorithmCode());
      EXPECT_EQ(c.size, kas->GetKeyBits());
    }
  }
  // Family 19 is the FIPS 186-3 factory's: refused here before the size.
  IKASPrivateKey* out = untouched;
  EXPECT_EQ(kFamilyNotOffered, CreateDSTU4145KeyAgreement(0x06130040, &rng, 999, 0, 0, &out));
  EXPECT_EQ(nullptr, out);
  out = untouched;
  EXPECT_EQ(kNullPointer, CreateDSTU4145KeyAgreement(0x06110040, nullptr, 163, 0, 0, &out));
  // A null generator is refused before the output is written, unlike the family refusal above,
  // which sets it to null.
  EXPECT_EQ(untouched, out);
  EXPECT_EQ(kNullPointer, CreateDSTU4145KeyAgreement(0x06110040, &rng, 163, 0, 0, nullptr));
  // Precomputation and thread modes the parameters do not offer.
  EXPECT_EQ(kParamOutOfRange, CreateDSTU4145KeyAgreement(0x06110040, &rng, 163, 2, 0, &out));
  EXPECT_EQ(kParamOutOfRange, CreateDSTU4145KeyAgreement(0x06110040, &rng, 163, 0, 3, &out));
  // The pointer still held the marker before the two range refusals, so the null was written by
  // them.
  EXPECT_EQ(nullptr, out);
}

// The precomputed and parallel groups give the same keys and values as the
// plain one.
TEST(EckasFactoryTest, PrecomputationAndThreadModesAgree) {
  cryptolib::test::SeededRng rng;
  // A fixed key, because the runs can be compared only if each starts from the same scalar. The
  // bytes are little-endian, 0x07991235, and far shorter than the 30 bytes of a field element at m
  // = 233; the check requested in SetPrivateKey must accept that.
  const uint8_t key[] = {0x35, 0x12, 0x99, 0x07};
  Bytes reference;
  for (uint32_t precompute : {0u, 1u}) {
    for (uint32_t mode : {0u, 1u, 4u}) {
      SCOPED_TRACE("precompute " + std::to_string(precompute) + " mode " + std::to_string(mode));
      IKASPrivateKey* out = nullptr;
      ASSERT_EQ(kOk, CreateKeyAgreement(DstuCode(kDH1), &rng, 233, precompute, mode, &out));
      Kas kas(out);
      ASSERT_EQ(kOk, kas->SetPrivateKey(key, sizeof key, 1));
      Pub own = OwnPublic(*kas);
      // Agreeing with its own public key makes the result depend on the fixed key alone, so no
      // random peer enters the comparison.
      ASSERT_EQ(kOk, kas->Agree(own.get()));
      Bytes got = PointBytes(*own);
      // Type 1 gives both coordinates of the result. With the public point in front, 60 + 60 = 120
      // bytes are compared.
      const Bytes z = KeyMaterial(*kas, 1);
      got.insert(got.end(), z.begin(), z.end());
      // The first round, precompute 0 and mode 0, becomes the reference and matches itself; the
      // other five combinations are the real comparisons.
      if (reference.empty()) reference = got;
      EXPECT_EQ(reference, got);
    }
  }
}


// The DH1 factory makes, on every named-curve family, the class the full
// factory makes for a DH1 code: the same key gives the same public point and
// the same shared value with a peer of the full factory. The other schemes'
// bytes and the families without ECKAS-DH1 are refused.
TEST(EckasFactoryTest, Dh1FactoryMakesTheFullFactorysDh1Class) {
  cryptolib::test::SeededRng rng;
  const struct {
    const char* curve;
    uint32_t code, size;
  } curves[] = {
      {"DSTU 4145 m = 163", 0x06110040, 163}, {"DSTU 4145 m = 431", 0x06110040, 431},
      {"P-256", 0x06140040, 256},             {"P-521", 0x06140040, 521},
      {"B-283", 0x06130040, 283},             {"brainpoolP256t1", 0x06150040, 256},
      {"brainpoolP384r1", 0x06260040, 384},   {"secp256k1", 0x06270040, 256},
  };
  // Exports the public point as bytes, so keys made by different factories can be compared. If no
  // object was made, the expectation fails and the result is empty. The largest case, P-521, needs
  // 2 * 66 = 132 of the 160 bytes.
  const auto publicPoint = [](const IKASPrivateKey& key) {
    IKASPublicKey* made = nullptr;
    EXPECT_EQ(kOk, key.ComputePublicKey(&made));
    Pub pub(made);
    uint8_t point[160];
    uint32_t length = sizeof point;
    EXPECT_EQ(kOk, pub ? pub->GetPublicKey(point, &length, 0) : kNullPointer);
    return Bytes(point, point + (pub ? length : 0));
  };
  // Runs one DH1 agreement from the peer's point bytes. The peer object is made by `own` itself
  // and validates the point on import, so no key object passes from one factory's class to the
  // other's.
  const auto agree = [](IKASPrivateKey& own, const Bytes& peerPoint) {
    IKASPublicKey* made = nullptr;
    EXPECT_EQ(kOk, own.NewPublicKey(&made));
    Pub peer(made);
    uint8_t secret[80];
    uint32_t length = sizeof secret;
    EXPECT_EQ(kOk, peer->SetPublicKey(peerPoint.data(), static_cast<uint32_t>(peerPoint.size()), 1, 0));
    EXPECT_EQ(kOk, own.Agree(peer.get()));
    EXPECT_EQ(kOk, own.GetKeyMaterial(0, secret, &length));
    return Bytes(secret, secret + length);
  };
  for (const auto& c : curves) {
    SCOPED_TRACE(c.curve);
    IKASPrivateKey *full = nullptr, *dh1 = nullptr, *peer = nullptr;
    ASSERT_EQ(kOk, CreateKeyAgreement(c.code, &rng, c.size, 0, 0, &full));
    // Each object gets its handle before the next ASSERT, which returns from the test on failure
    // and would otherwise leak it.
    Kas fullKas(full);
    ASSERT_EQ(kOk, CreateDH1KeyAgreement(c.code, &rng, c.size, 0, 0, &dh1));
    Kas dh1Kas(dh1);
    ASSERT_EQ(kOk, CreateKeyAgreement(c.code, &rng, c.size, 0, 0, &peer));
    Kas peerKas(peer);
    EXPECT_EQ(c.code, dh1Kas->GetAlgorithmCode());
    EXPECT_EQ(fullKas->GetKeyBits(), dh1Kas->GetKeyBits());
    EXPECT_EQ(fullKas->GetParamCount(), dh1Kas->GetParamCount());
    ASSERT_EQ(kOk, fullKas->GeneratePrivateKey());
    ASSERT_EQ(kOk, peerKas->GeneratePrivateKey());
    uint8_t scalar[80];
    uint32_t scalarLength = sizeof scalar;
    ASSERT_EQ(kOk, fullKas->GetPrivateKey(scalar, &scalarLength));
    // Both objects now hold the same scalar, passed with the length the export reported, so any
    // difference below comes from the class and not the key.
    ASSERT_EQ(kOk, dh1Kas->SetPrivateKey(scalar, scalarLength, 1));
    EXPECT_EQ(publicPoint(*fullKas), publicPoint(*dh1Kas));
    const Bytes peerPoint = publicPoint(*peerKas);
    const Bytes shared = agree(*fullKas, peerPoint);
    EXPECT_FALSE(shared.empty());
    EXPECT_EQ(shared, agree(*dh1Kas, peerPoint));
    // The opposite direction: the peer combines its own key with the DH1 object's point and must
    // reach the same value.
    EXPECT_EQ(shared, agree(*peerKas, publicPoint(*dh1Kas)));
  }
  auto* const untouched = reinterpret_cast<IKASPrivateKey*>(0x10);
  // The first five rows keep a family and size that the loop above accepts and change only the
  // scheme byte, so the scheme alone causes the refusal.
  const StatusCase refused[] = {
      {"DSTU 4145 DH2", 0x06110041, 163, kAlgorithmNotOffered},
      {"P-256 MQV2U", 0x06140048, 256, kAlgorithmNotOffered},
      {"B-283 DH2U", 0x06130042, 283, kAlgorithmNotOffered},
      {"brainpoolP256t1 MQV1", 0x06150045, 256, kAlgorithmNotOffered},
      {"secp256k1 EGU responder", 0x06270044, 256, kAlgorithmNotOffered},
      {"X25519 family", 0x062A0040, 255, kFamilyNotOffered},
      {"P-256 size 255", 0x06140040, 255, kKeySizeNotOffered},
      {"a signature code", 0x04140040, 256, kWrongCategory},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    IKASPrivateKey* out = untouched;
    EXPECT_EQ(c.expected, CreateDH1KeyAgreement(c.code, &rng, c.size, 0, 0, &out));
    // A code of another category is turned away with the caller's pointer left as it was; the
    // other refusals set it to null.
    EXPECT_EQ(c.expected == kWrongCategory ? untouched : nullptr, out);
  }
  IKASPrivateKey* out = untouched;
  EXPECT_EQ(kNullPointer, CreateDH1KeyAgreement(0x06140040, nullptr, 256, 0, 0, &out));
  EXPECT_EQ(untouched, out);
  EXPECT_EQ(kNullPointer, CreateDH1KeyAgreement(0x06140040, &rng, 256, 0, 0, nullptr));
}

}  // namespace
}  // namespace cryptolib::eckas::test
