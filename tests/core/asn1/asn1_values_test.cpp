// ASN.1 value classes round-tripped through OpenSSL's own d2i/i2d, and their
// text and 64-bit forms.
#include <gtest/gtest.h>
#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <cstring>
#include <vector>

#include "core/asn1/asn1_bit_string.h"
#include "core/asn1/asn1_integer.h"
#include "core/asn1/asn1_octet_string.h"
#include "core/asn1/asn1_uint64.h"
#include "core/common/core_settings.h"
#include "core/velmar_engine/gost_mac.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Encodes a value and copies the bytes before releasing the buffer, which i2d allocates and the
// caller must free. A failed encoding gives an empty vector, so it can't equal a reference
// encoding.
Bytes derOf(TCASN1Base& value) {
  unsigned size = 0;
  void* der = value.i2d(size, nullptr);
  if (der == nullptr) return {};
  Bytes out(static_cast<uint8_t*>(der), static_cast<uint8_t*>(der) + size);
  CRYPTO_free(der, __FILE__, __LINE__);
  return out;
}

}  // namespace

TEST(Asn1Values, IntegersRoundTripThroughOpenSsl) {
  // The values sit where encodings change: zero, negatives, 256 needing a second byte, 2^63-1 as
  // the largest signed 64-bit number, -2^64, and 2^128+1, which fits no machine integer.
  const char* decimals[] = {"0", "1", "-1", "-255", "256", "9223372036854775807", "-18446744073709551616",
                            "340282366920938463463374607431768211457"};
  for (const char* dec : decimals) {
    BIGNUM* bn = nullptr;
    ASSERT_GT(BN_dec2bn(&bn, dec), 0);
    ASN1_INTEGER* ref = BN_to_ASN1_INTEGER(bn, nullptr);
    BN_free(bn);
    unsigned char* refDer = nullptr;
    const int refLen = i2d_ASN1_INTEGER(ref, &refDer);

    TCASN1Integer ours;
    // On success d2i returns the address just past the bytes it read, so equality with refDer +
    // refLen means that the whole encoding was used.
    const unsigned char* end = ours.d2i(refDer, refLen);
    EXPECT_EQ(end, refDer + refLen) << dec;
    EXPECT_EQ(ours.toDec(), dec);
    EXPECT_EQ(derOf(ours), Bytes(refDer, refDer + refLen)) << dec;
    EXPECT_EQ(ours.compare(TCASN1Integer(ref, true)), 0);
    OPENSSL_free(refDer);
    ASN1_INTEGER_free(ref);
  }
  TCASN1Integer broken;
  // Tag INTEGER with a stated length of 5 but a single content byte. A failed read returns the
  // start address unchanged and leaves the value empty.
  const unsigned char junk[] = {0x02, 0x05, 0x01};
  EXPECT_EQ(broken.d2i(junk, sizeof junk), junk);
  EXPECT_TRUE(broken.empty());
}

TEST(Asn1Values, IntegerTextForms) {
  TCASN1Integer empty;
  EXPECT_EQ(empty.toHex(), "");
  EXPECT_EQ(empty.toDec(), "--");
  // Sign and magnitude, not two's complement. The digits come in whole bytes, so 0x100 gives
  // "0100", while zero is a single "0".
  EXPECT_EQ(TCASN1Integer(-255L).toHex(), "-FF");
  EXPECT_EQ(TCASN1Integer(0L).toHex(), "0");
  EXPECT_EQ(TCASN1Integer(0x100L).toHex(), "0100");
  TCASN1Integer fromHex;
  ASSERT_TRUE(fromHex.fromHex("0A0B0C"));
  EXPECT_EQ(fromHex.getLong(), 0x0A0B0C);
  TCASN1Integer counter(0xFFL);
  // The postfix form returns the old value, 0xFF, while the counter moves on to 0x100 with a carry
  // into a new byte; the prefix form returns the new value.
  TCASN1Integer before = counter++;
  EXPECT_EQ(before.getLong(), 0xFF);
  EXPECT_EQ(counter.getLong(), 0x100);
  EXPECT_EQ((++counter).getLong(), 0x101);
  EXPECT_TRUE(TCASN1Integer().isZero());
}

