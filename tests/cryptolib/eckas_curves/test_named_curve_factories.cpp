// The key-agreement factories of the FIPS 186-3, RFC 5639 and SEC 2 curves:
// every scheme class by code through the dispatcher on every curve, and each
// factory's statuses.
#include <gtest/gtest.h>

#include <string>

#include "tests/cryptolib/eckas_curves/named_curve_kas.h"

namespace cryptolib::eckas::curves_test {
namespace {

// Walks the scheme byte from one below kDH1 to one above kMQV2U, so each curve is tried with the
// nine offered classes and with the nearest refused code on either side. An offered class must
// report the code it was asked for, its key size, its parameter count and a public-key object of
// the same code.
TEST(NamedCurveFactoryTest, DispatcherMakesEveryClassOnEveryCurve) {
  cryptolib::test::SeededRng rng;
  for (const NamedCurve& c : AllCurves()) {
    for (uint32_t scheme = 0x3F; scheme <= 0x49; ++scheme) {
      SCOPED_TRACE(CurveName(c) + " scheme " + std::to_string(scheme));
      // For family 20 and scheme 0x40 this gives 0x06000000 | 0x00140000 | 0x40 = 0x06140040.
      const uint32_t code = KasCode(c.family, static_cast<uint8_t>(scheme));
      // A non-null start value lets the refused schemes show that the dispatcher itself wrote
      // null.
      IKASPrivateKey* out = reinterpret_cast<IKASPrivateKey*>(0x10);
      const int32_t status = CreateKeyAgreement(code, &rng, c.size, 0, 0, &out);
      Kas kas(out);
      if (scheme < kDH1 || scheme > kMQV2U) {
        EXPECT_EQ(kAlgorithmNotOffered, status);
        EXPECT_EQ(nullptr, out);
        continue;
      }
      ASSERT_EQ(kOk, status);
      EXPECT_EQ(code, kas->GetAlgorithmCode());
      // The object reports bits, not the size it was made with: secp224k1 is requested as 224 and
      // answers 225.
      EXPECT_EQ(c.bits, kas->GetKeyBits());
      // The DH2 classes have two parameters more than the others, and the convention read below
      // sits two places later in them, at 5 instead of 3.
      EXPECT_EQ(scheme == kDH2 || scheme == kDH2U ? 7u : 5u, kas->GetParamCount());
      // The key convention of the DSTU 4145 curves is off in every class.
      uint8_t value[4] = {0xFF, 0xFF, 0xFF, 0xFF};
      uint32_t length = 4;
      ASSERT_EQ(kOk, kas->GetParam(scheme == kDH2 || scheme == kDH2U ? 5 : 3, value, &length, 0));
      // The buffer starts as all 0xFF, so a zero OR proves that all four bytes were written,
      // whatever their order.
      EXPECT_EQ(0u, value[0] | value[1] | value[2] | value[3]);
      IKASPublicKey* publicKey = nullptr;
      ASSERT_EQ(kOk, kas->NewPublicKey(&publicKey));
      Pub pub(publicKey);
      EXPECT_EQ(code, pub->GetAlgorithmCode());
    }
  }
}

// Calls each factory directly through one pointer type, so a row of the table is a full argument
// list with its expected status. The rows mark where the factories differ: for a family they do
// not serve, the FIPS one answers kFamilyNotOffered and the other two kAlgorithmNotOffered; the
// FIPS one takes 7 as a precompute flag, while the RFC 5639 one refuses 2.
TEST(NamedCurveFactoryTest, Statuses) {
  cryptolib::test::SeededRng rng;
  // An address that is only compared, never followed; it tells an out pointer left alone from one
  // set to null.
  auto* const untouched = reinterpret_cast<IKASPrivateKey*>(0x10);
  using Factory = int32_t (*)(uint32_t, IRNG*, uint32_t, uint32_t, uint32_t, IKASPrivateKey**);
  // In a code the top byte is the category, the next the family and the lowest the scheme:
  // 0x06260040 is category 6, family 0x26 = 38, scheme 0x40. Sizes are judged together with the
  // family, so 256 passes with family 20 and is refused with 19.
  const struct {
    std::string name;
    Factory factory;
    uint32_t code, size, precompute, mode;
    int32_t expected;
  } cases[] = {
      {"P-256 DH1", CreateFIPS1863KeyAgreement, 0x06140040, 256, 0, 0, kOk},
      {"B-409 MQV2U", CreateFIPS1863KeyAgreement, 0x06130048, 409, 0, 0, kOk},
      {"byte 1 ignored", CreateFIPS1863KeyAgreement, 0x0614FF40, 192, 0, 0, kOk},
      {"precompute low byte only", CreateFIPS1863KeyAgreement, 0x06140040, 224, 0x100, 0, kOk},
      {"precompute any non-zero", CreateFIPS1863KeyAgreement, 0x06130040, 163, 7, 0, kOk},
      {"FIPS prime size 283", CreateFIPS1863KeyAgreement, 0x06140040, 283, 0, 0, kKeySizeNotOffered},
      {"FIPS binary size 256", CreateFIPS1863KeyAgreement, 0x06130040, 256, 0, 0, kKeySizeNotOffered},
      {"FIPS family 21", CreateFIPS1863KeyAgreement, 0x06150040, 256, 0, 0, kFamilyNotOffered},
      {"FIPS scheme 0x49", CreateFIPS1863KeyAgreement, 0x06140049, 256, 0, 0, kAlgorithmNotOffered},
      {"FIPS scheme 0x3F", CreateFIPS1863KeyAgreement, 0x0613003F, 571, 0, 0, kAlgorithmNotOffered},
      {"FIPS thread mode 2", CreateFIPS1863KeyAgreement, 0x06140040, 384, 0, 2, kParamOutOfRange},
      {"brainpoolP256r1 DH1", CreateRFC5639KeyAgreement, 0x06260040, 256, 0, 0, kOk},
      {"brainpoolP512t1 MQV1U responder", CreateRFC5639KeyAgreement, 0x06150047, 512, 1, 0, kOk},
      {"RFC 5639 family 20", CreateRFC5639KeyAgreement, 0x06140040, 256, 0, 0, kAlgorithmNotOffered},
      {"RFC 5639 family 26", CreateRFC5639KeyAgreement, 0x061A0040, 256, 0, 0, kAlgorithmNotOffered},
      {"RFC 5639 size 521", CreateRFC5639KeyAgreement, 0x06260040, 521, 0, 0, kKeySizeNotOffered},
      {"RFC 5639 scheme 0x49", CreateRFC5639KeyAgreement, 0x06150049, 160, 0, 0, kAlgorithmNotOffered},
      {"RFC 5639 precompute 2", CreateRFC5639KeyAgreement, 0x06260040, 192, 2, 0, kParamOutOfRange},
      {"secp224k1 by 224", CreateSEC2KeyAgreement, 0x06270046, 224, 0, 0, kOk},
      {"secp224k1 by 225", CreateSEC2KeyAgreement, 0x06270040, 225, 0, 0, kOk},
      {"SEC 2 family 40", CreateSEC2KeyAgreement, 0x06280040, 256, 0, 0, kAlgorithmNotOffered},
      {"SEC 2 family 38", CreateSEC2KeyAgreement, 0x06260040, 256, 0, 0, kAlgorithmNotOffered},
      {"SEC 2 size 160", CreateSEC2KeyAgreement, 0x06270040, 160, 0, 0, kKeySizeNotOffered},
      {"SEC 2 size 384", CreateSEC2KeyAgreement, 0x06270040, 384, 0, 0, kKeySizeNotOffered},
      {"SEC 2 scheme 0x3F", CreateSEC2KeyAgreement, 0x0627003F, 256, 0, 0, kAlgorithmNotOffered},
      {"SEC 2 scheme 0x49", CreateSEC2KeyAgreement, 0x06270049, 192, 0, 0, kAlgorithmNotOffered},
      {"SEC 2 thread mode 3", CreateSEC2KeyAgreement, 0x06270040, 256, 0, 3, kParamOutOfRange},
      {"dispatcher family 40", CreateKeyAgreement, 0x06280040, 256, 0, 0, kFamilyNotOffered},
      {"dispatcher category 4", CreateKeyAgreement, 0x04140040, 256, 0, 0, kWrongCategory},
      {"dispatcher family 25", CreateKeyAgreement, 0x06190040, 256, 0, 0, kFamilyNotOffered},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IKASPrivateKey* out = untouched;
    const int32_t status = c.factory(c.code, &rng, c.size, c.precompute, c.mode, &out);
    // Takes ownership on success alone, since after a failure out may still hold the marker
    // address, which must not reach the deleter.
    Kas kas(status == kOk ? out : nullptr);
    EXPECT_EQ(c.expected, status);
    if (status == kOk) {
      ASSERT_NE(nullptr, out);
      // The whole code has to come back, including the ignored byte: the row made with 0x0614FF40
      // expects 0x0614FF40, not 0x06140040.
      EXPECT_EQ(c.code, kas->GetAlgorithmCode());
    } else if (status != kWrongCategory) {
      // A refusal clears out; for the wrong category the test makes no demand on it.
      EXPECT_EQ(nullptr, out);
    }
  }
  // Null pointers leave out as the caller set it.
  for (Factory factory : {CreateFIPS1863KeyAgreement, CreateRFC5639KeyAgreement, CreateSEC2KeyAgreement}) {
    IKASPrivateKey* out = untouched;
    // The code is of family 20, which the RFC 5639 factory refuses in the table above. Getting
    // kNullPointer from it here shows that the pointers are checked before the family.
    EXPECT_EQ(kNullPointer, factory(0x06140040, nullptr, 256, 0, 0, &out));
    EXPECT_EQ(untouched, out);
    EXPECT_EQ(kNullPointer, factory(0x06140040, &rng, 256, 0, 0, nullptr));
  }
}

}  // namespace
}  // namespace cryptolib::eckas::curves_test
