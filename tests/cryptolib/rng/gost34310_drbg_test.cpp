// The GOST 34.310-95 generator against its model for every hash of the code
// table, and the first output's dependence on the seed.
#include <gtest/gtest.h>

#include <memory>

#include "cipher_drbg_models.h"
#include "cryptolib/hash/dstu7564.h"
#include "cryptolib/hash/gost34311.h"
#include "cryptolib/hash/sha1.h"
#include "cryptolib/hash/sha2.h"
#include "cryptolib/rng/gost34310_drbg.h"
#include "cryptolib/rng/rng_front.h"
#include "tests/support/test_seed.h"

namespace cryptolib::test {
namespace {

// A nonce, reseeds every third request, additional input from the third
// request on; then, without any of them, two seeds give two first outputs.
template <class H>
void CheckAgainstModel(const char* name) {
  SCOPED_TRACE(name);
  const uint64_t seed = vytest::NextRandom();
  ResetScript(seed);
  Gost34310DrbgModel<H> model(seed);
  RngPtr rng(new TRNG<TGOST3431095DRBG<512, H, ScriptedEntropy>>(0x07000060));
  const Bytes nonce = Pattern(33, 0x21), addin = Pattern(5, 0x61);
  const uint64_t interval = 3;
  ASSERT_EQ(rng->SetParam(4, nonce.data(), uint32_t(nonce.size()), 0), 0);
  ASSERT_EQ(rng->SetParam(5, &interval, 8, 0), 0);
  model.nonce = nonce;
  model.interval = interval;
  ASSERT_EQ(rng->Instantiate(nullptr, 0), 0);
  model.Instantiate();
  int step = 0;
  for (uint32_t size : {1u, 100u, 1000u, 512u, 37u, 3u}) {
    if (step++ == 2) {
      ASSERT_EQ(rng->SetParam(3, addin.data(), uint32_t(addin.size()), 0), 0);
      model.addin = addin;
    }
    Bytes expected;
    ASSERT_EQ(model.Request(expected, size), 0);
    EXPECT_EQ(Request(*rng, size), expected) << size;
  }

  // No nonce and no additional input: the first block still depends on the seed.
  Bytes first[2];
  for (Bytes& out : first) {
    RngPtr fresh(new TRNG<TGOST3431095DRBG<512, H, ScriptedEntropy>>(0x07000060));
    ASSERT_EQ(fresh->Instantiate(nullptr, 0), 0);
    out = Request(*fresh, 16);
  }
  EXPECT_NE(first[0], first[1]);
}

TEST(Gost34310Drbg, AgreesWithModelForEveryHash) {
  CheckAgainstModel<CGOST3431195>("GOST34311");
  CheckAgainstModel<CSHA160>("SHA1");
  CheckAgainstModel<CSHA224>("SHA224");
  CheckAgainstModel<CSHA256>("SHA256");
  CheckAgainstModel<CSHA384>("SHA384");
  CheckAgainstModel<CSHA512>("SHA512");
  CheckAgainstModel<CDSTU7564_256>("Kupyna256");
  CheckAgainstModel<CDSTU7564_384>("Kupyna384");
  CheckAgainstModel<CDSTU7564_512>("Kupyna512");
}

}  // namespace
}  // namespace cryptolib::test
