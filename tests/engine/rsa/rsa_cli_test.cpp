// The openssl command with the engine (found by identifier through
// OPENSSL_ENGINES) against the command without it: signatures (PKCS #1
// v1.5, PSS, X9.31) and encryption (PKCS #1 v1.5, OAEP) interoperate both
// ways for keys of 1024, 2000, 2048 and 4096 bits made by `openssl genpkey`;
// keys the engine generates pass `openssl pkey -check` without it.
#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <string>

#include "tests/cryptolib/rsa/rsa_oracle.h"
#include "tests/support/file_contents.h"
#include "tests/support/oracle.h"

namespace enginetest {
namespace {

using cryptolib::test::Bytes;
using cryptolib::test::GenpkeyKey;
using cryptolib::test::RunCapture;
using cryptolib::test::ScratchDir;
using cryptolib::test::WriteFile;

// Drives the openssl command through the shell and judges each run by its exit status and printed
// text. The parameterised tests run once per size listed here: one side writes a signature or
// ciphertext into a scratch directory and the opposite side consumes it, so an error that one
// implementation makes consistently in both directions still shows. The key generation test has
// its own table of cases and reads the resulting PEM file back in-process through ReadKeyFacts.
constexpr int kKeySizes[] = {1024, 2000, 2048, 4096};

// One openssl command, with the engine or without it; its exit status and
// what it wrote to both streams.
struct Outcome {
  // Starts nonzero so that an outcome never filled in does not read as success. The generation
  // test applies WIFEXITED to it, so it is handled as a wait status, not a bare exit code.
  int status = -1;
  std::string output;
};

Outcome Openssl(const std::string& arguments, bool withEngine) {
  // The conditional binds more loosely than +, so it picks between two whole command lines. The
  // variable assignment in front applies to that single command, and -engine comes last, so the
  // arguments must begin with the subcommand and end where another option may follow.
  const std::string command = withEngine ? "OPENSSL_ENGINES=" VY_TEST_BIN_DIR " openssl " + arguments +
                                               " -engine velmar_engine 2>&1"
                                         : "openssl " + arguments + " 2>&1";
  Outcome outcome;
  outcome.output = RunCapture(command, &outcome.status);
  return outcome;
}

std::string Side(bool withEngine) { return withEngine ? "engine" : "stock"; }

class EngineRsaCli : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { VY_NEED_ORACLE(vytest::Oracle::kOpensslCli); }
};

TEST_P(EngineRsaCli, SignaturesInteroperateBothWays) {
  const auto& key = GenpkeyKey(GetParam());
  const std::string dir = ScratchDir();
  const std::string digest = dir + "/digest.bin", signature = dir + "/signature.bin";
  // pkeyutl signs this input as a finished digest, so its 32 bytes must match the length of
  // SHA-256 named in the options.
  WriteFile(digest, Bytes(32, 0xA7));
  // Signing and verifying get the same options, so both sides use a 32-byte PSS salt and not their
  // own defaults.
  const struct {
    const char* name;
    std::string options;
  } modes[] = {
      {"PKCS #1 v1.5", "-pkeyopt digest:sha256"},
      {"PSS", "-pkeyopt digest:sha256 -pkeyopt rsa_padding_mode:pss -pkeyopt rsa_pss_saltlen:32"},
      {"X9.31", "-pkeyopt digest:sha256 -pkeyopt rsa_padding_mode:x931"},
  };
  for (const auto& mode : modes) {
    for (bool engineSigns : {true, false}) {
      SCOPED_TRACE(std::string(mode.name) + ", signed by " + Side(engineSigns));
      const Outcome signing =
          Openssl("pkeyutl -sign -inkey " + key.pemPath + " -in " + digest + " -out " + signature + " " + mode.options,
                  engineSigns);
      // Must stop here: the signature file is reused by every round, and verifying after a failed
      // signing could read the previous round's file.
      ASSERT_EQ(signing.status, 0) << signing.output;
      const Outcome verifying = Openssl("pkeyutl -verify -inkey " + key.pemPath + " -in " + digest + " -sigfile " +
                                            signature + " " + mode.options,
                                        !engineSigns);
      EXPECT_EQ(verifying.status, 0) << verifying.output;
      EXPECT_NE(verifying.output.find("Signature Verified Successfully"), std::string::npos) << verifying.output;
    }
  }
}

TEST_P(EngineRsaCli, EncryptionInteroperatesBothWays) {
  const auto& key = GenpkeyKey(GetParam());
  const std::string dir = ScratchDir();
  const std::string message = dir + "/message.bin", sealed = dir + "/sealed.bin", opened = dir + "/opened.bin";
  // Ten bytes fit every case; the tightest is OAEP with SHA-256 at 1024 bits, which leaves 128 - 2
  // * 32 - 2 = 62 bytes.
  const Bytes text = {'e', 'n', 'g', 'i', 'n', 'e', ' ', 'r', 's', 'a'};
  WriteFile(message, text);
  const struct {
    const char* name;
    std::string options;
  } modes[] = {
      {"PKCS #1 v1.5", ""},
      {"OAEP", "-pkeyopt rsa_padding_mode:oaep -pkeyopt rsa_oaep_md:sha256"},
  };
  for (const auto& mode : modes) {
    for (bool engineEncrypts : {true, false}) {
      SCOPED_TRACE(std::string(mode.name) + ", encrypted by " + Side(engineEncrypts));
      const Outcome encrypting =
          Openssl("pkeyutl -encrypt -inkey " + key.pemPath + " -in " + message + " -out " + sealed + " " + mode.options,
                  engineEncrypts);
      ASSERT_EQ(encrypting.status, 0) << encrypting.output;
      const Outcome decrypting =
          Openssl("pkeyutl -decrypt -inkey " + key.pemPath + " -in " + sealed + " -out " + opened + " " + mode.options,
                  !engineEncrypts);
      // A failed decryption must end the test, since the file left by an earlier round holds the
      // same text and would compare equal.
      ASSERT_EQ(decrypting.status, 0) << decrypting.output;
      EXPECT_EQ(vytest::FileBytes(opened), text);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(GenpkeyKeys, EngineRsaCli, ::testing::ValuesIn(kKeySizes));

// The bits and the public exponent of a PEM key.
void ReadKeyFacts(const std::string& path, int* bits, unsigned long* exponent) {
  FILE* f = fopen(path.c_str(), "r");
  EVP_PKEY* key = f ? PEM_read_PrivateKey(f, nullptr, nullptr, nullptr) : nullptr;
  if (f) fclose(f);
  // A fatal assertion returns from this helper alone; the caller carries on with its zeros, which
  // then fail its own comparisons.
  ASSERT_NE(key, nullptr);
  *bits = EVP_PKEY_get_bits(key);
  // Left null so that the call below allocates the number, which this function must then free.
  BIGNUM* e = nullptr;
  ASSERT_EQ(EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_E, &e), 1);
  *exponent = BN_get_word(e);
  BN_free(e);
  EVP_PKEY_free(key);
}

TEST(EngineRsaCliKeys, GenpkeyWithTheEngine) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  const struct {
    int bits;
    unsigned long exponent;
    bool made;
    // The size expected in the finished key, which may exceed the size asked for: 2000 gives 2048.
    // Not read when made is false.
    int modulusBits;
  } cases[] = {
      {2048, 65537, true, 2048},
      {2000, 65537, true, 2048},  // the library's next size
      {1024, 7, true, 1024},      // OpenSSL's own generator
      {16385, 65537, false, 0},
  };
  const std::string out = ScratchDir() + "/generated.pem";
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, e " << c.exponent);
    // Removes the previous case's key, so a command that wrote nothing cannot pass on an old file.
    std::remove(out.c_str());
    const Outcome generating = Openssl("genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:" + std::to_string(c.bits) +
                                           " -pkeyopt rsa_keygen_pubexp:" + std::to_string(c.exponent) + " -out " + out,
                                       true);
    if (!c.made) {
      EXPECT_NE(generating.status, 0);
      EXPECT_TRUE(WIFEXITED(generating.status)) << "a refusal, not a crash";
      EXPECT_NE(generating.output.find("Moduli above 16384 bits are not supported"), std::string::npos)
          << generating.output;
      continue;
    }
    ASSERT_EQ(generating.status, 0) << generating.output;
    const Outcome checking = Openssl("pkey -check -noout -in " + out, false);
    EXPECT_EQ(checking.status, 0) << checking.output;
    EXPECT_NE(checking.output.find("Key is valid"), std::string::npos) << checking.output;
    int bits = 0;
    unsigned long exponent = 0;
    ReadKeyFacts(out, &bits, &exponent);
    EXPECT_EQ(bits, c.modulusBits);
    EXPECT_EQ(exponent, c.exponent);
  }
}

}  // namespace
}  // namespace enginetest
