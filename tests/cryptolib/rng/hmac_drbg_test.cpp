// HMAC_DRBG against OpenSSL's HMAC-DRBG (SHA-1, SHA-2, SHA-3), and against a
// model written from its description (checked against OpenSSL first) for
// every hash the code table offers.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cryptolib/hash/dstu7564.h"
#include "cryptolib/hash/gost34311.h"
#include "cryptolib/hash/hmac.h"
#include "cryptolib/hash/sha1.h"
#include "cryptolib/hash/sha2.h"
#include "cryptolib/hash/sha3.h"
#include "cryptolib/rng/hmac_drbg.h"
#include "cryptolib/rng/rng_front.h"
#include "drbg_models.h"
#include "openssl_drbg.h"
#include "tests/support/test_seed.h"

namespace cryptolib::test {
namespace {

template <class H>
RngPtr MakeHmac() {
  return RngPtr(new TRNG<THMACDRBG<512, THMAC<H>, ScriptedEntropy>>(0x07000065));
}

#define VY_HMAC_CASE(name, H, model) DrbgHashCase{name, &MakeHmac<H>, [] { return model; }},
const DrbgHashCase kHmacCases[] = {VY_DRBG_HASHES(VY_HMAC_CASE)};

// OpenSSL has HMAC-DRBG over SHA-1, SHA-2 and SHA-3 (not over an XOF).
bool InOpenssl(const std::string& name) { return name.rfind("SHA", 0) == 0 && name.rfind("SHAKE", 0) != 0; }

// OpenSSL puts the nonce before the personalisation string, this generator
// after it: the generator's personalisation (E/2 bytes) is OpenSSL's nonce,
// its nonce OpenSSL's personalisation. A refill of the cache cuts its last
// block to what fits, so the n blocks of one refill are compared as the
// first 512 bytes of n blocks that OpenSSL generates in one request.
TEST(HmacDrbg, AgreesWithOpenssl) {
  for (const DrbgHashCase& c : kHmacCases) {
    if (!InOpenssl(c.name)) continue;
    SCOPED_TRACE(c.name);
    const uint64_t seed = vytest::NextRandom();
    ResetScript(seed);
    const uint32_t l = c.model().length, e = EntropyBytes(l), n = (512 + l - 1) / l;
    const Bytes pers = Pattern(e / 2, 0x30), nonce = Pattern(21, 0x90);
    RngPtr rng = c.make();
    ASSERT_EQ(rng->SetParam(4, nonce.data(), uint32_t(nonce.size()), 0), 0);
    ASSERT_EQ(rng->Instantiate(pers.data(), uint32_t(pers.size())), 0);
    OpensslDrbg ossl("HMAC-DRBG", c.name, EntropyCacheModel(seed).Take(e), pers, nonce);

    const Bytes first = Request(*rng, 512), second = Request(*rng, 512);
    const Bytes both = ossl.Generate(2 * n * l);
    EXPECT_EQ(first, Bytes(both.begin(), both.begin() + 512));
    EXPECT_EQ(second, Bytes(both.begin() + n * l, both.begin() + n * l + 512));
    for (int i = 0; i < 2; ++i) {
      const Bytes ours = Request(*rng, 512), theirs = ossl.Generate(n * l);
      EXPECT_EQ(ours, Bytes(theirs.begin(), theirs.begin() + 512));
    }
  }
}

// The model replays the same comparison with OpenSSL before it is trusted
// with the hashes OpenSSL has no HMAC-DRBG for.
TEST(HmacDrbg, ModelAgreesWithOpenssl) {
  for (const char* digest : {"SHA1", "SHA256", "SHA384"}) {
    SCOPED_TRACE(digest);
    const uint64_t seed = vytest::NextRandom();
    HashModel h = OpensslHash(digest, uint32_t(EVP_MD_get_size(EVP_get_digestbyname(digest))));
    const uint32_t l = h.length, e = EntropyBytes(l), n = (512 + l - 1) / l;
    const Bytes pers = Pattern(e / 2, 0x11), nonce = Pattern(9, 0x22);
    HmacDrbgModel model(h, seed);
    model.nonce = nonce;
    model.Instantiate(pers);
    OpensslDrbg ossl("HMAC-DRBG", digest, EntropyCacheModel(seed).Take(e), pers, nonce);
    Bytes first, second;
    model.Request(first, 512);
    model.Request(second, 512);
    const Bytes both = ossl.Generate(2 * n * l);
    EXPECT_EQ(first, Bytes(both.begin(), both.begin() + 512));
    EXPECT_EQ(second, Bytes(both.begin() + n * l, both.begin() + n * l + 512));
  }
}

// Odd request sizes, additional input, a long personalisation string and
// reseeds every third request: the generator follows the model for every hash.
TEST(HmacDrbg, AgreesWithModelForEveryHash) {
  for (const DrbgHashCase& c : kHmacCases) {
    SCOPED_TRACE(c.name);
    const uint64_t seed = vytest::NextRandom();
    ResetScript(seed);
    HmacDrbgModel model(c.model(), seed);
    RngPtr rng = c.make();
    const Bytes nonce = Pattern(40, 0x05), pers = Pattern(100, 0x55), addin = Pattern(13, 0xA0);
    const uint64_t interval = 3;
    // Over GOST 34.311 indexes 0 to 4 are the hash's own parameters: that
    // generator takes no nonce and no additional input.
    const bool takesInputs = std::string(c.name) != "GOST34311";
    if (takesInputs) {
      ASSERT_EQ(rng->SetParam(4, nonce.data(), uint32_t(nonce.size()), 0), 0);
      model.nonce = nonce;
    }
    ASSERT_EQ(rng->SetParam(5, &interval, 8, 0), 0);
    model.interval = interval;
    ASSERT_EQ(rng->Instantiate(pers.data(), uint32_t(pers.size())), 0);
    model.Instantiate(pers);
    int step = 0;
    for (uint32_t size : {1u, 100u, 1000u, 512u, 37u, 3u, 700u}) {
      SCOPED_TRACE(step);
      if (step++ == 3 && takesInputs) {
        ASSERT_EQ(rng->SetParam(3, addin.data(), uint32_t(addin.size()), 0), 0);
        model.addin = addin;
      }
      Bytes expected;
      ASSERT_EQ(model.Request(expected, size), 0);
      EXPECT_EQ(Request(*rng, size), expected);
    }
  }
}

}  // namespace
}  // namespace cryptolib::test
