// GOST 28147-89 in its modes through the factory: the DKE No. 1 vectors, and
// Debian's GOST engine under the CryptoPro A S-box (data under 1 KiB, where
// the engine does not mesh keys) for CFB, gamming, CBC and the MAC.
#include <gtest/gtest.h>

#include "tests/support/gost_engine.h"
#include "tests/support/oracle.h"
#include "cryptolib/sym/gost28147/gost28147_block_cipher.h"
#include "cryptolib/sym/gost28147/gost28147_mac.h"
#include "cryptolib/sym/modes/block_modes.h"
#include "sym_test_util.h"

namespace {

using namespace symtest;
// Category 1 and algorithm 3 stay fixed, so a test picks only the mode: here 1 is ECB, 2 OFB, 3
// CFB, 4 CBC and 5 the gamma counter mode.
constexpr uint32_t GostCode(uint32_t mode) { return cryptolib::symcode::Make(1, mode, 3); }

// The function-local static loads the vectors on the first call; later tests share that one object
// by reference.
const vytest::VectorFile& Vectors() {
  static const vytest::VectorFile f("gost28147-gost34311-vectors.txt");
  return f;
}
// Callers pass the result on with a length of 128, so the named block has to hold 8 rows of 16
// cells, one cell to a byte.
Bytes SBoxCells(const std::string& name) {
  static const vytest::VectorFile f("gost28147-sboxes.txt");
  return vytest::Nibbles(f[name].at("rows"));
}

TEST(Gost28147Modes, Dke1Vectors) {
  const struct {
    const char* block;
    uint32_t mode;
  } cases[] = {{"GOST28147_DKE1_ECB", 1}, {"GOST28147_DKE1_CFB", 3}, {"GOST28147_DKE1_CTR", 5}};
  for (const auto& c : cases) {
    const auto& v = Vectors()[c.block];
    const Bytes key = Hex(v.at("key")), pt = Hex(v.at("plaintext")), ct = Hex(v.at("ciphertext"));
    // The ECB block needs no IV, and looking the name up with count first keeps at() from throwing
    // when it is absent.
    const Bytes iv = v.count("iv") ? Hex(v.at("iv")) : Bytes{};
    for (bool inPlace : {false, true}) {
      EXPECT_EQ(ToHex(Crypt(GostCode(c.mode), key, iv, pt, true, inPlace)), ToHex(ct)) << c.block;
      EXPECT_EQ(ToHex(Crypt(GostCode(c.mode), key, iv, ct, false, inPlace)), ToHex(pt)) << c.block;
    }
    // A tail shorter than a block in the stream modes: the leading keystream bytes.
    if (c.mode != 1) {
      // 13 bytes are one whole block and 5 bytes of the next. ECB is left out because it has no
      // keystream to cut short.
      const Bytes head(pt.begin(), pt.begin() + 13);
      EXPECT_EQ(ToHex(Crypt(GostCode(c.mode), key, iv, head, true)), ToHex(Bytes(ct.begin(), ct.begin() + 13)));
    }
  }
}

TEST(Gost28147Mac, Dke1VectorAndChunkedInput) {
  const auto& v = Vectors()["GOST28147_DKE1_MAC"];
  const Bytes key = Hex(v.at("key")), pt = Hex(v.at("plaintext"));
  // No S-box is loaded, so the vector is checked under the table the object starts with.
  cryptolib::TMAC_CBC<cryptolib::CGOST2814789> mac;
  mac.SetKey(key.data());
  uint8_t whole[4], chunked[4];
  mac.Update(pt.data(), static_cast<uint32_t>(pt.size()));
  mac.Finish(whole);
  EXPECT_EQ(ToHex(whole, 4), v.at("mac"));
  // SetKey ran once, so each pass also relies on Finish leaving the object keyed and ready for a
  // new message. Steps of 1 and 3 split blocks (with 3, the third piece covers bytes 6 to 8),
  // while 8 feeds whole blocks.
  for (uint32_t step : {1u, 3u, 8u}) {
    for (uint32_t at = 0; at < pt.size(); at += step)
      mac.Update(pt.data() + at, std::min<uint32_t>(step, static_cast<uint32_t>(pt.size()) - at));
    mac.Finish(chunked);
    EXPECT_EQ(ToHex(chunked, 4), v.at("mac")) << step;
  }
}

// Our object under the engine's S-box.
std::unique_ptr<cryptolib::ISymCipher, Releaser> Keyed(uint32_t mode, const Bytes& key, const Bytes& iv, bool encrypt) {
  auto c = New(GostCode(mode));
  const Bytes cells = SBoxCells("GOST28147_89_CRYPTOPRO_A_PARAMSET");
  if (!c || c->SetParam(0, cells.data(), 128, 0) != 0) return nullptr;
  // The key goes in before the IV because the counter mode refuses an IV without a key. Any
  // failing status gives nullptr, which callers must check before use.
  if (c->SetKey(key.data(), 256, encrypt ? 1 : 0) != 0 || c->SetIV(iv.data(), 8) != 0) return nullptr;
  return c;
}

// Returns the engine's output, or an empty buffer when the cipher is missing or a call fails, so
// callers compare the size before the bytes.
Bytes Engine(int nid, const Bytes& key, const Bytes& iv, const Bytes& in, bool encrypt) {
  const EVP_CIPHER* cipher = vytest::GostEngineCipher(nid);
  if (cipher == nullptr) return {};
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  Bytes out(in.size() + 16);
  int n1 = 0, n2 = 0;
  bool ok = EVP_CipherInit_ex(ctx, cipher, vytest::GostEngine(), key.data(), iv.data(), encrypt ? 1 : 0) == 1;
  // With padding on, CBC would add a block to whole-block input and the output would no longer be
  // as long as the input.
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  ok = ok && EVP_CipherUpdate(ctx, out.data(), &n1, in.data(), static_cast<int>(in.size())) == 1;
  ok = ok && EVP_CipherFinal_ex(ctx, out.data() + n1, &n2) == 1;
  // Freed ahead of the status check, so the failing path releases the context too.
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) return {};
  out.resize(static_cast<size_t>(n1 + n2));
  return out;
}

