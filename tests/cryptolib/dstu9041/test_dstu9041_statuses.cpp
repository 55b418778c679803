// The statuses of the DSTU 9041 keys and of the factory's DSTU 9041 branch,
// one table per operation, and the point encodings.
#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <cstring>
#include <string>
#include <vector>

#include "cryptolib/dstu9041/ed_points.h"
#include "cryptolib/front/asym_factory.h"
#include "tests/cryptolib/dstu9041/bn_hex.h"
#include "tests/cryptolib/dstu9041/ed_set.h"
#include "tests/cryptolib/dstu9041/key_ptrs.h"
#include "tests/support/test_rng.h"

namespace cryptolib::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Drives the factory, the private and public keys and the point classes through calls whose exact
// status codes are pinned. The fixture makes a fresh 256-bit key per test and pairs it with
// parameter set 0, whose independent arithmetic supplies valid and hostile points. Key tests go
// from the unset state through refused inputs to a success, so a refusal can be told from a
// missing key. Lengths are in-out arguments and are set again before calls that depend on them.
TEST(Dstu9041Statuses, FactoryAnswersByCode) {
  SeededRng rng;
  struct Case {
    uint32_t code, bits, precompute, backEnd;
    int32_t status;
    int32_t keyBits;  // of the key made, when status is 0
  };
  // The status depends on the combination, not on one column: back end 4 passes with precompute 1,
  // while back ends 2 and 3 are refused with precompute 0. Code 0x05000932 gives -9 at 300 bits,
  // but 0x05000937 gives -13 at 256.
  const Case cases[] = {
      {0x05000932, 256, 0, 0, 0, 256},   {0x05000B32, 256, 0, 0, -13, 0}, {0x05000936, 384, 0, 0, 0, 384},
      {0x05000B36, 768, 0, 0, 0, 768},   {0x05000B34, 512, 1, 4, 0, 512}, {0x05000935, 256, 1, 1, 0, 256},
      {0x05000932, 300, 0, 0, -9, 0},    {0x05000937, 256, 0, 0, -13, 0}, {0x05000932, 256, 2, 0, -4, 0},
      {0x05000932, 256, 0, 2, -4, 0},    {0x05000932, 256, 0, 3, -4, 0},  {0x04000932, 256, 0, 0, -1, 0},
      {0x05000933, 512, 0, 0, -13, 0},   {0x05000029, 1024, 0, 0, 0, 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " " + std::to_string(c.bits));
    IEPrivateKey* key = nullptr;
    EXPECT_EQ(CreateAsymmetricEncryption(c.code, &rng, c.bits, c.precompute, c.backEnd, &key), c.status);
    // Takes ownership before the checks, so the key is released even when a later expectation
    // fails; after a refused call it holds null.
    const PrivateKey owned(key);
    EXPECT_EQ(key != nullptr, c.status == 0);
    if (c.status == 0) {
      EXPECT_EQ(key->GetKeyBits(), c.keyBits);
      EXPECT_EQ(key->GetFlags(), c.code);
    }
  }
  IEPrivateKey* key = nullptr;
  // The generator and the output pointer are both required, and either one being null gives -14.
  EXPECT_EQ(CreateAsymmetricEncryption(0x05000932, nullptr, 256, 0, 0, &key), -14);
  EXPECT_EQ(CreateAsymmetricEncryption(0x05000932, &rng, 256, 0, 0, nullptr), -14);
}

