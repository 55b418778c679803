// Container records: stream forms round-tripped, truncated and corrupted
// streams refused before anything is allocated, in-place encoding, the
// identifiers and keys made from data.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/rand.h>
#include <openssl/engine.h>

#include <cstring>
#include <vector>

#include "core/common/core_settings.h"
#include "core/common/result_codes.h"
#include "core/records/base_key.h"
#include "core/records/identifier.h"
#include "core/records/private_key_record.h"
#include "core/records/sblock.h"
#include "core/records/sign_record.h"
#include "core/velmar_engine/gost_cipher.h"
#include "core/velmar_engine/gost_mac.h"
#include "core/velmar_engine/ossl_binding.h"
#include "core/velmar_engine/sbox_forms.h"
#include "tests/support/vector_file.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Serves as the user pointer of the records' stream callbacks: writes append to data and reads
// advance pos, so one object can be written and then read back from its start.
struct MemoryStream {
  Bytes data;
  size_t pos = 0;
  // The default is the largest size_t, which in effect means no limit.
  size_t limit = static_cast<size_t>(-1);  // a writer that takes no more than this

  static int write(void* user, const void* buffer, unsigned count) {
    auto* s = static_cast<MemoryStream*>(user);
    // A write that would pass the limit is refused whole, so data never holds part of one call's
    // bytes.
    if (s->data.size() + count > s->limit) return -1;
    const auto* p = static_cast<const uint8_t*>(buffer);
    s->data.insert(s->data.end(), p, p + count);
    return static_cast<int>(count);
  }
  static int read(void* user, void* buffer, unsigned count) {
    auto* s = static_cast<MemoryStream*>(user);
    // Near the end this hands out what is left and then 0, without an error of its own; the record
    // has to notice the short count. pos never passes the size, so the subtraction cannot wrap.
    const size_t n = std::min<size_t>(count, s->data.size() - s->pos);
    if (n > 0) std::memcpy(buffer, s->data.data() + s->pos, n);
    s->pos += n;
    return static_cast<int>(n);
  }
};

// Byte i is seed + 17 * i modulo 256: seed 5 starts 5, 22, 39. As 17 is odd, no value repeats
// within 256 bytes, so shifted or swapped bytes show up in a comparison.
Bytes sample(size_t n, int seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + 17 * i);
  return b;
}

TCSBaseKey testKey() {
  const Bytes k = sample(32, 5);
  return TCSBaseKey(k.data(), 32);
}

}  // namespace

TEST(RecordStream, RoundTripAndEmptyForms) {
  TCDynBuff empty;
  MemoryStream out;
  ASSERT_EQ(empty.write(MemoryStream::write, &out), 0u);
  // An empty record is still four bytes, a zero length, while an empty identifier is a single zero
  // byte. The two forms have length fields of different width.
  EXPECT_EQ(out.data, Bytes(4, 0));
  TCIdentifier emptyId;
  MemoryStream idOut;
  ASSERT_EQ(emptyId.write(MemoryStream::write, &idOut), 0u);
  EXPECT_EQ(idOut.data, Bytes(1, 0));

  const Bytes body = sample(300, 1);
  TCDynBuff record;
  ASSERT_EQ(record.setData(body.data(), 300), 0u);
  MemoryStream stream;
  ASSERT_EQ(record.write(MemoryStream::write, &stream), 0u);
  // 300 is 0x012C, written with the lowest byte first as 2C 01 00 00.
  EXPECT_EQ(Bytes(stream.data.begin(), stream.data.begin() + 4), (Bytes{0x2C, 0x01, 0, 0}));
  TCDynBuff back;
  ASSERT_EQ(back.read(MemoryStream::read, &stream), 0u);
  EXPECT_TRUE(back == record);

  TCIdentifier id(sample(8, 2).data(), 8);
  MemoryStream idStream;
  ASSERT_EQ(id.write(MemoryStream::write, &idStream), 0u);
  EXPECT_EQ(idStream.data.size(), 9u);
  TCIdentifier idBack;
  ASSERT_EQ(idBack.read(MemoryStream::read, &idStream), 0u);
  EXPECT_TRUE(idBack == id);

  MemoryStream full;
  // Six bytes hold the length field but not the 300-byte body, so the stream's -1 has to come back
  // as a write error.
  full.limit = 6;
  EXPECT_EQ(record.write(MemoryStream::write, &full), vyrc::kWriteError);
}

