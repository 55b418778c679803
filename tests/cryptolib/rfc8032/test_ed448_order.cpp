// The reduction of 114-byte values modulo edwards448's order by folding
// against OpenSSL's BN_mod: random values, values at and around multiples
// of L, the largest value and zero.
#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cryptolib/rfc8032/ed448_order.h"
#include "tests/support/test_seed.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace order = cryptolib::ed448_order;

// Big-endian hex, as BN_hex2bn reads it. The value lies just below 2^446, so a residue fits in 56
// bytes.
const char* kOrderHex =
    "3fffffffffffffffffffffffffffffffffffffffffffffffffffffff7cca23e9c44edb49aed63690216cc2728dc58f552378c292ab5844f3";

// The caller owns the result and must free it. l starts null because BN_hex2bn then allocates the
// number itself.
BIGNUM* Order() {
  BIGNUM* l = nullptr;
  BN_hex2bn(&l, kOrderHex);
  return l;
}

// value mod L by OpenSSL, as 56 little-endian bytes.
Bytes OpensslReduce(const Bytes& value) {
  BN_CTX* ctx = BN_CTX_new();
  BIGNUM* x = BN_lebin2bn(value.data(), static_cast<int>(value.size()), nullptr);
  BIGNUM* l = Order();
  BIGNUM* r = BN_new();
  EXPECT_EQ(BN_mod(r, x, l, ctx), 1);
  Bytes out(56);
  // BN_bn2lebinpad returns the padded width, or -1 when the number does not fit, so 56 also
  // confirms the range.
  EXPECT_EQ(BN_bn2lebinpad(r, out.data(), 56), 56);
  BN_free(r);
  BN_free(l);
  BN_free(x);
  BN_CTX_free(ctx);
  return out;
}

// ReduceWide gets no length, so value must hold 114 bytes. The result words are least significant
// first: byte 5 is word 1 shifted right by 8.
Bytes OurReduce(const Bytes& value) {
  uint32_t words[14];
  order::ReduceWide(value.data(), words);
  Bytes out(56);
  for (int i = 0; i < 56; ++i) out[i] = static_cast<uint8_t>(words[i / 4] >> (8 * (i % 4)));
  return out;
}

// k L + delta as 114 bytes (delta may be negative; k L + delta >= 0).
Bytes MultipleOfOrder(const char* k, int delta) {
  BN_CTX* ctx = BN_CTX_new();
  BIGNUM* l = Order();
  BIGNUM* m = nullptr;
  BN_dec2bn(&m, k);
  BIGNUM* v = BN_new();
  BN_mul(v, l, m, ctx);
  // The word functions take unsigned amounts, so a negative delta is subtracted by its magnitude:
  // k = 1 and delta = -1 give L - 1, the largest residue.
  if (delta >= 0) BN_add_word(v, static_cast<BN_ULONG>(delta));
  else BN_sub_word(v, static_cast<BN_ULONG>(-delta));
  Bytes out(114);
  EXPECT_EQ(BN_bn2lebinpad(v, out.data(), 114), 114);
  BN_free(v);
  BN_free(m);
  BN_free(l);
  BN_CTX_free(ctx);
  return out;
}

TEST(Ed448Order, FoldingMatchesOpensslOnEdgeAndRandomValues) {
  std::vector<std::pair<std::string, Bytes>> cases = {
      {"zero", Bytes(114, 0)}, {"all ones", Bytes(114, 0xFF)}, {"top byte only", Bytes(114, 0)}};
  // Byte 113 is the most significant one, so this value is 2^911.
  cases[2].second[113] = 0x80;
  // Around each multiple the residues must be L - 1, 0 and 1, which shows a final subtraction done
  // once too often or too seldom.
  for (const char* k : {"1", "2", "3", "1000003"})
    for (int delta : {-1, 0, 1})
      cases.push_back({std::string("L*") + k + (delta < 0 ? "-1" : delta > 0 ? "+1" : ""), MultipleOfOrder(k, delta)});
  // The largest multiple of L below 2^912 and its neighbours.
  {
    BN_CTX* ctx = BN_CTX_new();
    BIGNUM* top = BN_new();
    BN_set_bit(top, 912);
    BIGNUM* l = Order();
    BIGNUM* q = BN_new();
    // Only the quotient floor(2^912 / L) is wanted. It goes on as decimal text because
    // MultipleOfOrder takes k in that form.
    BN_div(q, nullptr, top, l, ctx);
    char* dec = BN_bn2dec(q);
    for (int delta : {-1, 0, 1}) cases.push_back({"largest multiple " + std::to_string(delta), MultipleOfOrder(dec, delta)});
    OPENSSL_free(dec);
    BN_free(q);
    BN_free(l);
    BN_free(top);
    BN_CTX_free(ctx);
  }
  for (int i = 0; i < 2000; ++i) {
    Bytes v(114);
    for (auto& b : v) b = static_cast<uint8_t>(vytest::NextRandom());
    // Some with long runs of ones or zeros at the fold points.
    if (i % 4 == 1) std::fill(v.begin() + 50, v.begin() + 60, 0xFF);
    // What remains is below 2^440 and so below L: the reduction must return it unchanged.
    if (i % 4 == 2) std::fill(v.begin() + 55, v.end(), 0x00);
    cases.push_back({"random " + std::to_string(i), v});
  }
  for (const auto& [name, value] : cases) ASSERT_EQ(OurReduce(value), OpensslReduce(value)) << name;
}

TEST(Ed448Order, RecognisesOnlyTheOrder) {
  uint32_t words[15] = {};
  BIGNUM* l = Order();
  Bytes le(60);
  // L takes 56 bytes, so padding to 60 leaves words[14] zero.
  BN_bn2lebinpad(l, le.data(), 60);
  BN_free(l);
  // The top byte is widened to uint32_t first, since shifting an int left by 24 could reach its
  // sign bit.
  for (int i = 0; i < 15; ++i) words[i] = le[4 * i] | (le[4 * i + 1] << 8) | (le[4 * i + 2] << 16) | (uint32_t(le[4 * i + 3]) << 24);
  EXPECT_TRUE(order::IsOrder(words, 15));
  EXPECT_TRUE(order::IsOrder(words, 14));
  // Thirteen words cut off the top of L, so a matching lower part is not enough.
  EXPECT_FALSE(order::IsOrder(words, 13));
  // Index 14 sets a bit above L's own 14 words, which must count when the length is 15.
  for (int i : {0, 7, 13, 14}) {
    uint32_t other[15];
    std::copy(words, words + 15, other);
    other[i] ^= 1;
    EXPECT_FALSE(order::IsOrder(other, 15)) << i;
  }
}

}  // namespace