// The code 0x05000932 at 256 bits and set 0 must describe the same curve, since points computed by
// set_ are fed to key_. The key starts without a private value, and tests that need one generate
// or set it.
class Dstu9041KeyStatuses : public ::testing::Test {
 protected:
  void SetUp() override {
    IEPrivateKey* key = nullptr;
    ASSERT_EQ(CreateAsymmetricEncryption(0x05000932, &rng_, 256, 0, 0, &key), 0);
    key_.reset(key);
    set_ = MakeEdSet(0);
  }
  // The 65-byte prefixed encoding of a point.
  static Bytes Encode(const EdPoint& p) {
    // Byte 0 is the prefix 4, bytes 1 to 32 are x and bytes 33 to 64 are y, both little-endian. No
    // range check is made, so a coordinate equal to p, which still fits 32 bytes, can be encoded
    // for the refusal cases.
    Bytes out(65);
    out[0] = 4;
    const Bn x = HexToBn(p.x), y = HexToBn(p.y);
    BN_bn2lebinpad(x.get(), out.data() + 1, 32);
    BN_bn2lebinpad(y.get(), out.data() + 33, 32);
    return out;
  }
  // Declared before key_ so that it is destroyed after it: GenerateKeyPair takes no generator, so
  // the key has to reach this one later.
  SeededRng rng_;
  PrivateKey key_;
  std::unique_ptr<IEdSet> set_;
};

TEST_F(Dstu9041KeyStatuses, PrivateKeyOperations) {
  uint8_t buffer[64];
  uint32_t length = 64;
  // Buffer sizes are sufficient here, so -11 can only come from the absent private key.
  EXPECT_EQ(key_->GetPrivateKey(buffer, &length, 0), -11);
  IEPublicKey* pub = nullptr;
  EXPECT_EQ(key_->GetPublicKey(&pub), -11);
  EXPECT_EQ(pub, nullptr);
  Bytes ciphertext(96, 1), out(32);
  length = 32;
  EXPECT_EQ(key_->Decrypt(ciphertext.data(), 96, out.data(), &length), -11);
  const Bytes zero(32, 0), one{1};
  const Bn n = HexToBn(set_->N());
  // n is about p / 4, close to 2^254, so 2n still fits in 32 bytes and tests a nonzero multiple of
  // n.
  Bytes nBytes(32), twoN(32);
  BN_bn2lebinpad(n.get(), nBytes.data(), 32);
  Bn doubled(BN_new());
  BN_lshift1(doubled.get(), n.get());
  BN_bn2lebinpad(doubled.get(), twoN.data(), 32);
  struct Case {
    const char* what;
    const uint8_t* data;
    uint32_t length, check;
    int32_t status;
  };
  // Multiples of n give -26 even with check 0, so that refusal does not hang on the flag. The
  // accepted row comes last and leaves the private value 1 in the key, which the calls after the
  // loop need to get past -11.
  const Case cases[] = {
      {"null", nullptr, 1, 1, -14},        {"empty", one.data(), 0, 0, -6},     {"longer than L", zero.data(), 33, 0, -6},
      {"zero", zero.data(), 32, 0, -26},   {"n", nBytes.data(), 32, 0, -26},    {"2n", twoN.data(), 32, 0, -26},
      {"n checked", nBytes.data(), 32, 1, -26}, {"one", one.data(), 1, 1, 0},
  };
  const Bytes longer(33, 1);
  for (const Case& c : cases) {
    // The table row points at a 32-byte buffer but claims 33 bytes; this swaps in a buffer that
    // really has 33.
    const uint8_t* data = std::strcmp(c.what, "longer than L") == 0 ? longer.data() : c.data;
    EXPECT_EQ(key_->SetPrivateKey(data, c.length, c.check, 0), c.status) << c.what;
  }
  // One byte short: the call fails but writes the needed size, 32, back into length.
  length = 31;
  EXPECT_EQ(key_->GetPrivateKey(buffer, &length, 0), -6);
  EXPECT_EQ(length, 32u);
  EXPECT_EQ(key_->GetPrivateKey(nullptr, &length, 0), -14);
  EXPECT_EQ(key_->GetKeyBits(), 256);
  EXPECT_EQ(key_->GetParamCount(), 1u);
  length = 64;
  EXPECT_EQ(key_->GetParam(1, buffer, &length, 0), -5);
  // An unknown format is -7 when reading, whereas SetParam below answers the same format with -24.
  EXPECT_EQ(key_->GetParam(0, buffer, &length, 2), -7);
  EXPECT_EQ(key_->SetParam(1, buffer, 64, 0), -5);
  EXPECT_EQ(key_->SetParam(0, nullptr, 64, 0), -14);
  EXPECT_EQ(key_->SetParam(0, buffer, 64, 2), -24);
  EXPECT_EQ(key_->GenerateParam(1), -5);
}

