// The inversion modulo curve448's order n that X448 key generation runs:
// against OpenSSL's BN_mod_inverse and against the general masked inversion
// it stands in for, on edge values and random ones below n.
#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "cryptolib/rfc7748/x448_fast.h"
#include "cryptolib/rings/constant_time_inverse.h"
#include "tests/support/test_seed.h"

namespace cryptolib::test {
namespace {

constexpr char kOrderHex[] =
    "3fffffffffffffffffffffffffffffffffffffffffffffffffffffff7cca23e9c44edb49aed63690216cc2728dc58f552378c292ab5844f3";

struct Words {
  uint32_t w[15] = {};
};

BIGNUM* ToBn(const Words& a) {
  unsigned char le[60];
  for (int i = 0; i < 15; ++i)
    for (int b = 0; b < 4; ++b) le[4 * i + b] = static_cast<unsigned char>(a.w[i] >> (8 * b));
  return BN_lebin2bn(le, sizeof le, nullptr);
}

Words FromBn(const BIGNUM* v) {
  unsigned char le[60] = {};
  EXPECT_EQ(BN_bn2lebinpad(v, le, sizeof le), static_cast<int>(sizeof le));
  Words r;
  for (int i = 0; i < 15; ++i)
    for (int b = 0; b < 4; ++b) r.w[i] |= static_cast<uint32_t>(le[4 * i + b]) << (8 * b);
  return r;
}

Words Order() {
  BIGNUM* n = nullptr;
  BN_hex2bn(&n, kOrderHex);
  const Words r = FromBn(n);
  BN_free(n);
  return r;
}

// n - k for a small k, or a value given by its hex form.
Words BelowOrder(uint32_t k) {
  Words r = Order();
  r.w[0] -= k;  // n's low word is 0xab5844f3: no borrow for the k used
  return r;
}
Words OfHex(const char* hex) {
  BIGNUM* v = nullptr;
  BN_hex2bn(&v, hex);
  const Words r = FromBn(v);
  BN_free(v);
  return r;
}

// OpenSSL's inverse (0 where there is none), as words.
Words OracleInverse(const Words& a) {
  BN_CTX* ctx = BN_CTX_new();
  BIGNUM* n = nullptr;
  BN_hex2bn(&n, kOrderHex);
  BIGNUM* x = ToBn(a);
  BIGNUM* r = BN_mod_inverse(nullptr, x, n, ctx);
  Words out = r != nullptr ? FromBn(r) : Words{};
  BN_free(r);
  BN_free(x);
  BN_free(n);
  BN_CTX_free(ctx);
  return out;
}

void ExpectInverse(const Words& a, const std::string& what) {
  SCOPED_TRACE(what);
  Words ours, general;
  x448_fast::InvertOrder(a.w, ours.w);
  const Words n = Order();
  TConstantTimeInverseWords<15>::Run(n.w, 446, a.w, general.w);
  const Words oracle = OracleInverse(a);
  for (int i = 0; i < 15; ++i) {
    EXPECT_EQ(ours.w[i], oracle.w[i]) << "word " << i;
    EXPECT_EQ(ours.w[i], general.w[i]) << "word " << i;
  }
}

TEST(X448OrderInverse, RecognisesOnlyTheOrder) {
  Words n = Order();
  EXPECT_TRUE(x448_fast::IsOrder(n.w, 15));
  EXPECT_TRUE(x448_fast::IsOrder(n.w, 14));
  EXPECT_FALSE(x448_fast::IsOrder(n.w, 13));
  Words longer = n;
  longer.w[14] = 1;
  EXPECT_FALSE(x448_fast::IsOrder(longer.w, 15));
  EXPECT_FALSE(x448_fast::IsOrder(BelowOrder(2).w, 15));
}

TEST(X448OrderInverse, EdgeValuesMatchOpenSslAndTheGeneralInversion) {
  Words one, two, top;
  one.w[0] = 1;
  two.w[0] = 2;
  top.w[13] = 0x20000000;  // 2^445
  const struct {
    const char* name;
    Words value;
  } cases[] = {
      {"zero", Words{}},
      {"one", one},
      {"two", two},
      {"n - 1", BelowOrder(1)},
      {"n - 2", BelowOrder(2)},
      {"2^445", top},
      {"the field prime reduced below n", OfHex("10cd77058eec492d944a725bf7a4cf635c8e9c2ab721cf5b5529eec33")},
      {"all ones in the low 224 bits", OfHex("ffffffffffffffffffffffffffffffffffffffffffffffffffffffff")},
  };
  for (const auto& c : cases) ExpectInverse(c.value, c.name);
}

TEST(X448OrderInverse, RandomValuesMatchOpenSslAndTheGeneralInversion) {
  std::mt19937_64 random(vytest::SeedFor(448));
  BIGNUM* n = nullptr;
  BN_hex2bn(&n, kOrderHex);
  for (int i = 0; i < 200; ++i) {
    Words a;
    for (int j = 0; j < 14; ++j) a.w[j] = static_cast<uint32_t>(random());
    BIGNUM* v = ToBn(a);
    BN_CTX* ctx = BN_CTX_new();
    BN_nnmod(v, v, n, ctx);  // below n, as the order field's draws are
    BN_CTX_free(ctx);
    a = FromBn(v);
    BN_free(v);
    ExpectInverse(a, "random " + std::to_string(i));
  }
  BN_free(n);
}

}  // namespace
}  // namespace cryptolib::test
