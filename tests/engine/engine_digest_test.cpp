// The engine's digest records through EVP and the openssl command: published
// vectors, OpenSSL's provider digests (SHA family), Debian's GOST engine
// (GOST R 34.11-94 under the CryptoPro hash S-box), and the context life
// cycle OpenSSL drives (initialise again, copy after final, reuse).
#include <gtest/gtest.h>
#include <openssl/engine.h>
#include <openssl/evp.h>
#include <openssl/objects.h>

#include <string>
#include <vector>

#include "tests/engine/engine_evp.h"
#include "tests/support/oracle.h"

namespace {

using enginetest::Bytes;
using enginetest::Engine;
using enginetest::EngineDigest;
using vytest::Hex;
using enginetest::kSetSbox;
using vytest::ToHex;

// The digest of `data` given in two updates split at `split`, with an
// optional S-box control right after init. Empty on any failure.
Bytes Digest(const EVP_MD* md, const Bytes& data, size_t split = 0, const Bytes& sbox = {}) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned length = 0;
  bool ok = EVP_DigestInit_ex(ctx, md, md == nullptr || EVP_MD_get0_provider(md) != nullptr ? nullptr : Engine()) == 1;
  if (ok && !sbox.empty()) ok = EVP_MD_CTX_ctrl(ctx, kSetSbox, static_cast<int>(sbox.size()), (void*)sbox.data()) == 1;
  ok = ok && EVP_DigestUpdate(ctx, data.data(), split) == 1 &&
       EVP_DigestUpdate(ctx, data.data() + split, data.size() - split) == 1 &&
       EVP_DigestFinal_ex(ctx, out.data(), &length) == 1;
  EVP_MD_CTX_free(ctx);
  out.resize(ok ? length : 0);
  return out;
}

Bytes Gost34311Message(const vytest::Block& v) {
  const int repeat = std::stoi(v.at("repeat"));
  if (repeat == 1) return Hex(v.at("message"));
  Bytes m;
  for (int i = 0; i < repeat; ++i) m.insert(m.end(), v.at("message_ascii").begin(), v.at("message_ascii").end());
  return m;
}

class EngineDigests : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(Engine(), nullptr) << "the engine did not load"; }
};

// Every GOST 34.311 set of the vector file (the DSTU 4145 box is the default;
// the others come through the control) and every whole-byte DSTU 7564 example.
TEST_F(EngineDigests, PublishedVectors) {
  int gost = 0;
  const auto& vectors = enginetest::VectorFileNamed("gost28147-gost34311-vectors.txt");
  for (const auto& name : vectors.Names()) {
    if (name.rfind("GOST34311_", 0) != 0) continue;
    SCOPED_TRACE(name);
    const auto& v = vectors[name];
    const Bytes sbox = v.at("sbox") == "DSTU4145_DKE1" ? Bytes{} : enginetest::PackedSbox(v.at("sbox"));
    const Bytes message = Gost34311Message(v);
    EXPECT_EQ(ToHex(Digest(EngineDigest("dstu34311"), message, message.size() / 3, sbox)), v.at("digest"));
    ++gost;
  }
  EXPECT_EQ(gost, 30);

  const struct {
    const char* bits;
    const char* digest;
  } kupynas[] = {{"256", "Dstu7564_256"}, {"384", "Dstu7564_384"}, {"512", "Dstu7564_512"}};
  int kupyna = 0;
  const auto& file = enginetest::VectorFileNamed("dstu7564-kupyna.txt");
  for (const auto& name : file.Names()) {
    const auto& v = file[name];
    if (!v.count("hash_bits") || std::stoi(v.at("message_bits")) % 8 != 0) continue;
    for (const auto& k : kupynas) {
      if (v.at("hash_bits") != k.bits) continue;
      SCOPED_TRACE(name);
      const Bytes message = Hex(v.count("message") ? v.at("message") : "");
      EXPECT_EQ(ToHex(Digest(EngineDigest(k.digest), message, message.size() / 2)), v.at("hash"));
      ++kupyna;
    }
  }
  EXPECT_GE(kupyna, 10);
}

// The provider's digest, computed while the engine's digests are not
// registered, so that OpenSSL cannot route it to the engine.
Bytes ProviderDigest(const char* name, const Bytes& data) {
  ENGINE_unregister_digests(Engine());
  EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
  Bytes out = md != nullptr ? Digest(md, data) : Bytes{};
  EVP_MD_free(md);
  ENGINE_register_digests(Engine());
  return out;
}

