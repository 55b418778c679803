// The DER cache buffer of a CRL and the snapshot form: encoded once per CRL
// number, written from the cache, the stream form byte by byte.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "core/common/result_codes.h"
#include "core/crl/crl_cache.h"
#include "core/crl/crl_fixture.h"
#include "core/crl/crl_object.h"
#include "core/ext/ext_fixture.h"
#include "core/support/openssl_pki.h"
#include "tests/support/file_contents.h"

namespace {

// Fills a CRL with the serials 1 to entries, all revoked at one fixed time, then issues and signs
// it. The order matters: the signature covers the entries and the number given by createCrl.
void makeSigned(TVyXCrl& crl, int entries) {
  for (long s = 1; s <= entries; ++s)
    ASSERT_TRUE(crl.addRev(TVyX509Rev(TCASN1Integer(s), TCASN1Time(static_cast<time_t>(1700000000), false))));
  crl.createCrl(nullptr, 0, 0);
  crltest::signWithNewKey(crl);
}

}  // namespace

TEST(CrlCache, EncodesOncePerNumberAndWritesFromTheCache) {
  TVyXCrl crl;
  makeSigned(crl, 3);
  TVyXCRLCacheBLOB blob;
  EXPECT_FALSE(blob.isActual(&crl));
  ASSERT_EQ(blob.cacheCRL(&crl), 0u);
  // Caching also ties the buffer to the CRL, which is how the CRL's own write below finds it.
  EXPECT_EQ(crl.blobRef(), &blob);
  EXPECT_TRUE(blob.isActual(&crl));
  EXPECT_TRUE(crl.haseCachedBLOB());
  EXPECT_TRUE(blob.isTheSame(crl.getKeyIDStr()));
  const std::vector<unsigned char> der = pkitest::derOf(crl);
  ASSERT_EQ(blob.getSize(), static_cast<int>(der.size()));
  EXPECT_TRUE(std::equal(der.begin(), der.end(), blob.buffPtr()));

  // The same number is not encoded again: a mark in the buffer survives.
  blob.buffPtr()[der.size() - 1] ^= 0xFF;
  EXPECT_EQ(blob.cacheCRL(&crl), 0u);
  // The flipped last byte is still there, so the second call left the buffer alone; encoding again
  // would have restored the true byte.
  EXPECT_NE(blob.buffPtr()[der.size() - 1], der.back());
  // ... and a DER write is served from the buffer.
  exttest::TempDir dir;
  const std::string file = dir / "cached.crl";
  ASSERT_TRUE(crl.write(file.c_str(), false));
  const std::vector<unsigned char> written = vytest::FileBytes(file);
  ASSERT_EQ(written.size(), der.size());
  // The file ends in the flipped byte too, which a fresh encoding of the CRL could not produce.
  EXPECT_NE(written.back(), der.back());

  // A new issue has a new number: the buffer is stale until cached again.
  crl.createCrl(nullptr, 0, 0);
  crltest::signWithNewKey(crl);
  // Staleness is judged by the number: the buffer still holds issue 1 while the CRL is now at 2.
  EXPECT_FALSE(blob.isActual(&crl));
  EXPECT_FALSE(crl.haseCachedBLOB());
  ASSERT_EQ(blob.cacheCRL(&crl), 0u);
  EXPECT_EQ(blob.crlNumber(), 2u);
  const std::vector<unsigned char> der2 = pkitest::derOf(crl);
  EXPECT_TRUE(std::equal(der2.begin(), der2.end(), blob.buffPtr()));
}

TEST(CrlCache, StreamFormAndEmptyBuffer) {
  TVyXCRLCacheBLOB empty;
  exttest::TempDir dir;
  const std::string file = dir / "none.crl";
  EXPECT_EQ(empty.save(file.c_str()), vyrc::kParameterMissing);
  // The refusal comes before the file is opened, so no empty file is left on disk.
  EXPECT_FALSE(std::ifstream(file).good());

  TVyXCrl crl;
  // Forty entries push the DER past 255 bytes, so the length check below needs more than the
  // lowest byte to be right.
  makeSigned(crl, 40);
  TVyXCRLCacheBLOB blob;
  ASSERT_EQ(blob.cacheCRL(&crl), 0u);
  TCMemoryIOStream stream;
  ASSERT_EQ(blob.saveToStream(stream), 0u);
  const int n = blob.getSize();
  // The layout is a two-byte field, a four-byte length, the DER and a four-byte CRL number, with
  // the lowest bytes first.
  ASSERT_EQ(stream.getSize(), 2 + 4 + n + 4);
  std::vector<unsigned char> bytes(static_cast<size_t>(stream.getSize()));
  // Saving leaves the position behind the last byte, so the stream is rewound before it is read.
  stream.seek(0);
  ASSERT_TRUE(stream.readExact(bytes.data(), static_cast<int64_t>(bytes.size())));
  EXPECT_EQ(bytes[0], 6);
  EXPECT_EQ(bytes[1], 0);
  EXPECT_EQ(bytes[2] | bytes[3] << 8 | bytes[4] << 16 | bytes[5] << 24, n);
  EXPECT_TRUE(std::equal(bytes.begin() + 6, bytes.begin() + 6 + n, blob.buffPtr()));
  EXPECT_EQ(bytes[6 + n], 1);  // CRL number 1, little-endian
  EXPECT_EQ(bytes[9 + n], 0);
}

TEST(CrlCache, SnapshotsOfBaseAndDelta) {
  TVyXCrl base, delta;
  makeSigned(base, 2);
  // The delta is attached before it is issued, so that createCrl and the signature already work on
  // a delta CRL.
  base.assignDeltaCrl(&delta);
  makeSigned(delta, 1);
  ASSERT_TRUE(delta.isDelta());
  TVyXCRLAsn1DER snap(&delta);
  EXPECT_TRUE(snap.isDelta());
  EXPECT_EQ(snap.crlNumber(), delta.crlNumber());
  ASSERT_NE(snap.data, nullptr);
  const std::vector<unsigned char> der = pkitest::derOf(delta);
  ASSERT_EQ(snap.size, der.size());
  EXPECT_TRUE(std::equal(der.begin(), der.end(), snap.data));
  EXPECT_TRUE(snap.description(true).startsWith("Д")) << snap.description(true).c_str();
  // A filled snapshot refuses a second CRL, even the same one, so its data, size and number always
  // belong together.
  EXPECT_FALSE(snap.assign_crl(&delta));  // one snapshot per object

  TVyXCRLCacheBLOB blob;
  ASSERT_EQ(blob.cacheCRL(&base), 0u);
  // This time the CRL has a current cache buffer, and the snapshot must agree with it in number
  // and size.
  TVyXCRLAsn1DER fromCache(&base);
  EXPECT_FALSE(fromCache.isDelta());
  EXPECT_EQ(fromCache.crlNumber(), static_cast<int32_t>(blob.crlNumber()));
  EXPECT_EQ(fromCache.size, static_cast<unsigned>(blob.getSize()));
  EXPECT_TRUE(fromCache.description(true).startsWith("СОС"));
}
