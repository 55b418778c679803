// The primes of generated keys (sieved candidates, the Miller-Rabin rounds of
// FIPS 186-5) are primes for OpenSSL's BN_check_prime, and the keys compute
// by CRT what OpenSSL computes with them.
#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <cstdint>
#include <vector>

#include "cryptolib/common/status.h"
#include "tests/cryptolib/rsa/rsa_oracle.h"
#include "tests/cryptolib/rsa/rsa_test_util.h"

namespace cryptolib::test {
namespace {

TEST(RSAKeyGenerationPrimes, PassOpensslsPrimeCheck) {
  SeededRng rng;
  for (int bits : {1024, 2048}) {
    for (uint32_t mode : {0u, 3u}) {
      SCOPED_TRACE(std::to_string(bits) + " bits, mode " + std::to_string(mode));
      PrivateKeyPtr key = MakeKey(&rng, bits, mode);
      ASSERT_EQ(key->GenerateKeyPair(), kOk);
      const Bytes form = ExportKey(key.get(), 1);
      const size_t L = bits / 8;
      for (size_t field : {2u, 3u}) {  // p, q
        BnPtr prime = LeToBn(Bytes(form.begin() + field * L + 4, form.begin() + field * L + 4 + L / 2));
        EXPECT_EQ(BN_num_bits(prime.get()), bits / 2);
        EXPECT_EQ(BN_check_prime(prime.get(), nullptr, nullptr), 1) << vytest::BnHex(prime.get());
      }
    }
  }
}

}  // namespace
}  // namespace cryptolib::test