// The engine's modes and ours: CFB, gamming and CBC.
struct EngineMode {
  int nid;
  uint32_t mode;
  // True if the mode takes any length; false if it needs whole 8-byte blocks, in which case the
  // tests skip other lengths.
  bool stream;
};
const EngineMode kEngineModes[] = {{NID_id_Gost28147_89, 3, true}, {NID_gost89_cnt, 5, true}, {NID_gost89_cbc, 4, false}};

// Encrypts `data` in one call as the engine does, and decrypts it back.
void ExpectEngineRoundTrip(const EngineMode& c, const Bytes& key, const Bytes& iv, const Bytes& data) {
  const size_t length = data.size();
  const Bytes expected = Engine(c.nid, key, iv, data, true);
  // Also catches a failed engine call, since its empty result cannot match the nonzero lengths
  // used here. A failed ASSERT leaves only this helper, and the calling loop goes on to the next
  // length.
  ASSERT_EQ(expected.size(), length) << c.nid;
  auto enc = Keyed(c.mode, key, iv, true);
  auto dec = Keyed(c.mode, key, iv, false);
  ASSERT_TRUE(enc && dec);
  Bytes ours(length + 8), back(length + 8);
  uint32_t written = 0;
  ASSERT_EQ(enc->Final(ours.data(), &written, data.data(), static_cast<uint32_t>(length), 8, 0), 0);
  ours.resize(written);
  EXPECT_EQ(ToHex(ours), ToHex(expected)) << c.nid << " " << length;
  ASSERT_EQ(dec->Final(back.data(), &written, ours.data(), static_cast<uint32_t>(length), 8, 0), 0);
  back.resize(written);
  EXPECT_EQ(ToHex(back), ToHex(data)) << c.nid << " " << length;
}

TEST(Gost28147Modes, MatchGostEngine) {
  VY_NEED_ORACLE(vytest::Oracle::kGostEngine);
  for (const auto& c : kEngineModes) {
    // One block, 12 blocks, 127 blocks, and 5 blocks with a 5-byte tail.
    for (size_t length : {size_t(8), size_t(96), size_t(1016), size_t(45)}) {
      if (!c.stream && length % 8 != 0) continue;
      ExpectEngineRoundTrip(c, Pattern(32, static_cast<uint8_t>(length)), Pattern(8, 0x5A),
                            Pattern(length, static_cast<uint8_t>(c.mode)));
    }
  }
}