TEST(RecordStream, TruncatedAndCorruptedStreamsAreRefused) {
  TCDynBuff record;
  const Bytes body = sample(40, 3);
  record.setData(body.data(), 40);
  MemoryStream good;
  record.write(MemoryStream::write, &good);
  // The full stream is 44 bytes. Cuts 0 to 3 end inside the length field and cuts 4 to 43 inside
  // the body; even a stream with no bytes at all is an error and not an empty record.
  for (size_t cut = 0; cut < good.data.size(); ++cut) {
    MemoryStream s;
    s.data.assign(good.data.begin(), good.data.begin() + static_cast<long>(cut));
    TCDynBuff r;
    EXPECT_EQ(r.read(MemoryStream::read, &s), vyrc::kReadError) << cut;
    EXPECT_EQ(r.getSize(), 0) << cut;
  }
  // Negative lengths and lengths above the largest real record (64 KiB)
  // are format errors found from the length field alone: no body byte is
  // asked for, no block is allocated. A stream that announces the largest
  // body and holds a few bytes ends with a short read. Neither leaves a
  // block behind.
  const struct {
    Bytes stream;
    unsigned rc;
    size_t consumed;  // bytes the stream handed out
  } refused[] = {
      {{0xFF, 0xFF, 0xFF, 0xFF}, vyrc::kWrongStructure, 4},
      {{0xFF, 0xFF, 0xFF, 0x7F}, vyrc::kWrongStructure, 4},
      {{0x00, 0x00, 0x00, 0x80}, vyrc::kWrongStructure, 4},
      {{0x00, 0x00, 0x00, 0x10, 0xAA, 0xBB}, vyrc::kWrongStructure, 4},  // 256 MiB
      {{0x01, 0x00, 0x01, 0x00, 0xAA, 0xBB}, vyrc::kWrongStructure, 4},  // 64 KiB + 1
      {{0x00, 0x00, 0x01, 0x00}, vyrc::kReadError, 4},
      {{0x00, 0x00, 0x01, 0x00, 0xAA, 0xBB}, vyrc::kReadError, 6},
  };
  for (const auto& c : refused) {
    MemoryStream s;
    s.data = c.stream;
    TCDynBuff r;
    EXPECT_EQ(r.read(MemoryStream::read, &s), c.rc);
    // The position shows how far the reader went: 4 means that it stopped after the length field
    // although body bytes were there to take.
    EXPECT_EQ(s.pos, c.consumed);
    EXPECT_EQ(r.getAllocSize(), 0);
    EXPECT_EQ(r.getSize(), 0);
  }
  // The largest real record still reads, and writes back to the same bytes.
  MemoryStream largest;
  // The length is 0x00010000, or 65536, so the cap itself is still accepted and 65537 is the first
  // length refused.
  largest.data = {0x00, 0x00, 0x01, 0x00};
  const Bytes largestBody = sample(64 * 1024, 9);
  largest.data.insert(largest.data.end(), largestBody.begin(), largestBody.end());
  TCDynBuff atCap;
  ASSERT_EQ(atCap.read(MemoryStream::read, &largest), 0u);
  MemoryStream bigOut;
  ASSERT_EQ(atCap.write(MemoryStream::write, &bigOut), 0u);
  EXPECT_EQ(bigOut.data, largest.data);
  // A fixed key cannot hold more than its 256 bytes.
  TCStKey fixed;
  MemoryStream big;
  // A fixed key has a one-byte length field, here 200, followed by as many bytes.
  big.data = {200};
  big.data.resize(201, 0xAA);
  EXPECT_EQ(fixed.read(MemoryStream::read, &big), 0u);
  EXPECT_EQ(fixed.getSize(), 200);
  TCStKey full(sample(256, 1).data(), 256);
  MemoryStream none;
  // 256 does not fit the one-byte length and would be cut to 0, which reads back as an empty key.
  // The write is refused before the first byte goes out.
  EXPECT_EQ(full.write(MemoryStream::write, &none), vyrc::kWrongStructure);
  EXPECT_TRUE(none.data.empty());
}

