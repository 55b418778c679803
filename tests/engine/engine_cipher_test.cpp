// The engine's cipher records through EVP and `openssl enc`: the published
// GOST 28147, Kalyna and Strumok vectors, Debian's GOST engine (gost89,
// gost89-cnt), Bouncy Castle (Kalyna), OpenSSL's legacy provider (DES,
// triple DES); every message split into two calls at every offset gives the
// output of one call, on every record with padding on and off; the
// parameter DER, exact.
#include <gtest/gtest.h>
#include <openssl/engine.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/engine/engine_cipher_calls.h"
#include "tests/engine/engine_evp.h"
#include "tests/support/file_contents.h"
#include "tests/support/oracle.h"

namespace {

using enginetest::Bytes;
using enginetest::CipherCall;
using enginetest::Crypt;
using enginetest::Engine;
using enginetest::EngineCipher;
using vytest::Hex;
using enginetest::kSetFullIv;
using enginetest::kSetSbox;
using vytest::ToHex;

// One call, then two calls split at every offset, all equal to `expected`;
// a record that takes whole blocks only refuses a split inside a block.
void ExpectEverySplit(const CipherCall& c, const Bytes& in, const Bytes& expected) {
  // The single call is settled first, so the loop below compares split calls with output already
  // checked. A fatal assertion in this helper returns from the helper alone; the calling test goes
  // on to its next statement.
  const auto whole = Crypt(c, in);
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(ToHex(*whole), ToHex(expected));
  // A step of 1 makes every offset acceptable, since split % 1 is 0. With a working block of 32
  // and a 64-byte input, only the splits at 0, 32 and 64 must succeed and the rest must be
  // refused.
  const size_t step = enginetest::TakesWholeBlocksOnly(c.cipher) ? enginetest::WorkingBlock(c.cipher) : 1;
  enginetest::StderrCapture quiet;  // the refusals' log lines
  // Both ends are included, so one of the two parts is empty at split 0 and at split in.size().
  for (size_t split = 0; split <= in.size(); ++split) {
    const auto parts = Crypt(c, in, {split});
    if (split % step != 0) {
      EXPECT_FALSE(parts.has_value()) << "split " << split;
      continue;
    }
    ASSERT_TRUE(parts.has_value()) << "split " << split;
    EXPECT_EQ(ToHex(*parts), ToHex(expected)) << "split " << split;
  }
  quiet.Stop();
  // The refused splits leave entries in OpenSSL's error queue, which is kept per thread; they are
  // dropped here so that a later check of the queue does not find them.
  ERR_clear_error();
}

// A fatal failure in SetUp keeps the test body from running, so the tests use Engine() without
// checking it again. The queue is emptied because some of them judge a refusal by the errors it
// holds.
class EngineCiphers : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(Engine(), nullptr) << "the engine did not load";
    ERR_clear_error();
  }
};

