// The engine's check that a kept RSA key still matches the key's numbers,
// under memcheck with the kept form (key material) marked undefined: the
// comparison must give memcheck nothing to report, for a key that matches
// and for keys with one secret number changed. Only the verdict, which
// decides whether the key is converted again, is public.
//
// The key is a fixed one made by openssl genpkey (data/rsa2048_key.pem):
// generating a 2048-bit key under memcheck took most of the test's time and
// varied with the primes found, and the check is on the comparison alone.
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <valgrind/memcheck.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/bridges/velmar_rsa_key_converter.h"

namespace velmar {
namespace {

using RsaPtr = std::unique_ptr<RSA, decltype(&RSA_free)>;

RsaPtr FixedKey() {
  BIO* file = BIO_new_file(VY_CONSTTIME_DATA_DIR "/rsa2048_key.pem", "r");
  EVP_PKEY* read = file != nullptr ? PEM_read_bio_PrivateKey(file, nullptr, nullptr, nullptr) : nullptr;
  BIO_free(file);
  RsaPtr key(read != nullptr ? EVP_PKEY_get1_RSA(read) : nullptr, &RSA_free);
  EVP_PKEY_free(read);
  return key;
}

TEST(SecretRsaKeyForm, KeptFormComparesWithoutSecretBranches) {
  RsaPtr key = FixedKey();
  ASSERT_TRUE(key) << "cannot read " VY_CONSTTIME_DATA_DIR "/rsa2048_key.pem";
  ASSERT_EQ(RSA_bits(key.get()), 2048);
  std::vector<uint8_t> form(kRsaGeneratedFormLimit);
  uint32_t length = static_cast<uint32_t>(form.size());
  ASSERT_EQ(load_openssl_rsa_crt_key(key.get(), form.data(), &length), 1);
  form.resize(length);
  // The unchanged key, then d, p and qInv each with one low bit flipped
  // (and flipped back).
  const struct {
    const char* name;
    int index;  // 0: none; else 2 (d), 3 (p) or 7 (qInv)
  } cases[] = {{"unchanged", 0}, {"d", 2}, {"p", 3}, {"qInv", 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const BIGNUM* parts[8] = {};
    RSA_get0_key(key.get(), &parts[0], &parts[1], &parts[2]);
    RSA_get0_factors(key.get(), &parts[3], &parts[4]);
    RSA_get0_crt_params(key.get(), &parts[5], &parts[6], &parts[7]);
    BIGNUM* changed = const_cast<BIGNUM*>(parts[c.index]);
    if (c.index != 0) ASSERT_EQ(BN_is_bit_set(changed, 1) ? BN_clear_bit(changed, 1) : BN_set_bit(changed, 1), 1);
    VALGRIND_MAKE_MEM_UNDEFINED(form.data(), form.size());
    int matches = velmar_rsa_crt_form_matches(key.get(), form.data(), length);
    VALGRIND_MAKE_MEM_DEFINED(form.data(), form.size());
    VALGRIND_MAKE_MEM_DEFINED(&matches, sizeof matches);
    EXPECT_EQ(matches, c.index == 0 ? 1 : 0);
    if (c.index != 0) ASSERT_EQ(BN_is_bit_set(changed, 1) ? BN_clear_bit(changed, 1) : BN_set_bit(changed, 1), 1);
  }
}

}  // namespace
}  // namespace velmar