// Every length up to 40 blocks and some past the pass of 64 blocks that the
// counter mode and CBC decryption run together, each in one call.
TEST(Gost28147Modes, EveryLengthMatchesGostEngine) {
  VY_NEED_ORACLE(vytest::Oracle::kGostEngine);
  std::vector<size_t> lengths;
  for (size_t n = 1; n <= 320; ++n) lengths.push_back(n);
  // In blocks: 63, 64 and 65 around the edge of a pass, 65 with a 7-byte tail, and 127, which is
  // one pass and 63 more.
  for (size_t n : {504, 512, 520, 527, 1016}) lengths.push_back(n);
  for (const auto& c : kEngineModes) {
    for (size_t length : lengths) {
      if (!c.stream && length % 8 != 0) continue;
      ExpectEngineRoundTrip(c, Pattern(32, static_cast<uint8_t>(length * 7)), Pattern(8, static_cast<uint8_t>(length)),
                            Pattern(length, static_cast<uint8_t>(c.mode + length)));
    }
  }
}

// OFB over GOST 28147-89 is the SP 800-38A construction; its keystream is
// what the engine's CFB gives for an all-zero plaintext.
TEST(Gost28147Modes, OfbKeystreamMatchesEngineCfbOfZeros) {
  VY_NEED_ORACLE(vytest::Oracle::kGostEngine);
  const Bytes key = Pattern(32, 0x21), iv = Pattern(8, 0x33), data = Pattern(203, 4);
  // CFB encrypts the previous ciphertext block and XORs in the plaintext. With zero plaintext the
  // ciphertext is the cipher output itself, so the feedback is the same as in OFB.
  Bytes keystream = Engine(NID_id_Gost28147_89, key, iv, Bytes(data.size(), 0), true);
  ASSERT_EQ(keystream.size(), data.size());
  // From here the buffer holds the expected output, no longer the keystream.
  for (size_t i = 0; i < data.size(); ++i) keystream[i] ^= data[i];
  // OFB XORs the same keystream either way, so both directions must turn the same input into the
  // same output.
  for (uint32_t direction : {1u, 0u}) {
    auto c = Keyed(2, key, iv, direction == 1);
    ASSERT_TRUE(c);
    Bytes out(data.size());
    uint32_t written = 0;
    ASSERT_EQ(c->Final(out.data(), &written, data.data(), static_cast<uint32_t>(data.size()), 8, 0), 0);
    EXPECT_EQ(ToHex(out), ToHex(keystream)) << direction;
  }
}

TEST(Gost28147Mac, MatchesGostEngine) {
  VY_NEED_ORACLE(vytest::Oracle::kGostEngine);
  const EVP_MD* md = vytest::GostEngineDigest(NID_id_Gost28147_89_MAC);
  ASSERT_NE(md, nullptr);
  constexpr int kSetKey = 0x1000 + 4;  // the engine's EVP_MD_CTRL_SET_KEY
  const Bytes cells = SBoxCells("GOST28147_89_CRYPTOPRO_A_PARAMSET");
  // Two whole blocks, two and a single byte, eight, and 37 with a 4-byte tail.
  for (size_t length : {size_t(16), size_t(17), size_t(64), size_t(300)}) {
    const Bytes key = Pattern(32, static_cast<uint8_t>(length + 1)), data = Pattern(length, 3);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // The buffer is larger than the MAC; the check of n below confirms that 4 bytes came back.
    uint8_t expected[8] = {};
    unsigned int n = 0;
    ASSERT_EQ(EVP_DigestInit_ex(ctx, md, vytest::GostEngine()), 1);
    ASSERT_EQ(EVP_MD_CTX_ctrl(ctx, kSetKey, 32, const_cast<uint8_t*>(key.data())), 1);
    ASSERT_EQ(EVP_DigestUpdate(ctx, data.data(), data.size()), 1);
    ASSERT_EQ(EVP_DigestFinal_ex(ctx, expected, &n), 1);
    EVP_MD_CTX_free(ctx);
    ASSERT_EQ(n, 4u);
    cryptolib::TMAC_CBC<cryptolib::CGOST2814789> mac;
    ASSERT_EQ(mac.SetSBox(0, cells.data(), 128, 0), 0);
    mac.SetKey(key.data());
    uint8_t ours[4];
    mac.Update(data.data(), static_cast<uint32_t>(data.size()));
    mac.Finish(ours);
    EXPECT_EQ(ToHex(ours, 4), ToHex(expected, 4)) << length;
  }
}