// The DSTU 4145 default S-box vectors; the record names are the system's.
TEST_F(EngineCiphers, Gost28147VectorsAtEverySplit) {
  const auto& vectors = enginetest::VectorFileNamed("gost28147-gost34311-vectors.txt");
  const struct {
    const char* vector;
    const char* name;
  } cases[] = {{"GOST28147_DKE1_ECB", "Gost28147ecb"},
               {"GOST28147_DKE1_CFB", "Gost28147cfb"},
               {"GOST28147_DKE1_CTR", "Gost28147ctr"}};
  for (const auto& t : cases) {
    SCOPED_TRACE(t.vector);
    const auto& v = vectors[t.vector];
    // The lookup goes through OpenSSL's global name table, which could hold a cipher from
    // elsewhere. The pointer comparison below proves that the name leads to the engine's own
    // record before any vector is run on it.
    const EVP_CIPHER* cipher = EVP_get_cipherbyname(t.name);
    ASSERT_NE(cipher, nullptr);
    ASSERT_EQ(cipher, EngineCipher(OBJ_nid2sn(EVP_CIPHER_nid(cipher))));
    // A vector without an IV gets eight zero bytes. Padding stays off, as the call does not set
    // it, and no S-box is given, so the record runs on its default one, the box these vectors were
    // made with.
    CipherCall c{cipher, Engine(), true, Hex(v.at("key")), v.count("iv") ? Hex(v.at("iv")) : Bytes(8)};
    ExpectEverySplit(c, Hex(v.at("plaintext")), Hex(v.at("ciphertext")));
    c.encrypt = false;
    ExpectEverySplit(c, Hex(v.at("ciphertext")), Hex(v.at("plaintext")));
  }
  // ECB declares its block and no IV. With padding off a last partial
  // block is refused in both directions; with padding on it is padded
  // (PKCS#7) and decrypts back.
  const auto& v = vectors["GOST28147_DKE1_ECB"];
  const EVP_CIPHER* record = EVP_get_cipherbyname("Gost28147ecb");
  EXPECT_EQ(EVP_CIPHER_block_size(record), 8);
  EXPECT_EQ(EVP_CIPHER_iv_length(record), 0);
  CipherCall ecb{record, Engine(), true, Hex(v.at("key"))};
  Bytes withPadding = Hex(v.at("plaintext"));
  // The message is cut to 5 bytes and kept as the tail; the second resize then adds 8 - 5 = 3
  // bytes of value 3, which is the PKCS#7 padding EVP should produce itself.
  withPadding.resize(5);
  const Bytes tail = withPadding;
  withPadding.resize(8, 3);
  EXPECT_FALSE(Crypt(ecb, tail).has_value());
  // The hand-padded block is encrypted while padding is still off, so the expected value does not
  // depend on the padding code under test. Only then is padding switched on for the bare tail.
  const auto expected = Crypt(ecb, withPadding);
  ecb.padding = true;
  const auto sealed = Crypt(ecb, tail);
  ASSERT_TRUE(expected && sealed);
  EXPECT_EQ(ToHex(*sealed), ToHex(*expected));
  ecb.encrypt = false;
  // A refusal becomes an empty string here, which cannot equal the five bytes of the tail, so it
  // fails the comparison.
  EXPECT_EQ(ToHex(Crypt(ecb, *sealed).value_or(Bytes{})), ToHex(tail));
  ecb.padding = false;
  EXPECT_FALSE(Crypt(ecb, tail).has_value());
}

// Both sides get the same key, IV and data, and the other engine's output is the reference. Ours
// must reproduce it in two calls and then decrypt it in two calls.
TEST_F(EngineCiphers, Gost28147MatchesDebianGostEngine) {
  VY_NEED_ORACLE(vytest::Oracle::kGostEngine);
  // The other engine is left on its own default S-box, so ours is given this one explicitly. On
  // our default box the two ciphertexts would differ.
  const Bytes cryptoProA = enginetest::PackedSbox("GOST28147_89_CRYPTOPRO_A_PARAMSET");
  const struct {
    int theirs;
    const char* ours;
  } pairs[] = {{NID_id_Gost28147_89, "Gost28147cfb"}, {NID_gost89_cnt, "Gost28147ctr"}};
  vytest::StartTestStream("Gost28147MatchesDebianGostEngine");
  for (const auto& p : pairs) {
    const EVP_CIPHER* theirs = vytest::GostEngineCipher(p.theirs);
    ASSERT_NE(theirs, nullptr) << p.ours;
    // The lengths lie below, at and above the 8-byte block, with longer ones after. Both modes are
    // stream modes, so a partial last block needs no padding.
    for (size_t length : {1, 7, 8, 9, 63, 100, 1000}) {
      SCOPED_TRACE(std::string(p.ours) + " " + std::to_string(length));
      const Bytes key = enginetest::RandomBytes(32), iv = enginetest::RandomBytes(8);
      const Bytes data = enginetest::RandomBytes(length);
      const auto expected = Crypt({theirs, vytest::GostEngine(), true, key, iv}, data);
      ASSERT_TRUE(expected.has_value());
      CipherCall ours{EVP_get_cipherbyname(p.ours), Engine(), true, key, iv, {}, cryptoProA};
      // The split usually falls inside a block: length 100 gives 33, one byte into the fifth
      // block. Length 1 gives 0, an empty first part. Decryption splits elsewhere, at 50 for
      // length 100, so the two directions do not share a boundary.
      EXPECT_EQ(ToHex(Crypt(ours, data, {length / 3}).value_or(Bytes{})), ToHex(*expected));
      ours.encrypt = false;
      EXPECT_EQ(ToHex(Crypt(ours, *expected, {length / 2}).value_or(Bytes{})), ToHex(data));
    }
  }
}

// Kalyna record name of a block size and mode ("ECB" ...): Dstu7624ecb_128.
std::string KalynaName(int blockBits, std::string mode) {
  // The mode is a copy, so lowering it leaves the caller's string alone. The upper-case modes of
  // the vector file and the lower-case literals of the other tests lead to the same record name.
  for (auto& ch : mode) ch = char(std::tolower(ch));
  return "Dstu7624" + mode + "_" + std::to_string(blockBits);
}

