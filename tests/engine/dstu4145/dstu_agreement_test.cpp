// DSTU 4145 through EVP with the engine loaded: the control strings, a
// key's own S-box in GOST 34.311 hashing, key agreement checked against
// OpenSSL's EC_POINT_mul with the curve's true cofactor (from Bouncy Castle),
// and keys on explicit values.
#include <cstring>

#include "tests/engine/dstu4145/dstu_keys.h"

namespace {

using namespace dstutest;

TEST_F(DstuEvp, ControlStrings) {
  const std::string digits = "0123456789ABCDEF0123456789abcdef0123456789ABCDEF0123456789abcdef"
                             "FEDCBA9876543210FEDCBA9876543210FEDCBA9876543210FEDCBA987654321F";
  ASSERT_EQ(digits.size(), 128u);
  struct Case {
    const char* name;
    std::string value;
    int result;
  } cases[] = {
      {"sbox", digits, 1},
      {"sbox", digits + "xyz", 1},
      {"sbox", digits.substr(1), 0},
      {"sbox", digits + "0", 0},
      {"sbox", "-" + digits.substr(1), 0},
      {"sbox", std::string(128, '0'), 0},
      {"curve", "uacurve431", 1},
      {"curve", "uacurve0", 1},
      {"curve", "prime256v1", 0},
      {"curve", "nothing", 0},
      {"plain_on", "", 1},
      {"plain_off", "", 1},
      {"unknown", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.value);
    Ctx ctx = KeygenContext(nullptr);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(EVP_PKEY_CTX_ctrl_str(ctx.get(), c.name, c.value.c_str()) == 1 ? 1 : 0, c.result);
    ERR_clear_error();
  }
  // "00" first gives an S-box whose first byte is 0; it goes with generated
  // keys and with their parameters.
  Pkey key = Generate("uacurve431", ("00" + digits.substr(2)).c_str());
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(EVP_PKEY_get_bits(key.get()), 431);
  ASSERT_NE(DstuKey(key.get())->sbox, nullptr);
  EXPECT_EQ(DstuKey(key.get())->sbox[0], 0);
  EXPECT_EQ(DstuKey(key.get())->sbox[1], 0x23);
  Pkey back = FromDer(Der(key.get(), false), false);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(std::memcmp(DstuKey(back.get())->sbox, DstuKey(key.get())->sbox, 64), 0);
}

// A key with its own S-box hashes with it under GOST 34.311 when it signs.
TEST_F(DstuEvp, OwnSboxInSignatureHashing) {
  const Bytes sbox = enginetest::PackedSbox("GOSTR3411_94_TEST_PARAMSET");
  std::string hex = vytest::ToHex(sbox);
  Pkey key = Generate("uacurve163", hex.c_str());
  ASSERT_NE(key, nullptr);
  const Bytes message = enginetest::AsciiBytes("signed with the key's own S-box");
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  size_t length = 0;
  ASSERT_EQ(EVP_DigestSignInit(md, nullptr, EVP_get_digestbyname("dstu34311"), Engine(), key.get()), 1);
  ASSERT_EQ(EVP_DigestSign(md, nullptr, &length, message.data(), message.size()), 1);
  Bytes signature(length);
  ASSERT_EQ(EVP_DigestSign(md, signature.data(), &length, message.data(), message.size()), 1);
  signature.resize(length);
  EVP_MD_CTX_free(md);
  auto hashWith = [&](const Bytes* box) {
    EVP_MD_CTX* c = EVP_MD_CTX_new();
    Bytes out(32);
    unsigned n = 0;
    EVP_DigestInit_ex(c, enginetest::EngineDigest("dstu34311"), Engine());
    if (box != nullptr) EVP_MD_CTX_ctrl(c, enginetest::kSetSbox, 64, const_cast<uint8_t*>(box->data()));
    EVP_DigestUpdate(c, message.data(), message.size());
    EVP_DigestFinal_ex(c, out.data(), &n);
    EVP_MD_CTX_free(c);
    return out;
  };
  EXPECT_EQ(Verify(key.get(), signature, hashWith(&sbox)), 1);
  EXPECT_EQ(Verify(key.get(), signature, hashWith(nullptr)), 0);
}

TEST_F(DstuEvp, KeyAgreementEqualsCofactorMultiplication) {
  VY_NEED_ORACLE(vytest::Oracle::kBouncyCastle);
  ASSERT_EQ(BcCurves().size(), 10u);
  for (int i : {0, 6, 9}) {
    SCOPED_TRACE(kCurves[i]);
    Pkey a = Generate(kCurves[i]), b = Generate(kCurves[i]);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const Bytes ab = Derive(a.get(), b.get()), ba = Derive(b.get(), a.get());
    EXPECT_EQ(ab.size(), (static_cast<size_t>(kDegrees[i]) + 7) / 8);
    EXPECT_EQ(ab, ba);
    EXPECT_EQ(ab, ExpectedShared(a.get(), b.get(), BcCurves()[static_cast<size_t>(i)]));
  }
  // Size query, a missing peer, a peer of another type.
  Pkey a = Generate("uacurve257");
  Ctx ctx(EVP_PKEY_CTX_new(a.get(), Engine()));
  size_t length = 0;
  ASSERT_EQ(EVP_PKEY_derive_init(ctx.get()), 1);
  EXPECT_EQ(EVP_PKEY_derive(ctx.get(), nullptr, &length), 1);
  EXPECT_EQ(length, 33u);
  int result = 1;
  Derive(a.get(), nullptr, &result);
  EXPECT_NE(result, 1) << "no peer";
  Pkey ec(EVP_EC_gen("P-256"));
  Derive(a.get(), ec.get(), &result);
  EXPECT_NE(result, 1) << "a peer of another type";
}

// Explicit values equal to uacurve257 sign, verify and agree; values with
// another base point sign and verify but are refused for key agreement.
TEST_F(DstuEvp, ExplicitCurves) {
  VY_NEED_ORACLE(vytest::Oracle::kBouncyCastle);
  ASSERT_EQ(BcCurves().size(), 10u);
  const BcCurve& c = BcCurves()[6];
  const std::vector<Bytes> params = Explicit257Params();
  ASSERT_EQ(params.size(), 2u);
  Pkey same = KeyWithParams(params[0]);
  Pkey other = KeyWithParams(params[1]);
  ASSERT_NE(same, nullptr);
  ASSERT_NE(other, nullptr);
  for (EVP_PKEY* key : {same.get(), other.get()}) {
    EXPECT_EQ(EVP_PKEY_get_bits(key), 257);
    const Bytes hash = enginetest::RandomBytes(32);
    Pkey pub = FromDer(Der(key, false), false);
    ASSERT_NE(pub, nullptr);
    EXPECT_EQ(Verify(pub.get(), Sign(key, hash, false), hash), 1);
    EXPECT_EQ(Verify(key, Sign(key, hash, true), hash), 1);
  }
  // Written in the custom form: no curve identifier in the parameters.
  const Bytes spki = Der(same.get(), false);
  const unsigned char oid257[] = {0x06, 0x0D, 0x2A, 0x86, 0x24, 0x02, 0x01, 0x01, 0x01, 0x01, 0x03, 0x01, 0x01, 0x02, 0x06};
  EXPECT_EQ(std::search(spki.begin(), spki.end(), oid257, oid257 + sizeof oid257), spki.end());
  // Key agreement needs the peer on the same parameters.
  Pkey samePeer = KeyWithParams(params[0]);
  Pkey otherPeer = KeyWithParams(params[1]);
  int result = 0;
  const Bytes shared = Derive(same.get(), samePeer.get(), &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(shared, ExpectedShared(same.get(), samePeer.get(), c));
  Derive(other.get(), otherPeer.get(), &result);
  EXPECT_NE(result, 1) << "explicit values that are not the named curve";
}

}  // namespace
