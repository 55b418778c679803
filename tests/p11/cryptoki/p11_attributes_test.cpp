// Attributes with owned values, templates, attribute printing and the token
// key reference carried by crypto-library keys.
#include <gtest/gtest.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <cstring>
#include <memory>
#include <string>

#include "p11/cryptoki/p11_attributes.h"
#include "p11/cryptoki/p11_key_ref.h"

namespace {

// The value's form is picked by the attribute type, not by its length: flags print as true or
// false, numbers in hex (2048 gives 0x800), labels as characters, ids as two upper-case hex digits
// a byte. A null value of length zero leaves nothing after the colon and space, and a type without
// a known name still prints its bytes.
TEST(P11Attributes, PrintingFollowsTheKindOfTheType) {
  const CK_ULONG bits = 2048;
  const struct {
    CK_ATTRIBUTE attribute;
    const char* text;
  } cases[] = {
      {{CKA_TOKEN, const_cast<char*>("\x01"), 1}, "CKA_TOKEN: true"},
      {{CKA_PRIVATE, const_cast<char*>("\x00"), 1}, "CKA_PRIVATE: false"},
      {{CKA_MODULUS_BITS, const_cast<CK_ULONG*>(&bits), sizeof bits}, "CKA_MODULUS_BITS: 0x800"},
      {{CKA_KEY_TYPE, nullptr, 0}, "CKA_KEY_TYPE: "},
      {{CKA_LABEL, const_cast<char*>("key_container"), 13}, "CKA_LABEL: key_container"},
      {{CKA_ID, const_cast<char*>("\x01\xAB\x00"), 3}, "CKA_ID: 01AB00"},
      {{0x7777, const_cast<char*>("\x0F"), 1}, "unknown PKCS11 attribute: 0F"},
  };
  for (const auto& c : cases) EXPECT_STREQ(typeAttrValue(c.attribute).c_str(), c.text);
  EXPECT_STREQ(typeAttrValue(TCP11BoolAttr(CKA_TOKEN, true)).c_str(), "CKA_TOKEN: true");
}

TEST(P11Attributes, KindsOwnTheirValues) {
  TCP11BoolAttr flag(CKA_SIGN, true);
  EXPECT_EQ(flag.size(), 1u);
  EXPECT_EQ(*static_cast<CK_BBOOL*>(flag.data()), 1);
  flag.setValue(false);
  EXPECT_FALSE(flag.getValue());
  TCP11IntAttr number(CKA_VALUE_LEN, 32);
  EXPECT_EQ(number.size(), sizeof(CK_ULONG));
  EXPECT_EQ(*static_cast<CK_ULONG*>(number.data()), 32u);
  // The caller owns what clone() returns. It is taken while the number is 32, so the later
  // setValue(33) must leave it unequal; a shared buffer would keep the two equal.
  std::unique_ptr<TCP11Attribute> copy(number.clone());
  EXPECT_TRUE(*copy == number);
  number.setValue(33);
  EXPECT_FALSE(*copy == number);

  TCP11BinAttr text(CKA_LABEL, "abc\0\0", 5);
  // The value is five bytes, two of them zeros, but this comparison stops at the first zero, so it
  // settles only the leading "abc".
  EXPECT_STREQ(text.getText().c_str(), "abc");
  EXPECT_EQ(static_cast<const char*>(text.data())[5], 0);  // one zero byte beyond the value
  TCP11BinAttr other;
  other = text;
  EXPECT_TRUE(other == text);
  text.free();
  EXPECT_EQ(text.size(), 0u);
  EXPECT_EQ(text.data(), nullptr);
  // Taking over an entry leaves the source without a value.
  TCP11BinAttr source(CKA_ID, "\x01\x02", 2);
  TCP11Attribute taken(source);
  EXPECT_EQ(source.data(), nullptr);
  EXPECT_EQ(source.size(), 0u);
  EXPECT_EQ(taken.size(), 2u);
  CK_ATTRIBUTE out{};
  // The plain C structure has no destructor, so after moveTo the buffer is the test's to release;
  // the null pointer left in the source keeps it from being released twice.
  taken.moveTo(out);
  EXPECT_EQ(taken.data(), nullptr);
  delete[] static_cast<uint8_t*>(out.pValue);  // the buffer the byte attribute made
}

TEST(P11Attributes, NumbersAreUnsignedBigEndianBytes) {
  const struct {
    unsigned long value;
    // Values holding a zero byte are built with an explicit length, since a bare literal would end
    // at that zero. The encoding is the shortest one: 65537 is 01 00 01, 0xFF gets no leading zero
    // for a sign, and 0 is an empty value that still reads back as a number.
    std::string bytes;
  } cases[] = {{65537, std::string("\x01\x00\x01", 3)}, {0, ""}, {0xFF, "\xFF"}, {0x100, std::string("\x01\x00", 2)}};
  for (const auto& c : cases) {
    TCP11BinAttr attr(CKA_PUBLIC_EXPONENT, c.value);
    ASSERT_EQ(attr.size(), c.bytes.size()) << c.value;
    if (!c.bytes.empty()) {
      EXPECT_EQ(memcmp(attr.data(), c.bytes.data(), c.bytes.size()), 0);
    }
    BIGNUM* back = attr.getBignum();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(BN_get_word(back), c.value);
    BN_free(back);
  }
  EXPECT_STREQ(TCP11BinAttr(CKA_MODULUS, 0xA1B2UL).asHex().c_str(), "A1B2");
}

TEST(P11Template, ValuesStayReadableAsTheTemplateGrows) {
  TCP11Tempalte t(CKO_DATA);
  t.addBoolAttribute(CKA_TOKEN, 1);
  t.addBoolAttribute(CKA_PRIVATE, 2);  // only the value 1 is true
  t.addStrAttribute(CKA_LABEL, "ключ");
  // The constructor's class entry takes index 0, so three additions make four entries.
  ASSERT_EQ(t.getCount(), 4);
  EXPECT_EQ(t[0]->type, CKA_CLASS);
  EXPECT_EQ(*static_cast<CK_ULONG*>(t[0]->pValue), CKO_DATA);
  EXPECT_EQ(*static_cast<CK_BBOOL*>(t[1]->pValue), 1);
  EXPECT_EQ(*static_cast<CK_BBOOL*>(t[2]->pValue), 0);
  EXPECT_EQ(t[3]->ulValueLen, 8u);  // UTF-8, no terminating zero
  EXPECT_EQ(memcmp(t[3]->pValue, "ключ", 8), 0);

  TCP11Tempalte many;
  for (CK_ULONG i = 0; i < 40; ++i) many.addIntAttribute(CKA_VENDOR_DEFINED + i, i * 1000 + 7);
  many.addBinAttribute(CKA_ID, "\x01\x02\x03", 3);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(*static_cast<CK_ULONG*>(many[i]->pValue), static_cast<CK_ULONG>(i) * 1000 + 7);
  // Of 41 entries, this drops 5007 and the next line drops 7, leaving 39. Index 0 is then 1007,
  // index 4 is 6007 because 5007 is gone, index 37 is 39007 and index 38 the id.
  many.atRemove(5);
  many.remove(many.at(0));
  ASSERT_EQ(many.getCount(), 39);
  EXPECT_EQ(*static_cast<CK_ULONG*>(many[0]->pValue), 1007u);
  EXPECT_EQ(*static_cast<CK_ULONG*>(many[4]->pValue), 6007u);
  // Copied before the reset and read after it, so the copy needs buffers of its own.
  TCP11Tempalte copy(many);
  many.reset();
  EXPECT_EQ(many.getCount(), 0);
  ASSERT_EQ(copy.getCount(), 39);
  EXPECT_EQ(*static_cast<CK_ULONG*>(copy[37]->pValue), 39007u);
  EXPECT_EQ(memcmp(copy[38]->pValue, "\x01\x02\x03", 3), 0);
  EXPECT_EQ(copy.indexOf(copy.at(10)), 10);
}

// Values of one and eight bytes keep their bytes unless their attribute is a
// flag or a number: a one-byte CKA_ID once became the flag value 1.
TEST(P11Template, ShortByteValuesKeepTheirBytes) {
  const struct {
    CK_ATTRIBUTE_TYPE type;
    const char* value;
    CK_ULONG length;
  } cases[] = {{CKA_ID, "\x11", 1},           {CKA_LABEL, "x", 1},         {CKA_LABEL, "VLM12345", 8},
               {CKA_ID, "\x00\x01\x02\x03\x04\x05\x06\xff", 8}, {CKA_VALUE, "\x00", 1}};
  for (const auto& c : cases) {
    TCP11Tempalte t;
    t.addBinAttribute(c.type, c.value, c.length);
    ASSERT_EQ(t[0]->ulValueLen, c.length);
    EXPECT_EQ(memcmp(t[0]->pValue, c.value, c.length), 0) << c.value;
    // Copying has to keep the bytes as well, not only the first addition.
    TCP11Tempalte copy(t);
    EXPECT_EQ(memcmp(copy[0]->pValue, c.value, c.length), 0) << c.value;
    t.atRemove(0);
    EXPECT_EQ(t.getCount(), 0);
  }
}

// The token key reference travels in the key object, never in its private value.
TEST(P11KeyRef, ReferenceTravelsWithRsaAndEcKeys) {
  EVP_PKEY* rsa = EVP_RSA_gen(1024);
  EVP_PKEY* ec = EVP_EC_gen("P-256");
  ASSERT_NE(rsa, nullptr);
  ASSERT_NE(ec, nullptr);
  TCP11PriveKey ref;
  ref.handle = 0x1234567890ULL;
  ref.mechanism = CKM_RSA_PKCS;
  ref.tokenId = 77;
  ref.idLength = 3;
  memcpy(ref.id, "\x0A\x0B\x0C", 3);
  // A duplicate is needed because RSA_get0_d returns the key's own number, which would otherwise
  // be compared with itself.
  BIGNUM* dBefore = BN_dup(RSA_get0_d(EVP_PKEY_get0_RSA(rsa)));
  for (EVP_PKEY* key : {rsa, ec}) {
    TCP11PriveKey back;
    EXPECT_FALSE(EVP_getP11Key(key, back));
    ASSERT_TRUE(EVP_setP11Key(key, ref));
    ASSERT_TRUE(EVP_getP11Key(key, back));
    EXPECT_EQ(back.handle, ref.handle);
    EXPECT_EQ(back.tokenId, 77u);
    EXPECT_EQ(memcmp(back.id, ref.id, 3), 0);
    // The increment carries over to the next key, so the EC key starts from the handle the RSA key
    // ended with; the checks therefore compare with ref and not with a constant.
    ref.handle += 1;  // a second reference replaces the first
    ASSERT_TRUE(EVP_setP11Key(key, ref));
    ASSERT_TRUE(EVP_getP11Key(key, back));
    EXPECT_EQ(back.handle, ref.handle);
  }
  EXPECT_EQ(BN_cmp(dBefore, RSA_get0_d(EVP_PKEY_get0_RSA(rsa))), 0);
  // An Ed25519 key is neither RSA nor EC, so attaching a reference is refused, as it is for a null
  // key.
  EVP_PKEY* ed = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  ASSERT_NE(ed, nullptr);
  EXPECT_FALSE(EVP_setP11Key(ed, ref));
  EXPECT_FALSE(EVP_setP11Key(nullptr, ref));
  BN_free(dBefore);
  EVP_PKEY_free(ed);
  EVP_PKEY_free(ec);
  EVP_PKEY_free(rsa);
}

}  // namespace