TEST(RecordStream, SignRecordCarriesItsFieldsAndEncodedBody) {
  TVyXSign sign;
  const Bytes body = sample(12, 9);
  sign.setData(body.data(), 12);
  sign.setField(0x1234);
  sign.setDate(0x5F000000u);
  sign.id().setInt64(0x0102030405060708ull);
  // The flag is set by hand and nothing is encrypted, so the 12 body bytes stay readable while the
  // stream form follows the rules for an encoded record.
  sign.setFlags(kRecordEncoded | 0x4, true);
  MemoryStream s;
  ASSERT_EQ(sign.write(MemoryStream::write, &s), 0u);
  EXPECT_EQ(Bytes(s.data.begin(), s.data.begin() + 4), (Bytes{'S', 'X', 'y', 'V'}));
  // Offset 6 follows four magic bytes and two field bytes. 0x84 is the encoded flag 0x80 together
  // with the 0x4 set above.
  EXPECT_EQ(s.data[6], 0x84);
  // magic, field, flags, date, identifier (1 + 8), length (4), body rounded to 16.
  EXPECT_EQ(s.data.size(), 4u + 2 + 1 + 4 + 9 + 4 + 16);
  TVyXSign back;
  // Fills the higher flag bits, which the one flag byte of the stream cannot carry. Reading must
  // replace them and not merge into them, so 0x84 alone remains.
  back.setFlags(0xFFFF00, true);
  ASSERT_EQ(back.read(MemoryStream::read, &s), 0u);
  EXPECT_EQ(back.getFlags(), 0x84u);
  // The length field keeps the true 12, so the four bytes of rounding do not become part of the
  // record.
  EXPECT_EQ(back.getSize(), 12);
  EXPECT_EQ(back.field(), 0x1234);
  EXPECT_EQ(back.date(), 0x5F000000u);
  EXPECT_EQ(back.i64ID(), 0x0102030405060708ull);
  EXPECT_EQ(0, std::memcmp(back.buffPtr(), body.data(), 12));
}

TEST(Records, BasicOperations) {
  TCDynBuff hex;
  ASSERT_EQ(hex.fromHex("abc"), 0u);
  // An odd number of digits is rounded up: three digits take two bytes.
  EXPECT_EQ(hex.getSize(), 2);
  TCDynBuff three, five;
  three.setData(sample(3, 1).data(), 3);
  five.setData(sample(5, 1).data(), 5);
  // The two samples agree in their first three bytes, so the result is the difference in size, 3 -
  // 5.
  EXPECT_EQ(three.compare(five), -2);
  EXPECT_EQ(three.asHex().length(), 6);

  // The handle word holds a whole pointer.
  int anchor = 0;
  three.setHPfx(&anchor);
  EXPECT_EQ(three.getHPfx(), &anchor);
  TCDynBuff copy;
  copy.copy(three);
  // The copy takes over the handle word along with the data. Both records then refer to the same
  // object, which neither of them made.
  EXPECT_EQ(copy.getHPfx(), &anchor);

  TCSBlock sblock;
  EXPECT_EQ(sblock.get(), nullptr);
  sblock.set(getDefSBlockUnpacked());
  ASSERT_NE(sblock.get(), nullptr);
  EXPECT_EQ(0, std::memcmp(sblock.get(), getDefSBlockUnpacked(), 128));
  // One S-box has two forms: get returns 128 entries of one byte each, while the buffer holds them
  // packed two to a byte in 64 bytes.
  EXPECT_EQ(0, std::memcmp(sblock.buffPtr(), getDefSBlock1(), 64));
  EXPECT_TRUE(sblock.haseData());
  unsigned char zeroFirst[128];
  std::memcpy(zeroFirst, getDefSBlockUnpacked(), 128);
  // Two zero entries at the start are enough for haseData to answer false, though the other 126
  // are unchanged.
  zeroFirst[0] = zeroFirst[1] = 0;
  sblock.set(zeroFirst);
  EXPECT_FALSE(sblock.haseData());
  TCDynBuff notAnSbox;
  EXPECT_FALSE(sblock.copy(notAnSbox));

  TVyXGostKey gk;
  std::memset(gk.key, 7, 32);
  gk.id = 42;
  // With false a key that is already there is kept and the call still reports success, so the id
  // 42 and the key bytes must survive.
  EXPECT_EQ(gk.generate(false), 0u);
  EXPECT_EQ(gk.id, 42u);
  EXPECT_EQ(gk.key[31], 7);
}