// A call on a Kalyna record: the IV through the control where it is longer
// than OpenSSL's 16 bytes.
CipherCall KalynaCall(const std::string& name, bool encrypt, const Bytes& key, const Bytes& iv) {
  CipherCall c{EngineCipher(name.c_str()), Engine(), encrypt, key};
  // A 128-bit block has a 16-byte IV, which EVP's init call can carry. The 32 and 64 bytes of the
  // larger blocks exceed EVP's limit and go into fullIv, leaving iv empty.
  if (iv.size() > 16)
    c.fullIv = iv;
  else
    c.iv = iv;
  return c;
}

TEST_F(EngineCiphers, KalynaVectorsAtEverySplit) {
  int checked = 0;
  const auto& file = enginetest::VectorFileNamed("dstu7624-kalyna-vectors.txt");
  for (const auto& name : file.Names()) {
    const auto& v = file[name];
    // The record name has room for one size, which stands for both block and key, so vectors whose
    // key is longer than the block have no record here and are skipped.
    if (!v.count("block_bits") || v.at("block_bits") != v.at("key_bits")) continue;
    // A vector that names no mode is taken as ECB; modes other than the five listed are passed
    // over.
    const std::string mode = v.count("mode") ? v.at("mode") : "ECB";
    if (mode != "ECB" && mode != "CBC" && mode != "CFB" && mode != "OFB" && mode != "CTR") continue;
    SCOPED_TRACE(name);
    const int bits = std::stoi(v.at("block_bits"));
    // Without an IV in the vector, a block of zeros is used. For 256 bits that is 32 bytes, so
    // KalynaCall puts it in fullIv even when the mode is ECB.
    const Bytes iv = v.count("iv") ? Hex(v.at("iv")) : Bytes(size_t(bits / 8));
    CipherCall c = KalynaCall(KalynaName(bits, mode), true, Hex(v.at("key")), iv);
    ASSERT_NE(c.cipher, nullptr);
    ExpectEverySplit(c, Hex(v.at("plaintext")), Hex(v.at("ciphertext")));
    c.encrypt = false;
    ExpectEverySplit(c, Hex(v.at("ciphertext")), Hex(v.at("plaintext")));
    ++checked;
  }
  // The filters above could skip everything and the test would still pass; this floor rules that
  // out while letting the vector file grow.
  EXPECT_GE(checked, 12);
}

// The requests are collected first and sent to Bouncy Castle in one run. Cases and answers are
// then matched by index, so the two vectors must be filled in the same order.
TEST_F(EngineCiphers, KalynaMatchesBouncyCastle) {
  VY_NEED_ORACLE(vytest::Oracle::kBouncyCastle);
  vytest::StartTestStream("KalynaMatchesBouncyCastle");
  struct Case {
    std::string name;
    Bytes key, iv, data;
  };
  std::vector<Case> cases;
  std::vector<vytest::BcRequest> requests;
  for (int bits : {128, 256, 512}) {
    for (const char* mode : {"ecb", "cbc", "cfb", "ofb", "ctr"}) {
      const size_t size = size_t(bits / 8);
      // ECB and CBC run here without padding and need whole blocks, while the other modes also get
      // a partial one: for 128 bits, 48 bytes against 48 + 5 = 53.
      const bool block = std::string(mode) == "ecb" || std::string(mode) == "cbc";
      Case c{KalynaName(bits, mode), enginetest::RandomBytes(size), enginetest::RandomBytes(size),
             enginetest::RandomBytes(3 * size + (block ? 0 : 5))};
      requests.push_back({std::string("kalyna-") + mode, true, uint32_t(bits), c.key,
                          std::string(mode) == "ecb" ? Bytes{} : c.iv, c.data});
      cases.push_back(c);
    }
  }
  const auto answers = vytest::RunBouncyCastle(requests);
  // A short answer list must stop the test here, because the loop below indexes answers by case
  // number.
  ASSERT_EQ(answers.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const CipherCall c = KalynaCall(cases[i].name, true, cases[i].key, cases[i].iv);
    ASSERT_NE(c.cipher, nullptr);
    // Key and block have the same size in these cases, so the key length gives the block.
    // Splitting after exactly one block is a split that the whole-block records accept as well.
    const size_t block = cases[i].key.size();
    EXPECT_EQ(ToHex(Crypt(c, cases[i].data, {block}).value_or(Bytes{})), answers[i]);
  }
}