TEST_F(EngineDigests, ShaFamilyMatchesProviderDigests) {
  const struct {
    const char* engineName;
    const char* providerName;
    size_t size;
  } digests[] = {
      {"SHA1", "SHA1", 20},         {"SHA224", "SHA2-224", 28},   {"SHA256", "SHA2-256", 32},
      {"SHA384", "SHA2-384", 48},   {"SHA512", "SHA2-512", 64},   {"SHA3-224", "SHA3-224", 28},
      {"SHA3-256", "SHA3-256", 32}, {"SHA3-384", "SHA3-384", 48}, {"SHA3-512", "SHA3-512", 64},
  };
  vytest::StartTestStream("ShaFamilyMatchesProviderDigests");
  for (const auto& d : digests) {
    const EVP_MD* md = EngineDigest(d.engineName);
    ASSERT_NE(md, nullptr) << d.engineName;
    EXPECT_EQ(EVP_MD_size(md), static_cast<int>(d.size));
    for (size_t length : {0, 1, 55, 56, 63, 64, 65, 111, 112, 127, 128, 129, 143, 144, 1000}) {
      const Bytes message = enginetest::RandomBytes(length);
      const Bytes expected = ProviderDigest(d.providerName, message);
      ASSERT_EQ(expected.size(), d.size) << d.providerName;
      for (size_t split : {size_t{0}, length / 2, length}) {
        EXPECT_EQ(Digest(md, message, split), expected) << d.engineName << " length " << length << " split " << split;
      }
    }
  }
}

TEST_F(EngineDigests, Gost34311MatchesDebianGostEngine) {
  VY_NEED_ORACLE(vytest::Oracle::kGostEngine);
  const EVP_MD* theirs = vytest::GostEngineDigest(NID_id_GostR3411_94);
  ASSERT_NE(theirs, nullptr);
  const Bytes cryptoPro = enginetest::PackedSbox("GOSTR3411_94_CRYPTOPRO_PARAMSET");
  vytest::StartTestStream("Gost34311MatchesDebianGostEngine");
  // The empty message is left out: md_gost94 answers 3F25BC1F.. for it, not
  // the published CryptoPro value 981E5F3C.. (checked in PublishedVectors).
  for (size_t length = 1; length < 200; length += 13) {
    const Bytes message = enginetest::RandomBytes(length);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    Bytes expected(32);
    unsigned n = 0;
    ASSERT_EQ(EVP_DigestInit_ex(ctx, theirs, vytest::GostEngine()), 1);
    ASSERT_EQ(EVP_DigestUpdate(ctx, message.data(), message.size()), 1);
    ASSERT_EQ(EVP_DigestFinal_ex(ctx, expected.data(), &n), 1);
    EVP_MD_CTX_free(ctx);
    for (size_t split : {size_t{0}, length / 3, length})
      EXPECT_EQ(Digest(EngineDigest("dstu34311"), message, split, cryptoPro), expected) << length << "/" << split;
  }
}

// Initialising a finished context again (no reset), copying after final,
// copying midway and reusing a context for another digest.
TEST_F(EngineDigests, ContextLifeCycle) {
  const char* names[] = {"SHA1", "SHA256", "SHA3-256", "dstu34311", "Dstu7564_256", "Dstu7564_512"};
  const Bytes first = enginetest::AsciiBytes("first message"), second = enginetest::AsciiBytes("the second one");
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const EVP_MD* md = EngineDigest(name);
    ASSERT_NE(md, nullptr);
    const Bytes expectedFirst = Digest(md, first), expectedSecond = Digest(md, second);
    ASSERT_FALSE(expectedFirst.empty());
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned n = 0;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_MD_CTX* copy = EVP_MD_CTX_new();

    // Midway copy: both finish on their own.
    ASSERT_EQ(EVP_DigestInit_ex(ctx, md, Engine()), 1);
    ASSERT_EQ(EVP_DigestUpdate(ctx, first.data(), 5), 1);
    ASSERT_EQ(EVP_MD_CTX_copy_ex(copy, ctx), 1);
    ASSERT_EQ(EVP_DigestUpdate(ctx, first.data() + 5, first.size() - 5), 1);
    ASSERT_EQ(EVP_DigestFinal_ex(ctx, out.data(), &n), 1);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + n), expectedFirst);
    ASSERT_EQ(EVP_DigestUpdate(copy, first.data() + 5, first.size() - 5), 1);
    ASSERT_EQ(EVP_DigestFinal_ex(copy, out.data(), &n), 1);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + n), expectedFirst);

    // Copy after final: the copy has no object; its update fails cleanly.
    ASSERT_EQ(EVP_MD_CTX_copy_ex(copy, ctx), 1);
    {
      enginetest::StderrCapture quiet;
      EXPECT_EQ(EVP_DigestUpdate(copy, second.data(), second.size()), 0);
      EXPECT_NE(quiet.Stop().find("md update ret->0"), std::string::npos);
    }

    // Initialise the finished context again without a reset: a new object.
    ASSERT_EQ(EVP_DigestInit_ex(ctx, md, Engine()), 1);
    ASSERT_EQ(EVP_DigestUpdate(ctx, second.data(), second.size()), 1);
    ASSERT_EQ(EVP_DigestFinal_ex(ctx, out.data(), &n), 1);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + n), expectedSecond);

    // Initialise again before final: the started object is replaced.
    ASSERT_EQ(EVP_DigestInit_ex(ctx, md, Engine()), 1);
    ASSERT_EQ(EVP_DigestUpdate(ctx, first.data(), first.size()), 1);
    ASSERT_EQ(EVP_DigestInit_ex(ctx, md, Engine()), 1);
    ASSERT_EQ(EVP_DigestUpdate(ctx, second.data(), second.size()), 1);
    ASSERT_EQ(EVP_DigestFinal_ex(ctx, out.data(), &n), 1);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + n), expectedSecond);

    // Reuse for another digest.
    const EVP_MD* other = EngineDigest("SHA512");
    ASSERT_EQ(EVP_DigestInit_ex(ctx, other, Engine()), 1);
    ASSERT_EQ(EVP_DigestUpdate(ctx, first.data(), first.size()), 1);
    ASSERT_EQ(EVP_DigestFinal_ex(ctx, out.data(), &n), 1);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + n), Digest(other, first));
    EVP_MD_CTX_free(copy);
    EVP_MD_CTX_free(ctx);
  }
}