TEST_F(Dstu9041KeyStatuses, DecryptRefusesBadCiphertexts) {
  ASSERT_EQ(key_->GenerateKeyPair(), 0);
  IEPublicKey* raw = nullptr;
  ASSERT_EQ(key_->GetPublicKey(&raw), 0);
  const PublicKey pub(raw);
  Bytes message(32, 7), ciphertext(96);
  uint32_t length = 96;
  ASSERT_EQ(pub->Encrypt(message.data(), 32, ciphertext.data(), &length), 0);
  const Bn p = HexToBn(set_->P());
  // Replaces the first 32 bytes, the x coordinate, in big-endian order, unlike the little-endian
  // point encodings. The rest of the valid ciphertext stays, so x alone causes the refusal.
  auto withX = [&](const BIGNUM* x) {
    Bytes c = ciphertext;
    BN_bn2binpad(x, c.data(), 32);
    return c;
  };
  Bn pm1(BN_dup(p.get()));
  BN_sub_word(pm1.get(), 1);
  // x of G + (-1, 0): a point of order 2n.
  const EdPoint mixed = set_->AddAffine(set_->G(), {vytest::BnHexUnpadded(pm1.get()), "0"});
  // An x with no point: the first value whose decompression fails.
  unsigned long noPoint = 2;
  // The search starts at 2 because x = 0 and x = 1 have rows of their own, and stops at the first
  // nonzero status.
  EdPoint scratch;
  while (set_->Decompress(vytest::BnHexUnpadded(BnFromWord(noPoint).get()), 2, scratch) == 0) ++noPoint;
  const std::vector<std::pair<const char*, Bytes>> bad = {
      {"x = 0", withX(BnFromWord(0).get())},         {"x = 1", withX(BnFromWord(1).get())},
      {"x = p - 1", withX(pm1.get())},               {"x = p", withX(p.get())},
      {"x all ones", Bytes(32, 0xFF)},               {"x without a point", withX(BnFromWord(noPoint).get())},
      {"x of order 2n", withX(HexToBn(mixed.x).get())},
  };
  for (const auto& [what, c] : bad) {
    Bytes whole = c;
    // The all-ones row holds only x, so the remaining 64 bytes are taken from the valid
    // ciphertext; otherwise it would fail on length with -6 instead of -20.
    if (whole.size() < 96) whole.insert(whole.end(), ciphertext.begin() + 32, ciphertext.end());
    Bytes out(32, 0xAA);
    length = 32;
    // Every bad x gives the same -20, and the 0xAA filling shows that nothing was written to the
    // output.
    EXPECT_EQ(key_->Decrypt(whole.data(), 96, out.data(), &length), -20) << what;
    EXPECT_EQ(out, Bytes(32, 0xAA)) << what;
  }
  Bytes out(32);
  // The ciphertext length must be exactly 96, so one byte more is refused just as one byte less
  // is.
  for (uint32_t wrong : {95u, 97u, 64u}) {
    Bytes c = ciphertext;
    c.resize(wrong);
    length = 32;
    EXPECT_EQ(key_->Decrypt(c.data(), wrong, out.data(), &length), -6) << wrong;
  }
  length = 31;
  EXPECT_EQ(key_->Decrypt(ciphertext.data(), 96, out.data(), &length), -6);
  length = 32;
  EXPECT_EQ(key_->Decrypt(nullptr, 96, out.data(), &length), -14);
  EXPECT_EQ(length, 32u);
  // The unchanged ciphertext still decrypts, which shows that the refused calls left the key
  // usable.
  EXPECT_EQ(key_->Decrypt(ciphertext.data(), 96, out.data(), &length), 0);
  EXPECT_EQ(out, message);
}