// Kalyna-128 ECB and CBC pad as OpenSSL pads: PKCS#7 on encryption (a whole
// block more at a block boundary), checked and stripped on decryption; an
// empty input or a block whose padding is wrong does not decrypt. Kalyna-256
// and -512, whose blocks EVP does not take, cannot pad within what EVP lets
// a record write: with padding on they refuse in both directions, with the
// engine's reason.
TEST_F(EngineCiphers, KalynaPaddingWhereEvpHoldsTheBlock) {
  vytest::StartTestStream("KalynaPaddingWhereEvpHoldsTheBlock");
  enginetest::StderrCapture quiet;
  for (int bits : {128, 256, 512}) {
    for (const char* mode : {"ecb", "cbc"}) {
      const size_t block = size_t(bits / 8);
      SCOPED_TRACE(KalynaName(bits, mode));
      CipherCall plain = KalynaCall(KalynaName(bits, mode), true, enginetest::RandomBytes(block),
                                    enginetest::RandomBytes(block));
      ASSERT_NE(plain.cipher, nullptr);
      // The copy shares key and IV with the unpadded call, so the two outputs can be compared byte
      // for byte.
      CipherCall padded = plain;
      padded.padding = true;
      for (size_t length : {size_t{0}, size_t{1}, block - 1, block, block + 5}) {
        const Bytes message = enginetest::RandomBytes(length);
        Bytes withPadding = message;
        // The padding is built by hand. With a block of 16, length 15 gains one byte of value 1,
        // length 16 gains sixteen of value 16, and length 21 gains eleven of value 11.
        withPadding.resize(length + block - length % block, static_cast<uint8_t>(block - length % block));
        const auto expected = Crypt(plain, withPadding);
        ASSERT_TRUE(expected.has_value());
        if (bits > 128) {
          ERR_clear_error();
          EXPECT_FALSE(Crypt(padded, message).has_value()) << length;
          EXPECT_TRUE(enginetest::ErrorQueueHolds("cipher cannot pad")) << length;
          padded.encrypt = false;
          // The ciphertext offered is that of a correctly padded message, so neither its length
          // nor its padding can be the cause of the refusal.
          EXPECT_FALSE(Crypt(padded, *expected).has_value()) << length;
          EXPECT_TRUE(enginetest::ErrorQueueHolds("cipher cannot pad")) << length;
          // The same call object serves the next length, so its direction has to be put back
          // before leaving the iteration.
          padded.encrypt = true;
          continue;
        }
        EXPECT_EQ(ToHex(Crypt(padded, message).value_or(Bytes{})), ToHex(*expected)) << length;
        padded.encrypt = false;
        // The fallback is a single byte, not an empty value, because for length 0 the message
        // itself is empty and a refusal would otherwise pass as a correct result.
        EXPECT_EQ(ToHex(Crypt(padded, *expected).value_or(Bytes{1})), ToHex(message)) << length;
        padded.encrypt = true;
      }
      Bytes badPadding = enginetest::RandomBytes(block);
      // A last byte of 0 is not valid PKCS#7, whose count runs from 1 to the block size.
      // Encrypting the block with padding off gives a ciphertext that decrypts to exactly this
      // ending.
      badPadding.back() = 0;
      const auto bad = Crypt(plain, badPadding);
      ASSERT_TRUE(bad.has_value());
      padded.encrypt = false;
      EXPECT_FALSE(Crypt(padded, *bad).has_value());
      EXPECT_FALSE(Crypt(padded, Bytes{}).has_value());
    }
  }
  quiet.Stop();
  ERR_clear_error();
}

// The key stream of the standard's examples: the encryption of zeros.
TEST_F(EngineCiphers, StrumokVectorsAtEverySplit) {
  int checked = 0;
  const auto& file = enginetest::VectorFileNamed("dstu8845-strumok.txt");
  for (const auto& name : file.Names()) {
    const auto& v = file[name];
    if (!v.count("keystream")) continue;
    SCOPED_TRACE(name);
    // Key sizes other than 256 go to the 512-bit record.
    const std::string record = v.at("key_bits") == "256" ? "Dstu8845_256" : "Dstu8845_512";
    CipherCall c{EngineCipher(record.c_str()), Engine(), true, Hex(v.at("key"))};
    c.fullIv = Hex(v.at("iv"));
    const Bytes keystream = Hex(v.at("keystream"));
    // The cipher combines data with the key stream by XOR, so zeros of the same length come out as
    // the key stream itself.
    ExpectEverySplit(c, Bytes(keystream.size()), keystream);
    ++checked;
  }
  // The count is exact, so a vector lost from the file or added to it shows up here.
  EXPECT_EQ(checked, 8);
}

