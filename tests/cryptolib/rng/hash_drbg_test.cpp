// Hash_DRBG against a model written from its description: the model, switched
// to SP 800-90A's form, first agrees with OpenSSL's HASH-DRBG; in this
// library's form it then predicts the generator for every hash.
#include <gtest/gtest.h>

#include <memory>

#include "cryptolib/hash/dstu7564.h"
#include "cryptolib/hash/gost34311.h"
#include "cryptolib/hash/sha1.h"
#include "cryptolib/hash/sha2.h"
#include "cryptolib/hash/sha3.h"
#include "cryptolib/rng/hash_drbg.h"
#include "cryptolib/rng/rng_front.h"
#include "drbg_models.h"
#include "openssl_drbg.h"
#include "tests/support/test_seed.h"

namespace cryptolib::test {
namespace {

template <class H>
RngPtr MakeHashDrbg() {
  return RngPtr(new TRNG<THashDRBG<512, H, ScriptedEntropy>>(0x07000064));
}

#define VY_HASH_CASE(name, H, model) DrbgHashCase{name, &MakeHashDrbg<H>, [] { return model; }},
const DrbgHashCase kHashCases[] = {VY_DRBG_HASHES(VY_HASH_CASE)};

TEST(HashDrbg, StandardModelAgreesWithOpenssl) {
  for (const char* digest : {"SHA1", "SHA256", "SHA512"}) {
    SCOPED_TRACE(digest);
    HashModel h = OpensslHash(digest, uint32_t(EVP_MD_get_size(EVP_get_digestbyname(digest))));
    const uint32_t e = EntropyBytes(h.length);
    const Bytes entropy = Pattern(e, 0x10), nonce = Pattern(e / 2, 0x70), pers = Pattern(11, 0xC0);
    HashDrbgModel model(h, 0, /*standard=*/true);
    model.InstantiateStandard(entropy, nonce, pers);
    OpensslDrbg ossl("HASH-DRBG", digest, entropy, nonce, pers);
    for (uint32_t size : {1u, 200u, 64u}) {
      EXPECT_EQ(model.GenerateStandard(size, {}), ossl.Generate(size));
    }
    const Bytes addin = Pattern(7, 0x01);
    EXPECT_EQ(model.GenerateStandard(90, addin), ossl.Generate(90, addin));
  }
}

// The first request fills the cache twice, a long request refills it in the
// middle, and short ones refill a block at a time.
TEST(HashDrbg, AgreesWithModelForEveryHash) {
  for (const DrbgHashCase& c : kHashCases) {
    SCOPED_TRACE(c.name);
    const uint64_t seed = vytest::NextRandom();
    ResetScript(seed);
    HashDrbgModel model(c.model(), seed);
    RngPtr rng = c.make();
    const Bytes pers = Pattern(50, 0x33);
    ASSERT_EQ(rng->Instantiate(pers.data(), uint32_t(pers.size())), 0);
    model.Instantiate(pers);
    for (uint32_t size : {1u, 1000u, 512u, 37u, 3u, 700u}) {
      Bytes expected, out(size);
      ASSERT_EQ(model.Request(expected, size), 0);
      ASSERT_EQ(rng->GenerateRandom(out.data(), size), 0);
      EXPECT_EQ(out, expected) << size;
    }
  }
}

}  // namespace
}  // namespace cryptolib::test