TEST(Records, IdentifiersFromDigestAndMac) {
  TCIdentifier id;
  const char* text = "identifier data";
  ASSERT_TRUE(id.as_md(text, 15, EVP_sha256()));
  const Bytes der = [&] {
    // The digest covers the text wrapped as a DER OCTET STRING, tag 04 and length 0F before the 15
    // bytes, and not the bare text. This short length form holds only below 128 bytes.
    Bytes d{0x04, 15};
    d.insert(d.end(), text, text + 15);
    return d;
  }();
  unsigned char expected[32];
  unsigned n = 0;
  EVP_Digest(der.data(), der.size(), expected, &n, EVP_sha256(), nullptr);
  EXPECT_EQ(id.getSize(), 32);
  EXPECT_EQ(0, std::memcmp(id.buffPtr(), expected, 32));
  EXPECT_FALSE(id.as_md(text, 15, nullptr));

  const Bytes data = sample(50, 4);
  ASSERT_TRUE(id.asImit(data.data(), 50, false));
  // The data is its own key: its first 32 bytes key the MAC that then runs over all 50. Data
  // passed this way needs at least 32 bytes.
  TVyXImitMaker maker(data.data(), nullptr);
  maker.begin(nullptr);
  maker.update(data.data(), 50);
  unsigned char mac[8];
  maker.get(mac);
  EXPECT_EQ(id.getSize(), 8);
  EXPECT_EQ(0, std::memcmp(id.buffPtr(), mac, 8));
  uint64_t v = 0;
  // Starting from byte 7 leaves mac[0] in the lowest eight bits, the byte order getIn64 uses.
  for (int i = 7; i >= 0; --i) v = (v << 8) | mac[i];
  EXPECT_EQ(id.getIn64(), v);

  TCPrivateKey a, b;
  a.getID()->setInt64(1);
  b.getID()->setInt64(1);
  // Nothing but the identifier is set in either key, so it alone decides between equal and
  // different here.
  EXPECT_EQ(a.compare(b), 0);
  b.getID()->setInt64(2);
  EXPECT_NE(a.compare(b), 0);
}

namespace {

// A RAND_METHOD reports success as 1, so 0 stands for a failed draw.
int FailingDraw(unsigned char*, int) { return 0; }

}  // namespace

// A failed random draw, or a seed that cannot become a key, makes no key.
TEST(Records, FailedRandomDrawFailsKeyGeneration) {
  ASSERT_NE(getVelmarEngine(), nullptr);
  auto* method = const_cast<RAND_METHOD*>(ENGINE_get_RAND(getVelmarEngine()));
  const auto engineBytes = method->bytes;
  // This changes the engine's own method table, which other code in the process shares. The checks
  // up to the restore are EXPECT and not ASSERT, because an early return would leave the failing
  // draw in place for later tests.
  method->bytes = FailingDraw;
  TCSBaseKey key;
  EXPECT_EQ(key.generate(false), vyrc::kCryptoOpFailed);
  EXPECT_TRUE(key.empty());
  TVyXGostKey gk;
  EXPECT_EQ(gk.generate(true), vyrc::kCryptoOpFailed);
  // The failure must not leave an id behind, since a nonzero id would make the structure look like
  // a finished key.
  EXPECT_EQ(gk.id, 0u);
  method->bytes = engineBytes;

  if (dstu34311_md() == nullptr) {
    TCSBaseKey noDigest;
    EXPECT_EQ(noDigest.generate(false), vyrc::kCryptoInitFailed);
    EXPECT_TRUE(noDigest.empty());
  }
}

// A key from data is the GOST 34.311 digest of the data under the default
// S-box (the DKE No. 1 vectors, computed by Bouncy Castle and PyGOST).
TEST(Records, KeysFromDataAndPasswords) {
  const auto vectors = vytest::VectorFile("gost28147-gost34311-vectors.txt").Blocks();
  for (const char* name : {"GOST34311_DKE1_ABC", "GOST34311_DKE1_LEN50", "GOST34311_DKE1_QUICK_FOX"}) {
    const Bytes message = vytest::Hex(vectors.at(name).at("message"));
    TCSBaseKey key;
    ASSERT_TRUE(key.fromData(message.data(), static_cast<int>(message.size()))) << name;
    ASSERT_EQ(key.getSize(), 32);
    EXPECT_EQ(Bytes(key.buffPtr(), key.buffPtr() + 32), vytest::Hex(vectors.at(name).at("digest"))) << name;
  }

  TCSBaseKey fallback, explicitKey;
  // A null password stands for the fallback password and gives the same key as that text passed
  // openly.
  ASSERT_TRUE(fallback.fromPassw(nullptr));
  ASSERT_TRUE(explicitKey.fromPassw("907153842"));
  EXPECT_TRUE(fallback == explicitKey);
  VyX_SetFallbackPassword("another");
  TCSBaseKey changed;
  changed.fromPassw(nullptr);
  EXPECT_FALSE(changed == explicitKey);
  // The fallback is shared by the whole process, so the override is dropped before other tests
  // derive keys from it.
  VyX_SetFallbackPassword(nullptr);

  TVyXGostKey gk;
  TCSBaseKey longKey(sample(40, 1).data(), 40);
  // A base key of 40 bytes does not fit the 32-byte key, so its digest is taken instead of its
  // first 32 bytes.
  gk.fromBaseKey(longKey);
  TCSBaseKey digest;
  digest.fromData(longKey.buffPtr(), 40);
  EXPECT_EQ(0, std::memcmp(gk.key, digest.buffPtr(), 32));
  TCIdentifier mac;
  mac.asImit(gk.key, 32, false);
  // The id is the MAC of the key computed with that same key, so it can be recomputed from the key
  // bytes at any time.
  EXPECT_EQ(gk.id, mac.getIn64());
}

