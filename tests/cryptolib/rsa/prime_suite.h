// The probable-prime test against OpenSSL's BN_check_prime: published safe
// primes, random primes, products of two primes, multiples of 1619 and
// Carmichael numbers (6k+1)(12k+1)(18k+1). A prime costs exactly 50 draws
// of K/8 bytes; trial division draws nothing.
#pragma once

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

#include "cryptolib/rsa/rsa_instances.h"
#include "tests/cryptolib/rsa/rsa_oracle.h"
#include "tests/cryptolib/rsa/rsa_test_util.h"

namespace cryptolib::test {

// The group prime of a named finite-field group ("ffdhe2048", "modp_1536", ...).
inline BnPtr GroupPrime(const char* group) {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "DH", nullptr);
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, const_cast<char*>(group), 0),
                         OSSL_PARAM_construct_end()};
  EVP_PKEY* pkey = nullptr;
  EXPECT_EQ(EVP_PKEY_fromdata_init(ctx), 1);
  EXPECT_EQ(EVP_PKEY_fromdata(ctx, &pkey, EVP_PKEY_KEY_PARAMETERS, params), 1) << group;
  BIGNUM* p = nullptr;
  EXPECT_EQ(EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_FFC_P, &p), 1) << group;
  EVP_PKEY_free(pkey);
  EVP_PKEY_CTX_free(ctx);
  return BnPtr(p, &BN_free);
}

inline bool OpensslSaysPrime(const BIGNUM* n) { return BN_check_prime(n, nullptr, nullptr) == 1; }

// Carmichael numbers (6k+1)(12k+1)(18k+1) with three prime factors above
// 1619, so that trial division cannot see them.
inline std::vector<BnPtr> CarmichaelNumbers(int count) {
  std::vector<BnPtr> out;
  std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), &BN_CTX_free);
  for (unsigned long k = 270; static_cast<int>(out.size()) < count; ++k) {
    BnPtr product = NewBn();
    BN_one(product.get());
    bool allPrime = true;
    for (unsigned long f : {6 * k + 1, 12 * k + 1, 18 * k + 1}) {
      BnPtr factor = NewBn();
      BN_set_word(factor.get(), f);
      allPrime = allPrime && OpensslSaysPrime(factor.get());
      BN_mul(product.get(), product.get(), factor.get(), ctx.get());
    }
    if (allPrime) out.push_back(std::move(product));
  }
  return out;
}

template <int K, template <int> class T, class R>
struct PrimeTester {
  using Generator = TPrimeGenerator<K, T<K>, R>;

  // Ours against BN_check_prime's verdict on n, and the generator calls the
  // test made.
  static void Check(const BIGNUM* n, const std::string& what, bool theirs) {
    SCOPED_TRACE(what);
    ASSERT_LE(BN_num_bits(n), K);
    StreamRng rng(vytest::NextRandom());
    Generator tester(&rng);
    const std::vector<uint8_t> le = BnToLe(n, K / 8);
    TBigReg<K> reg;
    LoadBytes(reg, le.data(), le.size());
    int32_t status = -1;
    const bool ours = tester.IsProbablePrime(reg, 50, &status);
    EXPECT_EQ(status, kOk);
    EXPECT_EQ(ours, theirs);
    if (theirs) {
      EXPECT_EQ(rng.Calls(), 50u);
      EXPECT_EQ(rng.BytesDrawn(), 50u * (K / 8));
    }
  }

  static void CheckFailingGenerator(const BIGNUM* prime) {
    FailingRng failing;
    Generator tester(&failing);
    const std::vector<uint8_t> le = BnToLe(prime, K / 8);
    TBigReg<K> reg;
    LoadBytes(reg, le.data(), le.size());
    int32_t status = kOk;
    EXPECT_FALSE(tester.IsProbablePrime(reg, 50, &status));
    EXPECT_EQ(status, kNotReady);
    TBigReg<K> lower, upper, e, out;
    ClearReg(lower);
    ClearReg(upper);
    ClearReg(e);
    lower.w[K / 32 - 1] = 0x80000000u;
    upper.w[K / 32] = 1;
    TBigNum<K>::SubWordAssign(upper, 1);
    e.w[0] = 3;
    EXPECT_FALSE(tester.GeneratePrime(lower, upper, e, out, 50, &status));
    EXPECT_EQ(status, kNotReady);
  }
};

