// The engine's digest records through EVP and the openssl command: published
// vectors, OpenSSL's provider digests (SHA family), Debian's GOST engine
// (GOST R 34.11-94 under the CryptoPro hash S-box), and the context life
// cycle OpenSSL drives (initialise again, copy after final, reuse).
#include <gtest/gtest.h>
#include <openssl/engine.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/objects.h>

#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/engine_evp.h"
#include "tests/support/bc_oracle.h"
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

// OpenSSL's HMAC (HMAC_CTX, which takes the record's block size) on an
// engine record; empty on failure.
Bytes EngineHmac(const EVP_MD* md, const Bytes& key, const Bytes& data) {
  HMAC_CTX* ctx = HMAC_CTX_new();
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned length = 0;
  const bool ok = ctx != nullptr && HMAC_Init_ex(ctx, key.data(), int(key.size()), md, Engine()) == 1 &&
                  HMAC_Update(ctx, data.data(), data.size()) == 1 && HMAC_Final(ctx, out.data(), &length) == 1;
  HMAC_CTX_free(ctx);
  out.resize(ok ? length : 0);
  return out;
}

// Python's hmac for "name keyhex datahex" lines (hashlib names), one hex
// answer a line.
std::vector<std::string> PythonHmac(const std::vector<std::string>& lines) {
  const std::string script = enginetest::TempPath("hmac.py"), input = enginetest::TempPath("hmac.in");
  std::ofstream(script) << "import hashlib, hmac, sys\n"
                           "for line in open(sys.argv[1]):\n"
                           "    name, key, data = line.split()\n"
                           "    print(hmac.new(bytes.fromhex(key), bytes.fromhex(data), name).hexdigest().upper())\n";
  {
    std::ofstream file(input);
    for (const auto& line : lines) file << line << '\n';
  }
  const auto result = enginetest::RunCommand("python3 " + script + " " + input);
  std::vector<std::string> answers;
  std::istringstream text(result.output);
  for (std::string line; std::getline(text, line);) answers.push_back(line);
  return answers;
}

// Every digest record under OpenSSL's HMAC, keys shorter than, as long as and
// longer than the block: SHA against Python's hmac (standard blocks), the
// national hashes against HMAC over Bouncy Castle's digests with the block
// the records report (32 bytes).
TEST_F(EngineDigests, HmacOnEveryRecordMatchesPythonAndBouncyCastle) {
  VY_NEED_ORACLE(vytest::Oracle::kPython3);
  VY_NEED_ORACLE(vytest::Oracle::kBouncyCastle);
  const struct {
    const char* record;
    const char* python;  // hashlib name, or null: Bouncy Castle's operation
    const char* bouncyCastle;
    int block;
  } digests[] = {{"SHA1", "sha1", nullptr, 64},           {"SHA224", "sha224", nullptr, 64},
                 {"SHA256", "sha256", nullptr, 64},       {"SHA384", "sha384", nullptr, 128},
                 {"SHA512", "sha512", nullptr, 128},      {"SHA3-224", "sha3_224", nullptr, 144},
                 {"SHA3-256", "sha3_256", nullptr, 136},  {"SHA3-384", "sha3_384", nullptr, 104},
                 {"SHA3-512", "sha3_512", nullptr, 72},   {"dstu34311", nullptr, "hmac-gost3411", 32},
                 {"Dstu7564_256", nullptr, "hmac-dstu7564-256", 32},
                 {"Dstu7564_384", nullptr, "hmac-dstu7564-384", 32},
                 {"Dstu7564_512", nullptr, "hmac-dstu7564-512", 32}};
  const int* nids = nullptr;
  ASSERT_EQ(ENGINE_get_digests(Engine())(Engine(), nullptr, &nids, 0), int(std::size(digests)));
  vytest::StartTestStream("HmacOnEveryRecordMatchesPythonAndBouncyCastle");
  std::vector<std::string> ours, pythonLines, pythonOurs;
  std::vector<vytest::BcRequest> requests;
  std::vector<std::string> bcOurs;
  for (const auto& d : digests) {
    const EVP_MD* md = EngineDigest(d.record);
    ASSERT_NE(md, nullptr) << d.record;
    EXPECT_EQ(EVP_MD_block_size(md), d.block) << d.record;
    for (size_t keyLength : {size_t{16}, size_t(d.block), size_t(d.block) + 1, size_t{200}}) {
      const Bytes key = enginetest::RandomBytes(keyLength), data = enginetest::RandomBytes(1 + keyLength % 97);
      const std::string mac = ToHex(EngineHmac(md, key, data));
      ASSERT_FALSE(mac.empty()) << d.record;
      if (d.python != nullptr) {
        pythonLines.push_back(std::string(d.python) + " " + ToHex(key) + " " + ToHex(data));
        pythonOurs.push_back(std::string(d.record) + " key " + std::to_string(keyLength) + ": " + mac);
      } else {
        requests.push_back({d.bouncyCastle, true, uint32_t(8 * d.block), key, {}, data});
        bcOurs.push_back(std::string(d.record) + " key " + std::to_string(keyLength) + ": " + mac);
      }
    }
  }
  const auto pythonAnswers = PythonHmac(pythonLines);
  ASSERT_EQ(pythonAnswers.size(), pythonOurs.size());
  for (size_t i = 0; i < pythonOurs.size(); ++i)
    EXPECT_EQ(pythonOurs[i].substr(pythonOurs[i].find(": ") + 2), pythonAnswers[i]) << pythonOurs[i];
  const auto bcAnswers = vytest::RunBouncyCastle(requests);
  ASSERT_EQ(bcAnswers.size(), bcOurs.size());
  for (size_t i = 0; i < bcOurs.size(); ++i)
    EXPECT_EQ(bcOurs[i].substr(bcOurs[i].find(": ") + 2), bcAnswers[i]) << bcOurs[i];
}

}  // namespace
