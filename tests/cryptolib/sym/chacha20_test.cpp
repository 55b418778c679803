// ChaCha20, Poly1305 and ChaCha20-Poly1305: the RFC 8439 (RFC 7539) vectors as
// python3-cryptography-vectors carries them, BoringSSL's and OpenSSL's AEAD
// vector files, OpenSSL's ChaCha20, Poly1305 and ChaCha20-Poly1305 at every
// length 0-300, in chunks and on random messages, and the edge cases of the
// objects.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <vector>

#include "aead_test_util.h"
#include "cavp_file.h"
#include "cryptolib/sym/chacha20/poly1305.h"

namespace {

using namespace symtest;
using vytest::Oracle;
const uint32_t kStream = Code(1, cryptolib::symcode::kModeChaCha20, cryptolib::symcode::kChaCha20);
const uint32_t kAead = Code(1, cryptolib::symcode::kModeChaCha20Poly1305, cryptolib::symcode::kChaCha20);
constexpr uint32_t kChaChaAad = 0;  // the ChaCha20 parameter that carries the additional data

std::string VectorPath(const std::string& name) { return std::string(VY_CRYPTOGRAPHY_VECTORS) + "/" + name; }

// A hex field, or a quoted text taken byte for byte.
Bytes Field(const CavpRecord& r, const char* name) {
  const std::string& v = r.at(name);
  if (!v.empty() && v.front() == '"') return Bytes(v.begin() + 1, v.end() - 1);
  return Hex(v);
}

// The stream object with an initial counter set through parameter 1.
Bytes StreamCrypt(const Bytes& key, const Bytes& nonce, uint32_t counter, const Bytes& in, uint32_t lastBits = 8) {
  auto c = New(kStream);
  uint8_t le[4] = {uint8_t(counter), uint8_t(counter >> 8), uint8_t(counter >> 16), uint8_t(counter >> 24)};
  if (c->SetParam(1, le, 4, 0) != 0 || c->SetKey(key.data(), 256, 1) != 0 || c->SetIV(nonce.data(), 12) != 0)
    return {};
  Bytes out(in.size());
  uint32_t written = 0;
  if (c->Final(out.data(), &written, in.data(), static_cast<uint32_t>(in.size()), lastBits, 0) != 0) return {};
  out.resize(written);
  return out;
}

TEST(ChaCha20, Rfc8439Vectors) {
  VY_NEED_ORACLE(Oracle::kCryptographyVectors);
  const auto records = ReadCavp(VectorPath("ciphers/ChaCha20/rfc7539.txt"));
  ASSERT_EQ(records.size(), 3u);
  for (const auto& r : records) {
    const uint32_t counter = static_cast<uint32_t>(std::stoul(r.at("INITIAL_BLOCK_COUNTER")));
    EXPECT_EQ(ToHex(StreamCrypt(Field(r, "KEY"), Field(r, "NONCE"), counter, Field(r, "PLAINTEXT"))),
              ToHex(Field(r, "CIPHERTEXT")))
        << "COUNT " << r.at("COUNT");
  }
}

TEST(Poly1305, Rfc8439Vectors) {
  VY_NEED_ORACLE(Oracle::kCryptographyVectors);
  const auto records = ReadCavp(VectorPath("poly1305/rfc7539.txt"));
  ASSERT_EQ(records.size(), 11u);
  for (const auto& r : records) {
    const Bytes key = Field(r, "KEY"), msg = Field(r, "MSG");
    // Whole and in pieces of 1, 7 and 16 bytes: the cache gives the same tag.
    for (size_t piece : {msg.size() + 1, size_t{1}, size_t{7}, size_t{16}}) {
      cryptolib::CPoly1305 mac;
      ASSERT_EQ(mac.SetKey(key.data(), 256), 0);
      mac.Init();
      for (size_t at = 0; at < msg.size(); at += piece)
        mac.Update(msg.data() + at, static_cast<uint32_t>(std::min(piece, msg.size() - at)));
      uint8_t tag[16];
      mac.Final(tag);
      EXPECT_EQ(ToHex(tag, 16), ToHex(Field(r, "TAG"))) << "COUNT " << r.at("COUNT") << " piece " << piece;
    }
  }
}

TEST(Poly1305, KeyOfAnotherLengthIsRefused) {
  cryptolib::CPoly1305 mac;
  const uint8_t key[32] = {};
  EXPECT_EQ(mac.SetKey(key, 128), -25);
  EXPECT_EQ(mac.SetKey(key, 0), -25);
  EXPECT_EQ(mac.SetKey(key, 256), 0);
}

// Seal and open every vector of a ChaCha20-Poly1305 file; a vector marked as
// failing must be refused when opened.
void CheckAeadFile(const std::string& name, const char* key, const char* nonce, const char* aad, const char* pt,
                   const char* ct, const char* tag, size_t expectedCount) {
  const auto records = ReadCavp(VectorPath(name));
  ASSERT_EQ(records.size(), expectedCount) << name;
  for (const auto& r : records) {
    const Bytes k = Field(r, key), n = Field(r, nonce), a = Field(r, aad), p = Field(r, pt);
    Bytes sealed = Field(r, ct);
    const Bytes t = Field(r, tag);
    sealed.insert(sealed.end(), t.begin(), t.end());
    const std::string where = name + " COUNT " + r.at("COUNT");
    const auto opened = AeadRun(kAead, k, n, a, sealed, false, kChaChaAad, 0, 1, 16, false);
    if (r.count("Result")) {
      EXPECT_EQ(opened.status, -15) << where;
      continue;
    }
    EXPECT_EQ(opened.status, 0) << where;
    EXPECT_EQ(ToHex(opened.out), ToHex(p)) << where;
    const auto got = AeadRun(kAead, k, n, a, p, true, kChaChaAad, 0, 1);
    EXPECT_EQ(got.status, 0) << where;
    EXPECT_EQ(ToHex(got.out), ToHex(sealed)) << where;
  }
}

TEST(ChaCha20Poly1305, Rfc8439AndPublishedVectorFiles) {
  VY_NEED_ORACLE(Oracle::kCryptographyVectors);
  CheckAeadFile("ciphers/ChaCha20Poly1305/boringssl.txt", "KEY", "NONCE", "AD", "IN", "CT", "TAG", 66);
  CheckAeadFile("ciphers/ChaCha20Poly1305/openssl.txt", "Key", "IV", "AAD", "Plaintext", "Ciphertext", "Tag", 5);
}

// Every length 0-300 (the one-block code, and four blocks at once from 256
// bytes), and a long message that takes groups of eight and of four.
TEST(ChaCha20, MatchesOpensslStreamAtEveryLengthUpTo300) {
  for (size_t n = 0; n <= 301; ++n) {
    const size_t length = n <= 300 ? n : 64 * 13 + 17;
    const Bytes key = RandomBytes(32), nonce = RandomBytes(12), msg = RandomBytes(length);
    // OpenSSL's IV is the 32-bit counter (little-endian) followed by the nonce.
    Bytes iv = {0, 0, 0, 0};
    iv.insert(iv.end(), nonce.begin(), nonce.end());
    const Bytes expected = Openssl("ChaCha20", key, iv, msg, true);
    ASSERT_EQ(expected.size(), msg.size());
    ASSERT_EQ(ToHex(Crypt(kStream, key, nonce, msg, true)), ToHex(expected)) << length;
    ASSERT_EQ(ToHex(Crypt(kStream, key, nonce, expected, false, true)), ToHex(msg)) << length;
  }
}

// OpenSSL's Poly1305 at every message length 0-300 under random keys, and
// all-ones messages under the largest clamped r and s (the longest carries).
TEST(Poly1305, MatchesOpensslAtEveryLengthUpTo300) {
  EVP_MAC* poly = EVP_MAC_fetch(nullptr, "POLY1305", nullptr);
  ASSERT_NE(poly, nullptr);
  EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(poly);
  for (bool extreme : {false, true}) {
    for (size_t n = 0; n <= 300; ++n) {
      const Bytes key = extreme ? Bytes(32, 0xFF) : RandomBytes(32);
      const Bytes msg = extreme ? Bytes(n, 0xFF) : RandomBytes(n);
      uint8_t expected[16];
      size_t written = 0;
      ASSERT_EQ(EVP_MAC_init(ctx, key.data(), 32, nullptr), 1);
      ASSERT_EQ(EVP_MAC_update(ctx, msg.data(), msg.size()), 1);
      ASSERT_EQ(EVP_MAC_final(ctx, expected, &written, 16), 1);
      cryptolib::CPoly1305 mac;
      ASSERT_EQ(mac.SetKey(key.data(), 256), 0);
      mac.Init();
      mac.Update(msg.data(), static_cast<uint32_t>(n));
      uint8_t tag[16];
      mac.Final(tag);
      ASSERT_EQ(ToHex(tag, 16), ToHex(expected, 16)) << n << (extreme ? " all ones" : "");
    }
  }
  EVP_MAC_CTX_free(ctx);
  EVP_MAC_free(poly);
}

// No, short, 16-byte-multiple and odd additional data; messages split at
// random block counts; both directions.
TEST(ChaCha20Poly1305, MatchesOpensslOnRandomMessages) {
  for (size_t aadLength : {0u, 1u, 13u, 16u, 45u}) {
    for (int round = 0; round < 8; ++round) {
      const Bytes key = RandomBytes(32), nonce = RandomBytes(12), aad = RandomBytes(aadLength);
      const Bytes msg = RandomBytes(vytest::NextRandom() % 300);
      const uint32_t split = static_cast<uint32_t>(vytest::NextRandom() % 6);
      const std::string where = "aad=" + std::to_string(aadLength) + " n=" + std::to_string(msg.size());
      Bytes expected;
      ASSERT_TRUE(OpensslAead("ChaCha20-Poly1305", key, nonce, aad, msg, 16, true, expected)) << where;
      const auto sealed = AeadRun(kAead, key, nonce, aad, msg, true, kChaChaAad, 0, split);
      ASSERT_EQ(sealed.status, 0) << where;
      EXPECT_EQ(ToHex(sealed.out), ToHex(expected)) << where;
      const auto opened = AeadRun(kAead, key, nonce, aad, expected, false, kChaChaAad, 0, split, 16, false);
      ASSERT_EQ(opened.status, 0) << where;
      EXPECT_EQ(ToHex(opened.out), ToHex(msg)) << where;
      Bytes forged = expected;
      forged[vytest::NextRandom() % forged.size()] ^= 0x20;
      // Whole blocks passed to ProcessBlocks before Final are the caller's;
      // what Final itself wrote is wiped.
      const auto refused = AeadRun(kAead, key, nonce, aad, forged, false, kChaChaAad, 0, 0, 16, false);
      EXPECT_EQ(refused.status, -15) << where;
      EXPECT_TRUE(refused.out.empty()) << where;
    }
  }
}

// Every length 0-300 with additional data of n % 37 bytes, a few blocks
// first through ProcessBlocks: sealed and opened against OpenSSL; with a
// flipped tag bit nothing is released.
TEST(ChaCha20Poly1305, MatchesOpensslAtEveryLengthUpTo300) {
  for (size_t n = 0; n <= 300; ++n) {
    const Bytes key = RandomBytes(32), nonce = RandomBytes(12), aad = RandomBytes(n % 37), msg = RandomBytes(n);
    const std::string where = "n=" + std::to_string(n) + " aad=" + std::to_string(aad.size());
    ASSERT_NO_FATAL_FAILURE(CheckAgainstOpensslAead("ChaCha20-Poly1305", kAead, kChaChaAad, 0, false, key, nonce, aad,
                                                    msg, {static_cast<uint32_t>(n % 5)}, where));
  }
}

// Long messages through ProcessBlocks in calls of 1 to 36 blocks: the vector
// groups of the cipher and of Poly1305 start anywhere, and Poly1305 carries
// across calls and into Final.
TEST(ChaCha20Poly1305, MatchesOpensslInChunks) {
  const std::vector<std::vector<uint32_t>> splits = {
      {1, 1, 1, 1, 1, 1, 1, 1, 1}, {8, 8, 8}, {3, 9, 16, 4}, {5, 4, 12}, {36}};
  for (const auto& split : splits) {
    const Bytes key = RandomBytes(32), nonce = RandomBytes(12), aad = RandomBytes(13);
    ASSERT_NO_FATAL_FAILURE(CheckAgainstOpensslAead("ChaCha20-Poly1305", kAead, kChaChaAad, 0, false, key, nonce, aad,
                                                    RandomBytes(64 * 37 + 21), split,
                                                    "first chunk " + std::to_string(split[0])));
  }
}

// A partial last byte keeps its leading bits, as in every other mode.
TEST(ChaCha20, LastBitsKeepTheLeadingBits) {
  const Bytes key = RandomBytes(32), nonce = RandomBytes(12);
  const Bytes msg(10, 0xFF);
  const Bytes whole = StreamCrypt(key, nonce, 0, msg);
  const Bytes partial = StreamCrypt(key, nonce, 0, msg, 3);
  ASSERT_EQ(partial.size(), 10u);
  EXPECT_EQ(ToHex(Bytes(partial.begin(), partial.end() - 1)), ToHex(Bytes(whole.begin(), whole.end() - 1)));
  EXPECT_EQ(partial[9], whole[9] & 0xE0);
}

// The initial counter takes one to four bytes, zero-extended; more is -6.
TEST(ChaCha20, InitialCounterReadsOnlyItsSize) {
  const Bytes key = RandomBytes(32), nonce = RandomBytes(12), msg = RandomBytes(64);
  const Bytes atFive = StreamCrypt(key, nonce, 5, msg);
  for (uint32_t size : {1u, 2u, 3u, 4u}) {
    auto c = New(kStream);
    const uint8_t counter[8] = {5, 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE};
    uint8_t guarded[8];
    std::memcpy(guarded, counter, 8);
    for (uint32_t i = size; i < 8; ++i) guarded[i] = 0xEE;  // bytes past the size must not be read
    ASSERT_EQ(c->SetParam(1, guarded, size, 0), 0) << size;
    ASSERT_EQ(c->SetKey(key.data(), 256, 1), 0);
    ASSERT_EQ(c->SetIV(nonce.data(), 12), 0);
    EXPECT_EQ(ToHex(symtest::Run(c.get(), msg)), ToHex(atFive)) << size;
  }
  auto c = New(kStream);
  const uint8_t five[5] = {5};
  EXPECT_EQ(c->SetParam(1, five, 5, 0), -6);
  EXPECT_EQ(c->GetParam(1, nullptr, nullptr, nullptr), -33);
  EXPECT_EQ(c->GetParam(2, nullptr, nullptr, nullptr), -5);
}

// The block counter wraps from 2^32 - 1 to 0 with the nonce unchanged: after
// one block, and inside a group of blocks made at once.
TEST(ChaCha20, CounterWrapsWithinItsWord) {
  for (uint32_t before : {1u, 5u}) {
    const Bytes key = RandomBytes(32), nonce = RandomBytes(12), msg = RandomBytes(64 * 16);
    const size_t split = 64 * before;
    const Bytes wrapped = StreamCrypt(key, nonce, 0u - before, msg);
    const Bytes last = StreamCrypt(key, nonce, 0u - before, Bytes(msg.begin(), msg.begin() + split));
    const Bytes first = StreamCrypt(key, nonce, 0, Bytes(msg.begin() + split, msg.end()));
    EXPECT_EQ(ToHex(Bytes(wrapped.begin(), wrapped.begin() + split)), ToHex(last)) << before;
    EXPECT_EQ(ToHex(Bytes(wrapped.begin() + split, wrapped.end())), ToHex(first)) << before;
  }
}

// A null nonce restarts the stream object's counter under the nonce it holds.
TEST(ChaCha20, NullNonceRestartsTheStream) {
  const Bytes key = RandomBytes(32), nonce = RandomBytes(12), msg = RandomBytes(64);
  auto c = New(kStream);
  ASSERT_EQ(c->SetKey(key.data(), 256, 1), 0);
  ASSERT_EQ(c->SetIV(nonce.data(), 12), 0);
  const Bytes first = symtest::Run(c.get(), msg);
  ASSERT_EQ(c->SetIV(nullptr, 0), 0);
  EXPECT_EQ(ToHex(symtest::Run(c.get(), msg)), ToHex(first));
}

TEST(ChaCha20Poly1305, EmptyMessageGivesTheTagAlone) {
  const Bytes key = RandomBytes(32), nonce = RandomBytes(12);
  Bytes expected;
  ASSERT_TRUE(OpensslAead("ChaCha20-Poly1305", key, nonce, {}, {}, 16, true, expected));
  const auto sealed = AeadRun(kAead, key, nonce, {}, {}, true, kChaChaAad);
  ASSERT_EQ(sealed.status, 0);
  EXPECT_EQ(sealed.out.size(), 16u);
  EXPECT_EQ(ToHex(sealed.out), ToHex(expected));
}

// Additional data set after SetIV waits for the next message.
TEST(ChaCha20Poly1305, AdditionalDataIsTakenAtSetIV) {
  const Bytes key = RandomBytes(32), nonce = RandomBytes(12), aad = RandomBytes(13), msg = RandomBytes(100);
  auto c = New(kAead);
  ASSERT_EQ(c->SetKey(key.data(), 256, 1), 0);
  ASSERT_EQ(c->SetIV(nonce.data(), 12), 0);
  ASSERT_EQ(c->SetParam(kChaChaAad, aad.data(), 13, 0), 0);
  Bytes out(116);
  uint32_t written = 0;
  ASSERT_EQ(c->Final(out.data(), &written, msg.data(), 100, 8, 0), 0);
  EXPECT_EQ(written, 116u);
  Bytes expected;
  ASSERT_TRUE(OpensslAead("ChaCha20-Poly1305", key, nonce, {}, msg, 16, true, expected));
  EXPECT_EQ(ToHex(out), ToHex(expected));
  ASSERT_EQ(c->SetIV(nonce.data(), 12), 0);
  ASSERT_EQ(c->Final(out.data(), &written, msg.data(), 100, 8, 0), 0);
  ASSERT_TRUE(OpensslAead("ChaCha20-Poly1305", key, nonce, aad, msg, 16, true, expected));
  EXPECT_EQ(ToHex(out), ToHex(expected));
}

}  // namespace