TEST_F(Dstu9041KeyStatuses, EncryptorOperations) {
  IEPublicKey* raw = nullptr;
  ASSERT_EQ(key_->CreatePublicKey(&raw), 0);
  const PublicKey pub(raw);
  Bytes message(32, 3), out(96);
  uint32_t length = 96;
  EXPECT_EQ(pub->Encrypt(message.data(), 32, out.data(), &length), -11);
  EXPECT_EQ(pub->GetPublicKey(out.data(), &length, 0), -11);
  // The public key counts both coordinates, 2 * 256, while the private key reports 256.
  EXPECT_EQ(pub->GetKeyBits(), 512);
  const EdPoint g = set_->G();
  const Bn p = HexToBn(set_->P());
  Bn pm1(BN_dup(p.get()));
  BN_sub_word(pm1.get(), 1);
  // Joins the x of G to the y of -2G. Both values are reduced, so the refusal comes from the curve
  // equation and not from the range.
  const EdPoint offCurve{g.x, set_->NegateAffine(set_->DoubleAffine(g)).y};
  const EdPoint mixed = set_->AddAffine(g, {vytest::BnHexUnpadded(pm1.get()), "0"});
  struct Case {
    const char* what;
    EdPoint point;
    int32_t status;
  };
  // Status -23 means the pair is no valid curve point, including a coordinate equal to p, which
  // would reduce to 0. Status -22 means it is on the curve but lacks order n. The good point is
  // last, so each earlier row also shows that a refused point stores no key.
  const Case cases[] = {
      {"off the curve", offCurve, -23},
      {"order 2n", mixed, -22},
      {"neutral", {"1", "0"}, -22},
      {"order 2", {vytest::BnHexUnpadded(pm1.get()), "0"}, -22},
      {"x = p", {set_->P(), g.y}, -23},
      {"y = p", {g.x, set_->P()}, -23},
      {"the base point", g, 0},
  };
  for (const Case& c : cases) {
    const Bytes encoded = Encode(c.point);
    EXPECT_EQ(pub->SetPublicKey(encoded.data(), 65, 0, 1), c.status) << c.what;
    length = 96;
    EXPECT_EQ(pub->GetPublicKey(out.data(), &length, 1), c.status == 0 ? 0 : -11) << c.what;
  }
  EXPECT_EQ(pub->SetPublicKey(nullptr, 65, 0, 1), -14);
  const Bytes base = Encode(g);
  ASSERT_EQ(pub->SetPublicKey(base.data(), 65, 0, 1), 0);
  // Formats: 0 and 1 the coordinates, 2 and 3 compressed; every form loads back.
  for (uint32_t format = 0; format <= 3; ++format) {
    Bytes encoded(65);
    length = 65;
    ASSERT_EQ(pub->GetPublicKey(encoded.data(), &length, format), 0) << format;
    // Two 32-byte coordinates make 64, a prefix makes 65, and both compressed formats take 33.
    EXPECT_EQ(length, format == 0 ? 64u : format == 1 ? 65u : 33u);
    encoded.resize(length);
    IEPublicKey* copyRaw = nullptr;
    ASSERT_EQ(key_->CreatePublicKey(&copyRaw), 0);
    const PublicKey copy(copyRaw);
    // Formats 2 and 3 are both 33 bytes long, so length cannot tell them apart; the last argument
    // says whether the first byte is a prefix.
    ASSERT_EQ(copy->SetPublicKey(encoded.data(), length, 1, format == 0 || format == 2 ? 0 : 1), 0) << format;
    Bytes again(65);
    uint32_t againLength = 65;
    ASSERT_EQ(copy->GetPublicKey(again.data(), &againLength, 1), 0);
    Bytes original(65);
    uint32_t originalLength = 65;
    ASSERT_EQ(pub->GetPublicKey(original.data(), &originalLength, 1), 0);
    // Compared in format 1, so the compressed forms pass only if y was recovered with the right
    // sign.
    EXPECT_EQ(again, original) << format;
  }
  length = 10;
  EXPECT_EQ(pub->GetPublicKey(out.data(), &length, 2), -6);
  EXPECT_EQ(length, 33u);
  EXPECT_EQ(pub->GetPublicKey(out.data(), &length, 4), -7);
  // Encrypt's lengths.
  struct EncryptCase {
    const uint8_t* message;
    uint32_t messageLength;
    bool output;
    uint32_t capacity;
    int32_t status;
    uint32_t lengthAfter;
  };
  // The message must be exactly 32 bytes. With capacity 95 the call fails and raises length to 96,
  // the size it needs.
  const EncryptCase encryptCases[] = {
      {nullptr, 32, true, 96, -14, 96}, {message.data(), 31, true, 96, -6, 96}, {message.data(), 33, true, 96, -6, 96},
      {message.data(), 32, false, 96, -14, 96}, {message.data(), 32, true, 95, -6, 96},
      {message.data(), 32, true, 96, 0, 96},
  };
  for (const EncryptCase& c : encryptCases) {
    Bytes buffer(100);
    length = c.capacity;
    EXPECT_EQ(pub->Encrypt(c.message, c.messageLength, c.output ? buffer.data() : nullptr, &length), c.status);
    EXPECT_EQ(length, c.lengthAfter);
  }
  IEPublicKey* clone = nullptr;
  ASSERT_EQ(pub->Clone(&clone), 0);
  const PublicKey cloned(clone);
  length = 96;
  EXPECT_EQ(cloned->Encrypt(message.data(), 32, out.data(), &length), 0);
}