TEST_F(EngineCiphers, DesMatchesLegacyProvider) {
  VY_NEED_ORACLE(vytest::Oracle::kLegacyProvider);
  const struct {
    int nid;
    const char* name;
    bool padded;
  } records[] = {{NID_des_ecb, "DES-ECB", true},
                 {NID_des_cbc, "DES-CBC", true},
                 {NID_des_cfb64, "DES-CFB", false},
                 {NID_des_ofb64, "DES-OFB", false},
                 {NID_des_ede3_ecb, "DES-EDE3-ECB", true},
                 {NID_des_ede3_cbc, "DES-EDE3-CBC", true},
                 {NID_des_ede3_cfb64, "DES-EDE3-CFB", false},
                 {NID_des_ede3_ofb64, "DES-EDE3-OFB", false}};
  vytest::StartTestStream("DesMatchesLegacyProvider");
  for (const auto& r : records) {
    SCOPED_TRACE(r.name);
    // Single DES from the legacy provider, triple DES from the default one.
    EVP_CIPHER* legacy = EVP_CIPHER_fetch(vytest::LegacyOracleContext(), r.name, nullptr);
    ASSERT_NE(legacy, nullptr);
    // The engine's record is taken by number from the engine itself, so the reference cipher
    // cannot end up being compared with itself.
    const EVP_CIPHER* ours = ENGINE_get_cipher(Engine(), r.nid);
    ASSERT_NE(ours, nullptr);
    const Bytes key = enginetest::RandomBytes(size_t(EVP_CIPHER_key_length(legacy)));
    const Bytes iv = enginetest::RandomBytes(8);
    // With 8-byte blocks, padding turns 8, 29 and 64 bytes into 16, 32 and 72. The CFB and OFB
    // records run unpadded and keep the length, 29 included.
    for (size_t length : {8, 29, 64}) {
      const Bytes data = enginetest::RandomBytes(length);
      const auto expected = Crypt({legacy, nullptr, true, key, iv, {}, {}, r.padded}, data);
      ASSERT_TRUE(expected.has_value());
      ExpectEverySplit({ours, Engine(), true, key, iv, {}, {}, r.padded}, data, *expected);
      // The reference ciphertext is the input here, so our decryption, padding removal included,
      // is tested on bytes our encryption did not make.
      ExpectEverySplit({ours, Engine(), false, key, iv, {}, {}, r.padded}, *expected, data);
    }
    // EVP_CIPHER_fetch returns a reference that the caller must release. The engine's record is
    // only borrowed and is not freed.
    EVP_CIPHER_free(legacy);
  }
}

// The DER a record's parameter writer gives for a context set up with `c`.
std::optional<Bytes> WriteParameters(const CipherCall& c) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ASN1_TYPE* type = ASN1_TYPE_new();
  std::optional<Bytes> der;
  // The cipher is set first without a key, because a control needs a context that already has its
  // cipher. The S-box and the long IV follow, and the key comes last; any failure skips the
  // remaining steps and no DER is returned.
  bool ok = EVP_CipherInit_ex(ctx, c.cipher, Engine(), nullptr, nullptr, 1) == 1;
  if (ok && !c.sbox.empty()) ok = EVP_CIPHER_CTX_ctrl(ctx, kSetSbox, 64, (void*)c.sbox.data()) == 1;
  if (ok && !c.fullIv.empty())
    ok = EVP_CIPHER_CTX_ctrl(ctx, kSetFullIv, int(c.fullIv.size()), (void*)c.fullIv.data()) == 1;
  // A null cipher keeps the one already set, and a null IV tells EVP that none is supplied, which
  // is how a record with a long IV is left with what the control gave it.
  ok = ok && EVP_CipherInit_ex(ctx, nullptr, nullptr, c.key.data(), c.iv.empty() ? nullptr : c.iv.data(), 1) == 1;
  if (ok && EVP_CIPHER_param_to_asn1(ctx, type) > 0) {
    unsigned char* out = nullptr;
    // With a null output pointer, i2d allocates the buffer itself and returns its length, so the
    // bytes are copied out and the buffer is released with OPENSSL_free.
    const int n = i2d_ASN1_TYPE(type, &out);
    if (n > 0) der = Bytes(out, out + n);
    OPENSSL_free(out);
  }
  ASN1_TYPE_free(type);
  EVP_CIPHER_CTX_free(ctx);
  return der;
}