class RecordEncoding : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests below can rely on
    // the cipher.
    ASSERT_NE(gost28147EcbCipher(), nullptr);
  }
};

TEST_F(RecordEncoding, PaddedEncryptionInPlaceAndItsStreamForm) {
  TCSBaseKey key = testKey();
  TCDynBuff record;
  const Bytes body = sample(12, 7);
  record.setData(body.data(), 12);
  // The body is 12 bytes but its encrypted form takes two 8-byte blocks, so encode has to provide
  // for the 4 bytes of padding itself.
  ASSERT_EQ(record.allocate(12), 12);
  ASSERT_EQ(record.encode(&key, nullptr), 0u);
  EXPECT_TRUE(record.encoded());
  EXPECT_EQ(record.getSize(), 12);
  Bytes expected = body;
  // The padding is zeros up to 16 bytes. It cannot be told from data afterwards, which is why the
  // record keeps its size as 12.
  expected.resize(16, 0);
  ASSERT_EQ(Gost28147ecb(1, expected.data(), 16, key.buffPtr(), nullptr), 0u);
  EXPECT_EQ(0, std::memcmp(record.buffPtr(), expected.data(), 16));
  // Encoding twice encrypts once.
  ASSERT_EQ(record.encode(&key, nullptr), 0u);
  EXPECT_EQ(0, std::memcmp(record.buffPtr(), expected.data(), 16));

  MemoryStream s;
  ASSERT_EQ(record.write(MemoryStream::write, &s), 0u);
  EXPECT_EQ(s.data.size(), 4u + 16);
  EXPECT_EQ(s.data[0], 12);
  TCDynBuff back;
  // The plain stream form carries no flags, so the caller sets this before reading. It tells the
  // reader that a length of 12 is followed by 16 bytes; without it the end of the second block
  // would stay in the stream.
  back.setFlags(kRecordEncoded, true);
  ASSERT_EQ(back.read(MemoryStream::read, &s), 0u);
  ASSERT_EQ(back.decode(&key, nullptr), 0u);
  EXPECT_FALSE(back.encoded());
  EXPECT_EQ(back.getSize(), 12);
  EXPECT_EQ(0, std::memcmp(back.buffPtr(), body.data(), 12));
}

TEST_F(RecordEncoding, DecodeRunsWithoutTheFlagAndDefaultSblockApplies) {
  TCSBaseKey key = testKey();
  TCDynBuff plain;
  const Bytes body = sample(16, 2);
  plain.setData(body.data(), 16);
  // decode does not look at the flag: it decrypts whatever the buffer holds, so calling it on a
  // plain record scrambles the data.
  ASSERT_EQ(plain.decode(&key, nullptr), 0u);
  Bytes expected = body;
  Gost28147ecb(0, expected.data(), 16, key.buffPtr(), nullptr);
  EXPECT_EQ(0, std::memcmp(plain.buffPtr(), expected.data(), 16));

  EXPECT_EQ(getDefSblockPtr(), nullptr);
  TCSBlock sblock;
  sblock.setData(VyX_GetOldPDS(true), 64);
  // The default applies to every record encoded with a null S-box, so it is cleared again below;
  // the check above for null also depends on that.
  setDefSblock(&sblock);
  ASSERT_NE(getDefSblockPtr(), nullptr);
  TCDynBuff other;
  other.setData(body.data(), 16);
  ASSERT_EQ(other.encode(&key, nullptr), 0u);
  Bytes withLegacy = body;
  Gost28147ecb(1, withLegacy.data(), 16, key.buffPtr(), VyX_GetOldPDS(true));
  EXPECT_EQ(0, std::memcmp(other.buffPtr(), withLegacy.data(), 16));
  setDefSblock(nullptr);
  EXPECT_EQ(getDefSblockPtr(), nullptr);
}

TEST_F(RecordEncoding, KeyWithoutBytesIsRefused) {
  TCSBaseKey empty;
  TCDynBuff record;
  record.setData(sample(8, 1).data(), 8);
  EXPECT_EQ(record.encode(&empty, nullptr), vyrc::kEncryptFailed);
  // After a refused key the flag stays clear, so the record does not claim to be encrypted.
  EXPECT_FALSE(record.encoded());
  EXPECT_EQ(record.decode(&empty, nullptr), vyrc::kDecryptFailed);
}