// The numbers tested at size K, made once for the three back-ends: group
// primes and their successors by two, a random prime, a product of two
// primes, a multiple of 1619 and Carmichael numbers; each with OpenSSL's
// verdict, asked once (at 4096 bits a prime takes it 128 rounds).
struct PrimeInput {
  std::string what;
  BnPtr number{nullptr, &BN_free};
  bool opensslSaysPrime = false;
};
struct PrimeInputs {
  std::vector<PrimeInput> numbers;
  BnPtr prime{nullptr, &BN_free};

  void Add(std::string what, BnPtr number) {
    const bool prime = OpensslSaysPrime(number.get());
    numbers.push_back({std::move(what), std::move(number), prime});
  }
};

inline PrimeInputs MakePrimeInputs(int K, const std::vector<const char*>& groups) {
  PrimeInputs in;
  for (const char* group : groups) {
    BnPtr p = GroupPrime(group);
    BnPtr next = NewBn();
    BN_copy(next.get(), p.get());
    BN_add_word(next.get(), 2);
    in.Add(group, std::move(p));
    in.Add(std::string(group) + " + 2", std::move(next));
  }
  std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), &BN_CTX_free);
  // A random prime where OpenSSL makes one quickly; the group primes above.
  in.prime = NewBn();
  if (K <= 2048 || groups.empty()) {
    EXPECT_EQ(BN_generate_prime_ex(in.prime.get(), K, 0, nullptr, nullptr, nullptr), 1);
    BnPtr prime = NewBn();
    BN_copy(prime.get(), in.prime.get());
    in.Add("random prime", std::move(prime));
  } else {
    BN_copy(in.prime.get(), in.numbers.front().number.get());
  }
  BnPtr a = NewBn();
  BnPtr b = NewBn();
  BnPtr product = NewBn();
  EXPECT_EQ(BN_generate_prime_ex(a.get(), K / 2, 0, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(BN_generate_prime_ex(b.get(), K / 2, 0, nullptr, nullptr, nullptr), 1);
  BN_mul(product.get(), a.get(), b.get(), ctx.get());
  in.Add("product of two primes", std::move(product));
  BnPtr multiple = NewBn();
  BN_rand(multiple.get(), K - 11, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ODD);
  BN_mul_word(multiple.get(), 1619);
  in.Add("multiple of 1619", std::move(multiple));
  for (BnPtr& carmichael : CarmichaelNumbers(3)) in.Add("Carmichael number", std::move(carmichael));
  return in;
}

template <int K, template <int> class T, class R>
void CheckPrimeTestAtSize(const PrimeInputs& in) {
  using Tester = PrimeTester<K, T, R>;
  for (const PrimeInput& input : in.numbers) Tester::Check(input.number.get(), input.what, input.opensslSaysPrime);
  Tester::CheckFailingGenerator(in.prime.get());
}

// The three back-ends, each with its own reducer.
template <int K>
void CheckPrimeTestAllBackEnds(const std::vector<const char*>& groups = {}) {
  const PrimeInputs in = MakePrimeInputs(K, groups);
  CheckPrimeTestAtSize<K, TLargeNum, TBarrettReducer<K, TLargeNum<K>>>(in);
  CheckPrimeTestAtSize<K, TLargeNum2x, TBarrettReducer2x<K, TLargeNum2x<K>>>(in);
  CheckPrimeTestAtSize<K, TLargeNumMx, TBarrettReducerMx<K, TLargeNumMx<K>>>(in);
}

}  // namespace cryptolib::test