// Reads `der` as parameters into a context of the record, then decrypts
// `data` with `key`; none when the reader refuses.
std::optional<Bytes> ReadParametersAndDecrypt(const EVP_CIPHER* cipher, const Bytes& der, const Bytes& key,
                                              const Bytes& data) {
  // d2i moves the pointer past what it has read, hence a separate variable. It returns null for
  // bytes that are not valid DER, which the condition below tests first.
  const unsigned char* p = der.data();
  ASN1_TYPE* type = d2i_ASN1_TYPE(nullptr, &p, long(der.size()));
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  std::optional<Bytes> out;
  // The parameters go in before the key, and the key is then set with a null IV so that the IV
  // read from the DER stays in force. An IV passed here would replace it.
  if (type != nullptr && EVP_CipherInit_ex(ctx, cipher, Engine(), nullptr, nullptr, 0) == 1 &&
      EVP_CIPHER_asn1_to_param(ctx, type) > 0 &&
      EVP_CipherInit_ex(ctx, nullptr, nullptr, key.data(), nullptr, 0) == 1) {
    Bytes plain(data.size() + 64);
    int n = 0, m = 0;
    // Padding is on by default in EVP and is switched off after the init calls, since the
    // ciphertexts given to this helper were made without it.
    if (EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
        EVP_CipherUpdate(ctx, plain.data(), &n, data.data(), int(data.size())) == 1 &&
        EVP_CipherFinal_ex(ctx, plain.data() + n, &m) == 1) {
      plain.resize(size_t(n + m));
      out = plain;
    }
  }
  EVP_CIPHER_CTX_free(ctx);
  ASN1_TYPE_free(type);
  return out;
}

TEST_F(EngineCiphers, GostParameterDer) {
  const Bytes key = enginetest::RandomBytes(32), iv = Hex("0102030405060708");
  const Bytes cryptoProA = enginetest::PackedSbox("GOST28147_89_CRYPTOPRO_A_PARAMSET");
  const Bytes defaultBox = enginetest::PackedSbox("DSTU4145_DKE1");
  const EVP_CIPHER* cfb = EVP_get_cipherbyname("Gost28147cfb");
  for (const Bytes& box : {Bytes{}, cryptoProA}) {
    const auto der = WriteParameters({cfb, Engine(), true, key, iv, {}, box});
    ASSERT_TRUE(der.has_value());
    // The sequence holds 2 + 8 bytes of IV and 2 + 64 of S-box, 76 in all, which is 0x4C. With no
    // box chosen, the writer still puts the default one in full.
    EXPECT_EQ(ToHex(*der), "304C0408" + ToHex(iv) + "0440" + ToHex(box.empty() ? defaultBox : box));
    // Read back: IV and S-box as written decrypt what the box encrypted.
    const Bytes data = enginetest::RandomBytes(21);
    const auto cipherText = Crypt({cfb, Engine(), true, key, iv, {}, box}, data);
    ASSERT_TRUE(cipherText.has_value());
    EXPECT_EQ(ReadParametersAndDecrypt(cfb, *der, key, *cipherText), data);
    // One byte short or long: refused.
    Bytes shorter(der->begin(), der->end() - 1);
    // The outer length is changed to match the new size, 0x4B for 75 and 0x4D for 77. The sequence
    // stays well formed on the outside, so it reaches the record's own reader, and the refusal has
    // to come from there.
    shorter[1] = 0x4B;
    Bytes longer = *der;
    longer.push_back(0);
    longer[1] = 0x4D;
    EXPECT_FALSE(ReadParametersAndDecrypt(cfb, shorter, key, *cipherText).has_value());
    EXPECT_FALSE(ReadParametersAndDecrypt(cfb, longer, key, *cipherText).has_value());
  }
}