// The S-box control restarts the hash under the box; a wrong length or a
// null box is refused and leaves the running hash as it was.
TEST_F(EngineDigests, Gost34311SboxControl) {
  const EVP_MD* md = EngineDigest("dstu34311");
  const Bytes test = enginetest::PackedSbox("GOSTR3411_94_TEST_PARAMSET");
  const Bytes abc = enginetest::AsciiBytes("abc");
  const auto& vectors = enginetest::VectorFileNamed("gost28147-gost34311-vectors.txt");
  const struct {
    int length;
    bool nullBox;
    int answer;
    const char* expected;  // vector of the digest of "abc" afterwards
  } cases[] = {
      {64, false, 1, "GOST34311_TEST_ABC"},
      {63, false, 0, "GOST34311_DKE1_ABC"},
      {65, false, 0, "GOST34311_DKE1_ABC"},
      {64, true, 0, "GOST34311_DKE1_ABC"},
  };
  Bytes padded = test;
  padded.push_back(0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ASSERT_EQ(EVP_DigestInit_ex(ctx, md, Engine()), 1);
    ASSERT_EQ(EVP_DigestUpdate(ctx, abc.data(), 1), 1);
    EXPECT_EQ(EVP_MD_CTX_ctrl(ctx, kSetSbox, c.length, c.nullBox ? nullptr : (void*)padded.data()), c.answer);
    // A restart drops the byte hashed before it.
    const size_t from = c.answer == 1 ? 0 : 1;
    ASSERT_EQ(EVP_DigestUpdate(ctx, abc.data() + from, abc.size() - from), 1);
    Bytes out(32);
    unsigned n = 0;
    ASSERT_EQ(EVP_DigestFinal_ex(ctx, out.data(), &n), 1);
    EXPECT_EQ(ToHex(out), vectors[c.expected].at("digest"));
    EVP_MD_CTX_free(ctx);
  }
}

// The selector serves the thirteen records; only the national ones enter
// OpenSSL's name table.
TEST_F(EngineDigests, SelectorAndNames) {
  const int* nids = nullptr;
  EXPECT_EQ(ENGINE_get_digests(Engine())(Engine(), nullptr, &nids, 0), 13);
  for (const char* name : {"dstu34311", "Dstu7564_256", "Dstu7564_384", "Dstu7564_512"})
    EXPECT_EQ(EVP_get_digestbyname(name), EngineDigest(name)) << name;
  EXPECT_NE(EVP_get_digestbyname("SHA3-256"), EngineDigest("SHA3-256"));
  EXPECT_NE(EVP_get_digestbyname("SHA256"), EngineDigest("SHA256"));
}

// `openssl dgst -engine velmar_engine` agrees with the EVP values above.
TEST_F(EngineDigests, OpensslDgstCommand) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  const std::string file = enginetest::TempPath("dgst_input");
  vytest::StartTestStream("OpensslDgstCommand");
  const Bytes message = enginetest::RandomBytes(300);
  enginetest::WriteFile(file, message);
  const struct {
    const char* option;
    const char* name;
  } digests[] = {{"sha1", "SHA1"},         {"sha256", "SHA256"},           {"sha512", "SHA512"},
                 {"sha3-384", "SHA3-384"}, {"dstu34311", "dstu34311"},     {"Dstu7564_256", "Dstu7564_256"},
                 {"Dstu7564_384", "Dstu7564_384"}, {"Dstu7564_512", "Dstu7564_512"}};
  for (const auto& d : digests) {
    const auto result = enginetest::RunCommand("openssl dgst -engine velmar_engine -r -" + std::string(d.option) +
                                               " " + file);
    ASSERT_EQ(result.status, 0) << d.option << "\n" << result.output;
    std::string expected = ToHex(Digest(EngineDigest(d.name), message));
    for (auto& ch : expected) ch = static_cast<char>(std::tolower(ch));
    EXPECT_NE(result.output.find(expected + " *"), std::string::npos) << d.option << "\n" << result.output;
  }
}

}  // namespace
