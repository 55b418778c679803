// Options, key import and export, and key material of the key-agreement
// objects: the tables of switches, flags, lengths and statuses, with the base
// point and the public forms checked against OpenSSL.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "tests/cryptolib/eckas/eckas_test_util.h"

namespace cryptolib::eckas::test {
namespace {

constexpr uint8_t kAllSchemes[] = {kDH1, kDH2, kDH2U, kEGUI, kEGUR, kMQV1, kMQV1UI, kMQV1UR, kMQV2U};
bool TwoValues(uint8_t s) { return s == kDH2 || s == kDH2U; }

uint32_t Switch(const IKASPrivateKey& kas, uint32_t option) {
  uint32_t v = 0xAAAAAAAA, length = 4;
  EXPECT_EQ(kOk, kas.GetParam(option, reinterpret_cast<uint8_t*>(&v), &length, 0));
  return v;
}

int32_t SetSwitch(IKASPrivateKey& kas, uint32_t option, uint32_t value, uint32_t length = 4) {
  uint8_t bytes[8] = {};
  std::memcpy(bytes, &value, 4);
  return kas.SetParam(option, bytes, length, 0);
}

TEST(EckasOptionsTest, SwitchesDefaultsAndAliases) {
  cryptolib::test::SeededRng rng;
  for (uint8_t s : kAllSchemes) {
    SCOPED_TRACE("scheme " + std::to_string(s));
    Kas kas = MakeKas(163, s, rng);
    const uint32_t count = kas->GetParamCount();
    const uint32_t base = TwoValues(s) ? 3 : 1;
    const uint32_t dstu = TwoValues(s) ? 5 : 3;
    for (uint32_t option = 0; option < count; ++option) {
      if (option == base) continue;
      const uint32_t expected = (s == kDH1 && option >= 3) ? 1 : 0;
      EXPECT_EQ(expected, Switch(*kas, option)) << "option " << option;
    }
    // Out of range, for setting and reading alike.
    uint32_t v = 0, length = 4;
    EXPECT_EQ(kParamOutOfRange, SetSwitch(*kas, count, 1));
    EXPECT_EQ(kParamOutOfRange, kas->GetParam(count, reinterpret_cast<uint8_t*>(&v), &length, 0));
    // The two numbers of the DSTU 4145 switch are one field.
    ASSERT_EQ(kOk, SetSwitch(*kas, dstu + 1, 0));
    EXPECT_EQ(0u, Switch(*kas, dstu));
    ASSERT_EQ(kOk, SetSwitch(*kas, dstu + 1, 7));
    EXPECT_EQ(1u, Switch(*kas, dstu));
    // Lengths and null values.
    EXPECT_EQ(kBadValue, SetSwitch(*kas, 0, 1, 2));
    EXPECT_EQ(kBadValue, SetSwitch(*kas, 0, 1, 8));
    EXPECT_EQ(kNullPointer, kas->SetParam(0, nullptr, 2, 0));
    length = 3;
    EXPECT_EQ(kBadLength, kas->GetParam(0, reinterpret_cast<uint8_t*>(&v), &length, 0));
    EXPECT_EQ(3u, length);
    uint8_t big[100];
    length = sizeof big;
    EXPECT_EQ(kOk, kas->GetParam(0, big, &length, 0));
    EXPECT_EQ(4u, length);
  }
}

TEST(EckasOptionsTest, BasePointFlagsAndLengths) {
  cryptolib::test::SeededRng rng;
  const BinaryCurveOracle o(163, 0, 7, 7);
  const uint32_t L = 21;
  const struct {
    uint8_t scheme;
    int32_t setFlag2, getFlag2, getFlag3;
  } cases[] = {
      {kDH1, kUnsupportedForm, kUnsupportedForm, kBadEncoding},
      {kDH2, kUnsupportedForm, kBadEncoding, kBadEncoding},
      {kDH2U, kBadEncoding, kBadEncoding, kBadEncoding},
      {kEGUI, kUnsupportedForm, kBadEncoding, kBadEncoding},
      {kEGUR, kUnsupportedForm, kBadEncoding, kBadEncoding},
      {kMQV1, kBadEncoding, kUnsupportedForm, kUnsupportedForm},
      {kMQV1UI, kBadEncoding, kBadEncoding, kBadEncoding},
      {kMQV1UR, kBadEncoding, kBadEncoding, kBadEncoding},
      {kMQV2U, kBadEncoding, kUnsupportedForm, kUnsupportedForm},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("scheme " + std::to_string(c.scheme));
    Kas kas = MakeKas(163, c.scheme, rng);
    const uint32_t base = TwoValues(c.scheme) ? 3 : 1;
    uint8_t out[200];
    uint32_t length = sizeof out;
    EXPECT_EQ(c.setFlag2, kas->SetParam(base, out, 42, 2));
    EXPECT_EQ(c.getFlag2, kas->GetParam(base, out, &length, 2));
    EXPECT_EQ(c.getFlag3, kas->GetParam(base, out, &length, 3));
    length = 2 * L;
    EXPECT_EQ(kBadLength, kas->GetParam(base, out, &length, 1));
    EXPECT_EQ(2 * L + 1, length);
    length = sizeof out;
    ASSERT_EQ(kOk, kas->GetParam(base, out, &length, 0));
    ASSERT_EQ(2 * L, length);
    EXPECT_EQ(o.generator, PointOfBytes(Bytes(out, out + length), 7));
  }
}

// The base point belongs to the parameters of one factory call: set through
// one object it is seen by its clone, not by another call's objects; it must
// be a point of order n, and the group is rebuilt over it.
TEST(EckasOptionsTest, BasePointIsSharedValidatedAndUsed) {
  cryptolib::test::SeededRng rng;
  const BinaryCurveOracle o(163, 0, 7, 7);
  constexpr size_t L = 21;
  Kas kas = MakeKas(163, kDH2, rng), other = MakeKas(163, kDH2, rng);
  IKASPrivateKey* cloneOut = nullptr;
  ASSERT_EQ(kOk, kas->Clone(&cloneOut));
  Kas clone(cloneOut);
  auto encode = [](const CurvePoint& p) {
    Bytes xy = WordsLe(p.x, L);
    const Bytes y = WordsLe(p.y, L);
    xy.insert(xy.end(), y.begin(), y.end());
    return xy;
  };
  auto basePoint = [](const IKASPrivateKey& k) {
    Bytes out(42);
    uint32_t length = 42;
    EXPECT_EQ(kOk, k.GetParam(3, out.data(), &length, 0));
    return PointOfBytes(out, 7);
  };
  // Refused points leave the base point as it was.
  CurvePoint offCurve = o.generator;
  offCurve.y[0] ^= 1;
  Bytes bytes = encode(offCurve);
  EXPECT_EQ(kPointRejected, kas->SetParam(3, bytes.data(), 42, 0));
  Bn two(BN_new());
  BN_set_word(two.get(), 2);
  const CurvePoint g2 = MulG(o, two.get());
  const CurvePoint infinity = o.Add(g2, o.Negate(g2));
  bytes = encode(infinity);
  EXPECT_EQ(kPointRejected, kas->SetParam(3, bytes.data(), 42, 0));
  EXPECT_EQ(o.generator, basePoint(*clone));
  // 2G with the form byte.
  bytes = encode(g2);
  bytes.insert(bytes.begin(), 4);
  ASSERT_EQ(kOk, kas->SetParam(3, bytes.data(), 43, 1));
  EXPECT_EQ(g2, basePoint(*clone));
  EXPECT_EQ(o.generator, basePoint(*other));
  // The own public key now follows the new base point.
  const uint8_t key[] = {5};
  ASSERT_EQ(kOk, clone->SetPrivateKey(key, 1, 1));
  Bn ten(BN_new());
  BN_set_word(ten.get(), 10);
  Pub own = OwnPublic(*clone);
  EXPECT_EQ(MulG(o, ten.get()), PointOfBytes(PointBytes(*own), 7));
}

TEST(EckasOptionsTest, GenerateParamDrawsABasePointOfOrderN) {
  cryptolib::test::SeededRng rng;
  const BinaryCurveOracle o(173, 0, 7, 7);
  Kas dh1 = MakeKas(173, kDH1, rng), egu = MakeKas(173, kEGUR, rng);
  EXPECT_EQ(kParamOutOfRange, dh1->GenerateParam(2));
  EXPECT_EQ(kBadValue, egu->GenerateParam(2));
  EXPECT_EQ(kParamOutOfRange, egu->GenerateParam(5));
  ASSERT_EQ(kOk, dh1->GenerateParam(1));
  Bytes out(44);
  uint32_t length = 44;
  ASSERT_EQ(kOk, dh1->GetParam(1, out.data(), &length, 0));
  const CurvePoint g = PointOfBytes(out, 7);
  EXPECT_NE(o.generator, g);
  EXPECT_TRUE(o.OnCurve(g));
  EXPECT_FALSE(g.IsInfinity());
  EXPECT_TRUE(o.Mul(o.orderWords, g).IsInfinity());
  // A failing generator fails the operation.
  cryptolib::test::FailingRng failing;
  IKASPrivateKey* created = nullptr;
  ASSERT_EQ(kOk, CreateKeyAgreement(DstuCode(kDH1), &failing, 173, 0, 0, &created));
  Kas broken(created);
  EXPECT_EQ(kNotReady, broken->GenerateParam(1));
  EXPECT_EQ(kNotReady, broken->GeneratePrivateKey());
  uint8_t key[32];
  length = sizeof key;
  EXPECT_EQ(kMissingKey, broken->GetPrivateKey(key, &length));
}

// Key import limits, the range checks of each class and the two exports.
TEST(EckasOptionsTest, PrivateKeyChecksAndExports) {
  cryptolib::test::SeededRng rng;
  for (uint32_t m : {163u, 257u, 431u}) {
    SCOPED_TRACE("m = " + std::to_string(m));
    const BinaryCurveOracle o = OracleOf(m);
    const uint32_t L = ElementBytes(m), longest = 8 * ((m + 31) / 32);
    const Bytes n = LeBytes(o.order.get(), L);
    Bn nMinus1(BN_dup(o.order.get()));
    BN_sub_word(nMinus1.get(), 1);
    const Bytes below = LeBytes(nMinus1.get(), L);
    for (uint8_t s : kAllSchemes) {
      SCOPED_TRACE("scheme " + std::to_string(s));
      Kas kas = MakeKas(m, s, rng);
      const uint32_t dstu = TwoValues(s) ? 5 : 3;
      uint8_t out[200];
      uint32_t length = 0;
      EXPECT_EQ(kNullPointer, kas->GetPrivateKey(nullptr, &length));
      EXPECT_EQ(L, length);
      length = sizeof out;
      EXPECT_EQ(kMissingKey, kas->GetPrivateKey(out, &length));
      const Bytes longInput(longest + 1, 1);
      EXPECT_EQ(kBadLength, kas->SetPrivateKey(longInput.data(), longest + 1, 0));
      EXPECT_EQ(kOk, kas->SetPrivateKey(longInput.data(), longest, 0));
      EXPECT_EQ(kNullPointer, kas->SetPrivateKey(nullptr, 1, 1));
      // Against n, with the DSTU 4145 switch off: n refused, n - 1 taken,
      // 0 refused; a refused key leaves no key.
      ASSERT_EQ(kOk, SetSwitch(*kas, dstu, 0));
      const uint8_t flag = s == kMQV1UR ? 2 : 1;
      EXPECT_EQ(kPrivateKeyOutOfRange, kas->SetPrivateKey(n.data(), L, flag));
      length = sizeof out;
      EXPECT_EQ(kMissingKey, kas->GetPrivateKey(out, &length));
      EXPECT_EQ(kOk, kas->SetPrivateKey(below.data(), L, flag));
      const uint8_t zero = 0;
      EXPECT_EQ(kPrivateKeyOutOfRange, kas->SetPrivateKey(&zero, 1, flag));
      // Flag 2 requests the check only in the MQV1U responder.
      EXPECT_EQ(s == kMQV1UR ? kPrivateKeyOutOfRange : kOk, kas->SetPrivateKey(n.data(), L, 2));
      // With the switch on, three classes check the bit length: n - 1 has
      // as many bits as n.
      ASSERT_EQ(kOk, SetSwitch(*kas, dstu, 1));
      const bool byBits = s == kDH1 || s == kMQV1 || s == kMQV1UI;
      EXPECT_EQ(byBits ? kPrivateKeyOutOfRange : kOk, kas->SetPrivateKey(below.data(), L, flag));
      // The export: significant bytes (DH1, DH2) or L bytes.
      const uint8_t one = 1;
      ASSERT_EQ(kOk, kas->SetPrivateKey(&one, 1, 0));
      length = sizeof out;
      ASSERT_EQ(kOk, kas->GetPrivateKey(out, &length));
      const bool significant = s == kDH1 || s == kDH2;
      EXPECT_EQ(significant ? 1u : L, length);
      EXPECT_EQ(1, out[0]);
      length = L - 1;
      EXPECT_EQ(kBadLength, kas->GetPrivateKey(out, &length));
      EXPECT_EQ(L, length);
    }
  }
}

TEST(EckasOptionsTest, GeneratedKeysFollowTheDstuSwitch) {
  cryptolib::test::SeededRng rng;
  // n of m = 431 lies just below 2^430: random keys below n reach its top bit.
  const BinaryCurveOracle o(431, 0, 15, 15);
  const int nBits = BN_num_bits(o.order.get());
  for (uint8_t s : {kDH1, kMQV1, kEGUR}) {
    SCOPED_TRACE("scheme " + std::to_string(s));
    Kas kas = MakeKas(431, s, rng);
    ASSERT_EQ(kOk, SetSwitch(*kas, 3, 1));
    int widest = 0;
    for (int i = 0; i < 40; ++i) {
      ASSERT_EQ(kOk, kas->GeneratePrivateKey());
      uint8_t out[60];
      uint32_t length = sizeof out;
      ASSERT_EQ(kOk, kas->GetPrivateKey(out, &length));
      Bn d(BN_lebin2bn(out, static_cast<int>(length), nullptr));
      EXPECT_FALSE(BN_is_zero(d.get()));
      EXPECT_LT(BN_cmp(d.get(), o.order.get()), 0);
      widest = std::max(widest, BN_num_bits(d.get()));
    }
    // The EGU responder does not shorten: some of 40 keys reach bitlen(n).
    EXPECT_EQ(s == kEGUR ? nBits : nBits - 1, widest);
  }
}

TEST(EckasOptionsTest, PublicKeyForms) {
  cryptolib::test::SeededRng rng;
  for (uint32_t m : {163u, 257u, 431u}) {
    SCOPED_TRACE("m = " + std::to_string(m));
    const uint32_t L = ElementBytes(m);
    Kas kas = MakeKas(m, kMQV1, rng);
    IKASPublicKey* empty = nullptr;
    ASSERT_EQ(kOk, kas->NewPublicKey(&empty));
    Pub unset(empty);
    uint8_t out[200];
    uint32_t length = sizeof out;
    EXPECT_EQ(kUnsupportedForm, unset->GetPublicKey(out, &length, 4));
    EXPECT_EQ(kMissingKey, unset->GetPublicKey(out, &length, 0));
    ASSERT_EQ(kOk, kas->GeneratePrivateKey());
    Pub own = OwnPublic(*kas);
    const Bytes xy = PointBytes(*own);
    const struct {
      uint32_t form, need;
      int32_t nullStatus;
    } forms[] = {{0, 2 * L, kBadLength}, {1, 2 * L + 1, kBadLength}, {2, L, kNullPointer}, {3, L + 1, kNullPointer}};
    for (const auto& f : forms) {
      SCOPED_TRACE("form " + std::to_string(f.form));
      length = 4096;
      EXPECT_EQ(f.nullStatus, own->GetPublicKey(nullptr, &length, f.form));
      EXPECT_EQ(f.need, length);
      length = f.need - 1;
      EXPECT_EQ(kBadLength, own->GetPublicKey(out, &length, f.form));
      EXPECT_EQ(f.need, length);
      length = sizeof out;
      ASSERT_EQ(kOk, own->GetPublicKey(out, &length, f.form));
      ASSERT_EQ(f.need, length);
      // Every form reads back as the same point (forms 0 and 2 without a
      // form byte, 1 and 3 with it).
      IKASPublicKey* readOut = nullptr;
      ASSERT_EQ(kOk, kas->NewPublicKey(&readOut));
      Pub read(readOut);
      ASSERT_EQ(kOk, read->SetPublicKey(out, length, 1, f.form % 2));
      EXPECT_EQ(xy, PointBytes(*read));
    }
    IKASPublicKey* cloneOut = nullptr;
    ASSERT_EQ(kOk, own->Clone(&cloneOut));
    Pub clone(cloneOut);
    EXPECT_EQ(xy, PointBytes(*clone));
  }
}

}  // namespace
}  // namespace cryptolib::eckas::test