// Each record must write a sequence with the IV as its only octet string, read it back into a
// fresh context, and refuse it once the inner length is wrong.
TEST_F(EngineCiphers, KalynaAndStrumokParameterDer) {
  const struct {
    const char* name;
    size_t key, iv;
    const char* prefix;
  } cases[] = {{"Dstu7624cbc_128", 16, 16, "30120410"},
               {"Dstu7624ctr_256", 32, 32, "30220420"},
               {"Dstu7624ofb_512", 64, 64, "30420440"},
               {"Dstu8845_256", 32, 32, "30220420"},
               {"Dstu8845_512", 64, 32, "30220420"}};
  vytest::StartTestStream("KalynaAndStrumokParameterDer");
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    const EVP_CIPHER* cipher = EngineCipher(t.name);
    ASSERT_NE(cipher, nullptr);
    const Bytes key = enginetest::RandomBytes(t.key), iv = enginetest::RandomBytes(t.iv);
    CipherCall c{cipher, Engine(), true, key};
    if (t.iv > 16 || std::string(t.name).rfind("Dstu8845", 0) == 0)
      c.fullIv = iv;
    else
      c.iv = iv;
    const auto der = WriteParameters(c);
    ASSERT_TRUE(der.has_value());
    // The prefix carries both lengths: for a 16-byte IV the sequence holds 2 + 16 = 18 bytes,
    // 0x12, and the string 0x10. A 32-byte IV gives 0x22 and 0x20, a 64-byte one 0x42 and 0x40.
    EXPECT_EQ(ToHex(*der), t.prefix + ToHex(iv));
    // Two IV lengths of data are whole blocks for the Kalyna records, whose IV is as long as the
    // block, so the CBC case needs no padding.
    const Bytes data = enginetest::RandomBytes(2 * t.iv);
    const auto cipherText = Crypt(c, data);
    ASSERT_TRUE(cipherText.has_value());
    EXPECT_EQ(ReadParametersAndDecrypt(cipher, *der, key, *cipherText), data);
    Bytes wrong = *der;
    // Byte 3 is the length of the inner string. Lowered from 0x10 to 0x0F, it announces an IV one
    // byte short and leaves a stray byte inside a sequence whose outer length still holds.
    wrong[3] = static_cast<unsigned char>(wrong[3] - 1);
    EXPECT_FALSE(ReadParametersAndDecrypt(cipher, wrong, key, *cipherText).has_value());
  }
}

// Without their full IV the long-IV records refuse to run and to write
// parameters, with the engine's error text; a wrong IV length is refused.
TEST_F(EngineCiphers, LongIvRecordsRefuseWithoutTheirIv) {
  for (const char* name : {"Dstu7624cfb_256", "Dstu7624cbc_512", "Dstu8845_256"}) {
    SCOPED_TRACE(name);
    const EVP_CIPHER* cipher = EngineCipher(name);
    ASSERT_NE(cipher, nullptr);
    // EVP sees an IV within its own limit and a block of one byte, so neither value shows the real
    // sizes. That is why the full IV has to come through the control.
    EXPECT_LE(EVP_CIPHER_iv_length(cipher), 16);
    EXPECT_EQ(EVP_CIPHER_block_size(cipher), 1);
    const Bytes key = enginetest::RandomBytes(size_t(EVP_CIPHER_key_length(cipher)));
    ERR_clear_error();
    // Sixteen bytes given through the ordinary init call do not count as the IV: the writer must
    // still refuse.
    EXPECT_FALSE(WriteParameters({cipher, Engine(), true, key, enginetest::RandomBytes(16)}).has_value());
    char text[256];
    ERR_error_string_n(ERR_peek_error(), text, sizeof text);
    EXPECT_NE(std::string(text).find("cipher iv not set"), std::string::npos) << text;
    ERR_clear_error();
    {
      enginetest::StderrCapture quiet;
      // The 64 bytes are whole blocks for each of these records, so the length cannot be what
      // causes the refusal.
      EXPECT_FALSE(Crypt({cipher, Engine(), true, key, enginetest::RandomBytes(16)}, Bytes(64)).has_value());
      quiet.Stop();
    }
    EXPECT_NE(ERR_peek_error(), 0ul);
    ERR_clear_error();
    // 48 bytes fit none of the three records, which take 32 or 64, so the control gets a length
    // that is wrong for each.
    EXPECT_FALSE(Crypt({cipher, Engine(), true, key, {}, enginetest::RandomBytes(48)}, Bytes(64)).has_value());
    ERR_clear_error();
  }
}

