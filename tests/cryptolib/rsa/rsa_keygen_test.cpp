#include <gtest/gtest.h>

#include "tests/cryptolib/rsa/keygen_suite.h"
#include "tests/support/aligned_allocation_switches.h"
#include "tests/support/omp_team.h"

namespace cryptolib::test {
namespace {

TEST(RSAKeyGeneration, EveryMode512To1024) {
  CheckKeyGenerationAllModes(512);
  CheckKeyGenerationAllModes(1024);
}

TEST(RSAKeyGeneration, EveryMode2048) { CheckKeyGenerationAllModes(2048); }

// Methods 1 to 3 with teams of 2 and 8 inside their sections.
TEST(RSAKeyGeneration, SectionsAtTwoAndEightThreads) {
  StreamRng rng(vytest::NextRandom());
  for (int threads : {2, 8}) {
    const TeamSizeGuard team(threads);
    for (uint32_t mode : {1u, 2u, 3u}) {
      SCOPED_TRACE("mode " + std::to_string(mode) + ", " + std::to_string(threads) + " threads");
      PrivateKeyPtr key = MakeKey(&rng, 1024, mode);
      ASSERT_EQ(key->GenerateKeyPair(), kOk);
      CheckGeneratedKey(key.get(), 1024);
    }
  }
}

// e = 0 asks for a random odd e >= 65537, reported and kept; e = 3 makes
// both primes 2 mod 3; a second key differs and keeps e.
TEST(RSAKeyGeneration, Exponents) {
  StreamRng rng(vytest::NextRandom());
  for (uint32_t mode : kModes) {
    PrivateKeyPtr key = MakeKey(&rng, 512, mode);
    const uint32_t zero = 0;
    ASSERT_EQ(key->SetParam(0, &zero, 4, 0), kOk);
    ASSERT_EQ(key->GenerateKeyPair(), kOk);
    uint32_t e = 0;
    uint32_t length = 4;
    ASSERT_EQ(key->GetParam(0, &e, &length, 0), kOk);
    EXPECT_EQ(e & 1u, 1u);
    EXPECT_GE(e, 65537u);
    uint32_t exported = 0;
    CheckGeneratedKey(key.get(), 512, &exported);
    EXPECT_EQ(exported, e);
    const std::vector<uint8_t> first = ExportKey(key.get(), 1);
    ASSERT_EQ(key->GenerateKeyPair(), kOk);
    EXPECT_NE(ExportKey(key.get(), 1), first);
    EXPECT_EQ(ExportKey(key.get(), 1)[64], static_cast<uint8_t>(e));

    PrivateKeyPtr three = MakeKey(&rng, 512, mode);
    ASSERT_EQ(three->GenerateKeyPair(), kOk);
    auto parts = ParseFullExport(ExportKey(three.get(), 1), 512);
    EXPECT_EQ(BN_mod_word(parts.at("p").get(), 3), 2u);
    EXPECT_EQ(BN_mod_word(parts.at("q").get(), 3), 2u);
  }
}

// A generator that fails at once or part-way: an error, no key, no hang.
TEST(RSAKeyGeneration, FailingGeneratorFailsCleanly) {
  for (uint32_t mode : kModes) {
    for (size_t available : {0, 3, 40, 2000}) {
      SCOPED_TRACE("mode " + std::to_string(mode) + ", bytes " + std::to_string(available));
      std::vector<uint8_t> bytes(available, 0xA5);
      Serialized<ReplayRng> rng(bytes);
      IEPrivateKey* raw = nullptr;
      ASSERT_EQ(CreateAsymmetricEncryption(kRSACode, &rng, 512, 0, mode, &raw), kOk);
      PrivateKeyPtr key(raw);
      const uint32_t zero = 0;
      if (available == 3) {
        ASSERT_EQ(key->SetParam(0, &zero, 4, 0), kOk);
      }
      EXPECT_EQ(key->GenerateKeyPair(), kNotReady);
      ExportKey(key.get(), 0, kMissingKey);
      PublicOf(key.get(), kMissingKey);
    }
  }
}

// Allocations refused after a few have succeeded, in every method: -2 and
// no key, or a complete key when generation needed no more.
TEST(RSAKeyGeneration, NoMemoryLeavesNoKey) {
  StreamRng rng(vytest::NextRandom());
  for (uint32_t mode : kModes) {
    for (long allowed : {0L, 1L, 2L, 3L, 5L, 20L, 200L}) {
      SCOPED_TRACE("mode " + std::to_string(mode) + ", allocations " + std::to_string(allowed));
      PrivateKeyPtr key = MakeKey(&rng, 512, mode);
      vytest::gAlignedAllocationsBeforeFailure = allowed;
      const int32_t status = key->GenerateKeyPair();
      vytest::gAlignedAllocationsBeforeFailure = -1;
      if (status == kOk) {
        CheckGeneratedKey(key.get(), 512);
      } else {
        EXPECT_EQ(status, kNotCreated);
        ExportKey(key.get(), 0, kMissingKey);
      }
    }
  }
}

}  // namespace
}  // namespace cryptolib::test
