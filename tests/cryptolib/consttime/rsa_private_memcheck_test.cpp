// RSA-2048 private operations under memcheck with the private key's bytes
// marked undefined from the moment they are handed to the key object: the
// key load, every exponentiation and the release of the result must give
// memcheck nothing to report. The key comes from `openssl genpkey` and the
// results are checked against `openssl pkeyutl`; outside valgrind the marks
// do nothing and only the results are checked.
#include <gtest/gtest.h>
#include <valgrind/memcheck.h>

#include <cstdint>
#include <vector>

#include "cryptolib/common/status.h"
#include "tests/cryptolib/rsa/rsa_oracle.h"
#include "tests/cryptolib/rsa/rsa_test_util.h"

namespace cryptolib::test {
namespace {

constexpr int kBits = 2048;
constexpr size_t kBytes = kBits / 8;

struct LoadCase {
  const char* name;
  uint32_t format;
  Bytes (*blob)(const OracleKey&);
  size_t secretFrom;  // where the private numbers begin in the blob
};

// A block below n, big-endian, from the test's seeded stream.
Bytes BlockBelowModulus() {
  Bytes block(kBytes);
  SeededRng rng;
  EXPECT_EQ(rng.GenerateRandom(block.data(), static_cast<uint32_t>(block.size())), kOk);
  block[0] &= 0x3F;
  return block;
}

TEST(SecretRsaKey, LoadAndPrivateOperationRunWithoutSecretBranches) {
  const OracleKey& key = GenpkeyKey(kBits);
  const LoadCase cases[] = {
      {"n | d", 0, PairKeyBlob, kBytes},
      {"n | e | d | p | q | dP | dQ | qInv", 1, FullKeyBlob, kBytes + 4},
  };
  const Bytes block = BlockBelowModulus();
  const Bytes want = PkeyutlRaw(key, block, true);
  ASSERT_EQ(want.size(), kBytes);
  const Bytes input(block.rbegin(), block.rend());
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    SeededRng rng;
    PrivateKeyPtr decryptor = MakeKey(&rng, kBits, 0);
    ASSERT_TRUE(decryptor);
    Bytes blob = c.blob(key);
    VALGRIND_MAKE_MEM_UNDEFINED(blob.data() + c.secretFrom, blob.size() - c.secretFrom);
    ASSERT_EQ(decryptor->SetPrivateKey(blob.data(), static_cast<uint32_t>(blob.size()), 0, c.format), kOk);
    Bytes output(kBytes);
    uint32_t length = static_cast<uint32_t>(output.size());
    ASSERT_EQ(decryptor->Decrypt(input.data(), static_cast<uint32_t>(input.size()), output.data(), &length), kOk);
    VALGRIND_MAKE_MEM_DEFINED(output.data(), output.size());
    EXPECT_EQ(Bytes(output.rbegin(), output.rend()), want);
  }
}

}  // namespace
}  // namespace cryptolib::test