// Both directions, whole blocks and not, padding on and off: a message given
// in two calls, split anywhere, gives what one call gives (the same bytes, or
// the same refusal), and what one call encrypts decrypts back. A record that
// takes whole blocks only refuses a split inside a block.
TEST_F(EngineCiphers, EveryRecordEverySplitEqualsOneCall) {
  vytest::StartTestStream("EveryRecordEverySplitEqualsOneCall");
  const std::vector<int> nids = enginetest::EveryCipherNid();
  ASSERT_EQ(nids.size(), 28u);
  enginetest::StderrCapture quiet;  // the refusals' log lines
  for (int nid : nids) {
    const EVP_CIPHER* cipher = ENGINE_get_cipher(Engine(), nid);
    ASSERT_NE(cipher, nullptr) << OBJ_nid2sn(nid);
    const size_t step = enginetest::TakesWholeBlocksOnly(cipher) ? enginetest::WorkingBlock(cipher) : 1;
    for (bool padding : {false, true}) {
      // 64 is a multiple of every block size in use, from 8 to 64 bytes, while 70 is a multiple of
      // none. With padding off, the second length brings out the refusals.
      for (size_t length : {64, 70}) {
        const std::string where = std::string(OBJ_nid2sn(nid)) + (padding ? " padded " : " unpadded ") +
                                  std::to_string(length);
        CipherCall c = enginetest::RandomCall(cipher, padding);
        const Bytes message = enginetest::RandomBytes(length);
        const auto encrypted = Crypt(c, message);
        c.encrypt = false;
        // When encryption is refused, the message itself stands in as ciphertext, so decryption is
        // still compared between one call and two, whether it succeeds or not.
        const Bytes input = encrypted.value_or(message);
        const auto decrypted = Crypt(c, input);
        if (encrypted) {
          EXPECT_EQ(ToHex(decrypted.value_or(Bytes{})), ToHex(message)) << where;
        }
        for (size_t split = 1; split < length; ++split) {
          const bool insideBlock = split % step != 0;
          c.encrypt = true;
          const auto parts = Crypt(c, message, {split});
          // Two calls must succeed exactly when one call did and the split lies on an allowed
          // boundary. For records without the whole-block rule the step is 1 and the second
          // condition always holds.
          EXPECT_EQ(parts.has_value(), encrypted.has_value() && !insideBlock) << where << " split " << split;
          if (parts && encrypted) {
            EXPECT_EQ(ToHex(*parts), ToHex(*encrypted)) << where << " split " << split;
          }
          c.encrypt = false;
          const auto back = Crypt(c, input, {split});
          EXPECT_EQ(back.has_value(), decrypted.has_value() && !insideBlock) << where << " split " << split;
          if (back && decrypted) {
            EXPECT_EQ(ToHex(*back), ToHex(*decrypted)) << where << " split " << split;
          }
        }
      }
    }
  }
  quiet.Stop();
  ERR_clear_error();
}

// `openssl enc -engine velmar_engine` agrees with the EVP results checked
// above, with its default buffer and with a 5-byte one.
TEST_F(EngineCiphers, OpensslEncCommand) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  vytest::StartTestStream("OpensslEncCommand");
  const std::string in = enginetest::TempPath("enc_in"), out = enginetest::TempPath("enc_out");
  const Bytes data = enginetest::RandomBytes(64);
  enginetest::WriteFile(in, data);
  const char* names[] = {"Gost28147ecb",    "Gost28147cfb",    "Gost28147ctr",    "Dstu7624ecb_128", "Dstu7624cbc_128",
                         "Dstu7624cfb_128", "Dstu7624ofb_128", "Dstu7624ctr_128", "des-cbc",         "des-ede3-cfb"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const EVP_CIPHER* cipher = EVP_get_cipherbyname(name);
    ASSERT_NE(cipher, nullptr);
    // The name may lead to OpenSSL's own cipher, as for the DES names, so only its number is used
    // and the record is then taken from the engine.
    const EVP_CIPHER* ours = ENGINE_get_cipher(Engine(), EVP_CIPHER_nid(cipher));
    ASSERT_NE(ours, nullptr);
    const Bytes key = enginetest::RandomBytes(size_t(EVP_CIPHER_key_length(ours)));
    const Bytes iv = enginetest::RandomBytes(size_t(EVP_CIPHER_iv_length(ours)));
    // Padding is off in this call, which matches -nopad in the commands below; the 64 bytes are
    // whole blocks for all the records named.
    const auto expected = Crypt({ours, Engine(), true, key, iv}, data);
    ASSERT_TRUE(expected.has_value());
    // ECB records take no IV.
    const std::string keyAndIv = " -K " + ToHex(key) + (iv.empty() ? "" : " -iv " + ToHex(iv));
    const auto result = enginetest::RunCommand("openssl enc -engine velmar_engine -e -nopad -" + std::string(name) +
                                               keyAndIv + " -in " + in + " -out " + out);
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(ToHex(vytest::FileBytes(out)), ToHex(*expected));
    // A 5-byte buffer is smaller than the 8- and 16-byte blocks, so the command hands over pieces
    // that end inside a block, and the output must still be the same.
    const auto small = enginetest::RunCommand("openssl enc -engine velmar_engine -e -nopad -bufsize 5 -" +
                                              std::string(name) + keyAndIv + " -in " + in + " -out " + out);
    ASSERT_EQ(small.status, 0) << small.output;
    EXPECT_EQ(ToHex(vytest::FileBytes(out)), ToHex(*expected)) << "-bufsize 5";
  }
}

}  // namespace