TEST(Asn1Values, Uint64AndMagnitudeBuffers) {
  ASN1_INTEGER* a = ASN1_INTEGER_new();
  // Zero is stored with no content bytes at all, and reading such an integer back has to give 0.
  ASSERT_EQ(ASN1_UINT64_set(a, 0), 1);
  EXPECT_EQ(ASN1_STRING_length(a), 0);
  EXPECT_EQ(ASN1_UINT64_get(a), 0u);
  ASSERT_EQ(ASN1_UINT64_set(a, 0x0102030405060708ull), 1);
  EXPECT_EQ(Bytes(ASN1_STRING_get0_data(a), ASN1_STRING_get0_data(a) + ASN1_STRING_length(a)),
            (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(ASN1_UINT64_get(a), 0x0102030405060708ull);
  uint64_t big = 0;
  // The top bit is set, so a signed reading would turn negative; OpenSSL must see a positive
  // number.
  ASSERT_EQ(ASN1_UINT64_set(a, 0xF000000000000001ull), 1);
  EXPECT_EQ(ASN1_INTEGER_get_uint64(&big, a), 1);
  EXPECT_EQ(big, 0xF000000000000001ull);
  ASN1_INTEGER_free(a);

  // An empty integer gives all ones, whereas one of nine bytes, too long for 64 bits, gives 0.
  EXPECT_EQ(TCASN1Integer().asI64(), ~uint64_t{0});
  const unsigned char nine[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_EQ(TCASN1Integer(nine, 9).asI64(), 0u);

  TCASN1Integer value(0x123456L);
  // The length goes in as the room available and comes back as the size needed: 2 bytes are too
  // few for 0x123456, so the call fails and reports 3.
  unsigned len = 2;
  unsigned char buf[8];
  EXPECT_FALSE(value.getBnBuff(buf, &len));
  EXPECT_EQ(len, 3u);
  // Set again because the failed call changed it. The value is placed at the front, and the rest
  // of the 8 bytes, uninitialised until now, is filled with zeros.
  len = 8;
  ASSERT_TRUE(value.getBnBuff(buf, &len));
  EXPECT_EQ(Bytes(buf, buf + 8), (Bytes{0x12, 0x34, 0x56, 0, 0, 0, 0, 0}));
}

TEST(Asn1Values, BitStringsAndNamedBits) {
  TCASN1BitString empty;
  EXPECT_EQ(empty.getString(), "--");
  TCASN1BitString five;
  five.setLong(0x5);
  EXPECT_EQ(five.getLong(), 5u);
  TCASN1BitString a0;
  // The first byte counts the unused bits, 5, which leaves three bits of 0xA0 (1010 0000): 101, or
  // 5. The refused string below leaves this value in place.
  ASSERT_TRUE(a0.setString("\x05\xA0"));
  EXPECT_EQ(a0.getValue(8), 5u);
  EXPECT_FALSE(a0.setString("\x09\xA0"));  // more than 7 unused bits
  EXPECT_EQ(a0.getValue(8), 5u);

  // Key usage with digitalSignature (bit 0) and nonRepudiation (bit 1).
  ASN1_BIT_STRING* ku = ASN1_BIT_STRING_new();
  ASN1_BIT_STRING_set_bit(ku, 0, 1);
  ASN1_BIT_STRING_set_bit(ku, 1, 1);
  // The second argument holds bits to set and the third bits to clear, with mask bit n standing
  // for named bit n: 0x4 sets bit 2, 0x1 clears bit 0, and bit 1 stays.
  EXPECT_EQ(changeBSbits32(ku, 0x4, 0x1, 9), 9);
  EXPECT_EQ(ASN1_BIT_STRING_get_bit(ku, 0), 0);
  EXPECT_EQ(ASN1_BIT_STRING_get_bit(ku, 1), 1);
  EXPECT_EQ(ASN1_BIT_STRING_get_bit(ku, 2), 1);

  TCASN1BitString ours(ku);
  const Bytes der = derOf(ours);
  unsigned char* refDer = nullptr;
  const int refLen = i2d_ASN1_BIT_STRING(ku, &refDer);
  EXPECT_EQ(der, Bytes(refDer, refDer + refLen));
  TCASN1BitString back;
  back.d2i(der.data(), static_cast<int>(der.size()));
  // Named bits 1 and 2 are set, so the number is 2 + 4 = 6.
  EXPECT_EQ(back.getLong(), 0x6u);
  OPENSSL_free(refDer);
  ASN1_BIT_STRING_free(ku);
}

TEST(Asn1Values, OctetStringIdentifiersAndSerials) {
  const unsigned char three[] = {1, 2, 3};
  TCASN1OctetString os(three, 3);
  // The first octet is the lowest byte, so 1, 2, 3 reads as 0x030201.
  EXPECT_EQ(os.asI64(), 0x030201u);
  // The setting is global, so both modes are set explicitly and false is put back once the long
  // serial has been checked.
  setLongSerialsMode(false);
  EXPECT_EQ(os.asSerialNumber().asI64(), 0x030201u);
  setLongSerialsMode(true);
  TCASN1Integer longSerial = os.asSerialNumber();
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(three, 3, digest);
  // Clearing the top bit keeps the 20-byte number positive as an ASN.1 integer; the expected
  // digest gets the same treatment before the comparison.
  digest[0] &= 0x7F;
  unsigned char got[20];
  unsigned len = 20;
  ASSERT_TRUE(longSerial.getBnBuff(got, &len));
  // An integer stores no leading zero bytes. If the digest begins with one, len is 19 and the
  // comparison starts at its second byte.
  const unsigned skip = 20 - len;
  EXPECT_EQ(0, std::memcmp(got, digest + skip, len));
  setLongSerialsMode(false);

  // Nine or more octets: the MAC under the record key, which follows the setting.
  const Bytes longBytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  TCASN1OctetString longOs(longBytes.data(), 10);
  unsigned char mac[8] = {};
  VyX_makeImitDS(longBytes.data(), 10, dmmKey().bytes(), mac);
  uint64_t expected = 0;
  // Folds the MAC from its last byte down, so mac[0] ends up as the lowest byte, the same order as
  // for short strings.
  for (int i = 7; i >= 0; --i) expected = (expected << 8) | mac[i];
  EXPECT_EQ(longOs.asI64(), expected);
  const TCSecret savedKey = dmmKey();
  // The key bytes are copied out before the setting is changed, because the record key is global
  // and has to be restored for later tests.
  const Bytes saved(savedKey.bytes(), savedKey.bytes() + 32);
  const Bytes other(32, 0x33);
  VyX_SetRecordKey(other.data());
  EXPECT_NE(longOs.asI64(), expected);
  VyX_SetRecordKey(saved.data());
  EXPECT_EQ(longOs.asI64(), expected);

  TCASN1OctetString absent;
  // An absent string gives 32 one bits, unlike the empty integer above, which gives 64.
  EXPECT_EQ(absent.asI64(), 0xFFFFFFFFu);
  EXPECT_TRUE(absent.asSerialNumber().empty());
  EXPECT_EQ(absent.toHex(false), "");
  TCASN1OctetString fromHex;
  EXPECT_TRUE(fromHex.fromHex("0A0b0C"));
  EXPECT_EQ(fromHex.getString(), "0A0B0C");
  EXPECT_FALSE(fromHex.fromHex("0G"));
  TCASN1OctetString i64;
  // Written lowest byte first, the reverse of how the number reads: 0x88 leads and 0x11 comes
  // last.
  i64.assignI64(0x1122334455667788ull);
  EXPECT_EQ(i64.getString(), "8877665544332211");

  const Bytes der = derOf(os);
  EXPECT_EQ(der, (Bytes{0x04, 3, 1, 2, 3}));
  TCString b64;
  ASSERT_TRUE(os.i2b(b64));
  TCASN1OctetString fromB64;
  ASSERT_TRUE(fromB64.b2i(b64));
  EXPECT_EQ(fromB64.compare(os), 0);
}
