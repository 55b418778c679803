// Run with every OpenMP region on one thread: the searches for p and q then
// draw in turn, so one replayed stream gives one key in every method.
#include <gtest/gtest.h>

#include "tests/cryptolib/rsa/keygen_suite.h"

namespace cryptolib::test {
namespace {

TEST(RSAKeyGenerationReplay, EveryMethodGivesTheSameKeyAtOneThread) {
  const uint64_t seed = vytest::NextRandom();
  for (int bits : {512, 1024}) {
    std::vector<uint8_t> reference;
    for (uint32_t mode : kModes) {
      SCOPED_TRACE("mode " + std::to_string(mode));
      StreamRng rng(seed);
      PrivateKeyPtr key = MakeKey(&rng, bits, mode);
      ASSERT_EQ(key->GenerateKeyPair(), kOk);
      CheckGeneratedKey(key.get(), bits);
      const std::vector<uint8_t> exported = ExportKey(key.get(), 1);
      if (reference.empty()) reference = exported;
      EXPECT_EQ(exported, reference);
    }
  }
}

}  // namespace
}  // namespace cryptolib::test