TEST_F(Dstu9041KeyStatuses, BasePointParameter) {
  Bytes encoded(65);
  uint32_t length = 65;
  ASSERT_EQ(key_->GetParam(0, encoded.data(), &length, 1), 0);
  EXPECT_EQ(encoded, Encode(set_->G()));
  // Since n is an odd prime, 2G also has order n and is a valid replacement base point.
  const EdPoint twoG = set_->DoubleAffine(set_->G());
  const Bn p = HexToBn(set_->P());
  Bn pm1(BN_dup(p.get()));
  BN_sub_word(pm1.get(), 1);
  const Bytes bad = Encode(set_->AddAffine(set_->G(), {vytest::BnHexUnpadded(pm1.get()), "0"}));
  // A refused base point must leave the old one in place, which the next read confirms.
  EXPECT_EQ(key_->SetParam(0, bad.data(), 65, 1), -22);
  length = 65;
  ASSERT_EQ(key_->GetParam(0, encoded.data(), &length, 1), 0);
  EXPECT_EQ(encoded, Encode(set_->G()));
  const Bytes good = Encode(twoG);
  EXPECT_EQ(key_->SetParam(0, good.data(), 65, 1), 0);
  length = 65;
  ASSERT_EQ(key_->GetParam(0, encoded.data(), &length, 1), 0);
  EXPECT_EQ(encoded, good);
  EXPECT_EQ(key_->GenerateParam(0), 0);
  FailingRng failing;
  IEPrivateKey* other = nullptr;
  // Creation succeeds even with a failing generator; the failure appears as -16 once a key or base
  // point is generated.
  ASSERT_EQ(CreateAsymmetricEncryption(0x05000932, &failing, 256, 0, 0, &other), 0);
  const PrivateKey failingKey(other);
  EXPECT_EQ(failingKey->GenerateKeyPair(), -16);
  EXPECT_EQ(failingKey->GenerateParam(0), -16);
}