// The gamma counters: N4 modulo 2^32 - 1 through an end-around carry.
TEST(Gost28147Modes, GammaStepEdges) {
  using G = cryptolib::T_CTR_Gost28147;
  // The sum is exactly 2^32: the word wraps to 0 and the carry is added back, giving 1.
  uint32_t n3 = 0, n4 = 0u - G::kC1;
  G::Step(n3, n4);
  EXPECT_EQ(n4, 1u);
  // The sum is 0xFFFFFFFF with no carry, so it stays as it is and is not reduced to 0.
  n4 = 0xFFFFFFFFu - G::kC1;
  G::Step(n3, n4);
  EXPECT_EQ(n4, 0xFFFFFFFFu);
  // N3 is set afresh because the two steps above advanced it. Its sum also reaches 2^32, but the
  // carry is dropped and 0 remains.
  n3 = 0u - G::kC2;
  G::Step(n3, n4);
  EXPECT_EQ(n3, 0u);
}

TEST(Gost28147Modes, CounterModeNeedsKeyBeforeIV) {
  auto c = New(GostCode(5));
  const Bytes iv(8, 1), key(32, 2);
  // The refused call must leave no trace, so IsIVSet still reports 0.
  EXPECT_EQ(c->SetIV(iv.data(), 8), -11);
  EXPECT_EQ(c->IsIVSet(), 0u);
  ASSERT_EQ(c->SetKey(key.data(), 256, 1), 0);
  EXPECT_EQ(c->SetIV(iv.data(), 8), 0);
  EXPECT_EQ(c->SetKey(key.data(), 128, 1), -9);
}

TEST(Gost28147Modes, SBoxParameter) {
  auto c = New(GostCode(1));
  EXPECT_EQ(c->GetParamCount(), 1u);
  std::vector<uint8_t> table(4096);
  // The size goes in as the buffer's capacity and comes back as the size needed. 100 is too small,
  // and the failed call itself sets the 4096 that lets the next one succeed.
  uint32_t size = 100, format = 0;
  EXPECT_EQ(c->GetParam(0, table.data(), &size, &format), -6);
  EXPECT_EQ(size, 4096u);
  EXPECT_EQ(c->GetParam(0, table.data(), &size, &format), 0);
  EXPECT_EQ(format, 3u);
  EXPECT_EQ(c->GetParam(1, table.data(), &size, &format), -5);
  Bytes bad = SBoxCells("DSTU4145_DKE1");
  bad[1] = bad[0];  // a repeated entry in the first row
  EXPECT_EQ(c->SetParam(0, bad.data(), 128, 0), -8);
  // The same bad table gives -5 here rather than -8: the index is reported ahead of the contents.
  EXPECT_EQ(c->SetParam(1, bad.data(), 128, 0), -5);
  EXPECT_EQ(c->SetParam(0, nullptr, 128, 0), -14);
}

}  // namespace

namespace {

// The ECB entry points the generators call: n blocks at once equal n calls
// of one block; a count of 0 writes nothing.
TEST(EcbEntryPoints, BlockCountsAgree) {
  // 64 bytes make eight GOST blocks or four AES blocks, so both ciphers share the buffers.
  const symtest::Bytes key = symtest::Pattern(32, 1), data = symtest::Pattern(64, 2);
  cryptolib::Gost28147BlockCipher gost;
  ASSERT_EQ(gost.SetKey(key.data(), 256, true), 0);
  cryptolib::AesBlockCipher<256> aes;
  ASSERT_EQ(aes.SetKey(key.data(), 256, true), 0);
  // The 0xAA fill makes a stray write visible; the last check covers the zero-count calls of both
  // ciphers.
  symtest::Bytes all(64), single(64), untouched(64, 0xAA);
  gost.EncryptBlocks(all.data(), data.data(), 8);
  for (int i = 0; i < 8; ++i) gost.EncryptBlocks(single.data() + 8 * i, data.data() + 8 * i, 1);
  EXPECT_EQ(all, single);
  gost.EncryptBlocks(untouched.data(), data.data(), 0);
  aes.EncryptBlocks(all.data(), data.data(), 4);
  for (int i = 0; i < 4; ++i) aes.EncryptBlocks(single.data() + 16 * i, data.data() + 16 * i, 1);
  EXPECT_EQ(all, single);
  aes.EncryptBlocks(untouched.data(), data.data(), 0);
  EXPECT_EQ(untouched, symtest::Bytes(64, 0xAA));
}

}  // namespace