TEST(Dstu9041Points, EncodingsAndNeutralTests) {
  using Affine = TDSTU9041AffineEdCFpPoint<256, TBigNum<256>>;
  using Projective = TDSTU9041PrjEdCFpPoint<256, TBigNum<256>>;
  Affine p;
  EXPECT_TRUE(p.SetInfinity().IsInfinity());
  p.Clear();
  EXPECT_FALSE(p.IsInfinity());
  uint32_t length = 0;
  // A null buffer with length 0 works as a size query: the status is -6 and length becomes 64.
  EXPECT_EQ(p.GetEncoded(nullptr, &length, 0), -6);
  EXPECT_EQ(length, 64u);
  Bytes buffer(64);
  length = 64;
  EXPECT_EQ(p.GetEncoded(buffer.data(), &length, 1), -6);
  EXPECT_EQ(length, 65u);
  struct Case {
    const char* what;
    Bytes input;
    uint8_t prefix;
    int32_t status;
    uint32_t form;
  };
  Bytes compressed(33, 5);
  compressed[0] = 3;
  Bytes tooLong(34, 5);
  tooLong[0] = 2;
  Bytes otherFirst(64, 6);
  otherFirst[0] = 5;
  // With prefix 1, a first byte of 3 selects compression, and 2 with 34 bytes is refused. A first
  // byte of 5 selects nothing, so its 64 bytes are read as plain coordinates. Refused inputs leave
  // the form at 4.
  const Case cases[] = {
      {"64 bytes", Bytes(64, 1), 0, 0, 4},     {"65 bytes", Bytes(65, 1), 0, 0, 4}, {"66 bytes", Bytes(66, 1), 0, -6, 4},
      {"32 bytes", Bytes(32, 1), 0, 0, 0},     {"33 bytes: 2x + parity", Bytes(33, 1), 0, 0, 0},
      {"40 bytes", Bytes(40, 1), 0, -6, 4}, {"form 3", compressed, 1, 0, 3},
      {"form 2, 33 bytes of x", tooLong, 1, -6, 4}, {"first byte 5", otherFirst, 1, 0, 4}, {"empty, prefixed", {}, 1, -6, 4},
  };
  for (const Case& c : cases) {
    Affine q;
    EXPECT_EQ(q.SetEncoded(c.input.data(), static_cast<uint32_t>(c.input.size()), c.prefix), c.status) << c.what;
    EXPECT_EQ(q.GetForm(), c.form) << c.what;
  }
  const uint8_t x1 = 1;
  Affine q;
  EXPECT_EQ(q.SetCoordinates(nullptr, 1, &x1, 1), -14);
  EXPECT_TRUE(q.IsInfinity());
  // A null y of length 0 is accepted as zero, giving (1, 0), the neutral point.
  EXPECT_EQ(q.SetCoordinates(&x1, 1, nullptr, 0), 0);
  EXPECT_TRUE(q.IsInfinity());
  EXPECT_EQ(q.GetForm(), 0u);
  // Equal ignores the form; a point of another size is not equal.
  Affine r = q;
  r.SetUncompressed();
  EXPECT_TRUE(q.IsEqual(r));
  TDSTU9041AffineEdCFpPoint<384, TBigNum<384>> other;
  EXPECT_FALSE(q.IsEqual(other));
  // Projective neutral points in any scaling.
  Projective n;
  EXPECT_TRUE(n.IsInfinity());
  // (7 : 0 : 7) has x = 7 / 7 = 1 and y = 0, so it is neutral without Z being 1.
  n.X.w[0] = n.Z.w[0] = 7;
  EXPECT_TRUE(n.IsInfinity());
  n.Y.w[0] = 1;
  EXPECT_FALSE(n.IsInfinity());
  // Print of the neutral point: 16 bytes a line, most significant first.
  std::ostringstream text;
  Affine neutral;
  neutral.Print(text);
  std::string zeros16;
  for (int i = 0; i < 16; ++i) zeros16 += "00 ";
  // Drops one "00 " of three characters, leaving 15 zero bytes so that the final 01 of x = 1
  // completes the line.
  std::string zeros15 = zeros16.substr(3);
  EXPECT_EQ(text.str(), "\n{ " + zeros16 + "\n" + zeros15 + "01 , " + zeros16 + "\n" + zeros16 + " }\n");
}

}  // namespace
}  // namespace cryptolib::test
