// The random unit behind the engine's RSA blinding: a short seed from the
// generator, expanded by SHA-512 in counter mode, reduced mod n. Checked
// against OpenSSL's SHA-512 and BIGNUM arithmetic, on the engine's shared
// generator, and with a generator that fails.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>

#include <map>
#include <memory>
#include <vector>

#include "cryptolib/common/irng.h"
#include "cryptolib/common/status.h"
#include "engine/bridges/velmar_rsa_blinding_draw.h"
#include "engine/common/engine_rand.h"

namespace enginetest {
namespace blindingdraw {
namespace {

struct BnFree {
  void operator()(BIGNUM* b) const { BN_clear_free(b); }
};
using BnPtr = std::unique_ptr<BIGNUM, BnFree>;
struct BnCtxFree {
  void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
using BnCtxPtr = std::unique_ptr<BN_CTX, BnCtxFree>;

// A generator that hands out a fixed byte pattern, one seed a call (byte i
// of call c is 37 * i + c), or fails every call.
class ScriptedGenerator final : public cryptolib::IRNG {
 public:
  explicit ScriptedGenerator(bool fails) : fails_(fails) {}
  int32_t Instantiate(const void*, uint32_t) override { return cryptolib::kOk; }
  int32_t CheckInstantiated() override { return cryptolib::kOk; }
  int32_t Release() override { return cryptolib::kOk; }
  bool GenerateBit() override { return false; }
  uint8_t GenerateByte() override { return 0; }
  int32_t GenerateRandom(void* out, uint32_t length) override {
    ++calls_;
    if (fails_) return cryptolib::kNoRandomElement;
    auto* bytes = static_cast<uint8_t*>(out);
    for (uint32_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(37 * i + calls_);
    lastLength_ = length;
    return cryptolib::kOk;
  }
  uint32_t GetAlgorithmCode() override { return 0; }
  uint32_t GetStrength() override { return 256; }
  uint32_t GetParamCount() override { return 0; }
  int32_t SetParam(uint32_t, const void*, uint32_t, uint32_t) override { return cryptolib::kOk; }

  int calls() const { return calls_; }
  uint32_t lastLength() const { return lastLength_; }
  // The seed the given call handed out.
  std::vector<uint8_t> SeedOfCall(int call) const {
    std::vector<uint8_t> seed(velmar::kRsaBlindingSeedBytes);
    for (size_t i = 0; i < seed.size(); ++i) seed[i] = static_cast<uint8_t>(37 * i + call);
    return seed;
  }

 private:
  bool fails_;
  int calls_ = 0;
  uint32_t lastLength_ = 0;
};

// The modulus of an OpenSSL key of that size, made once per size.
const BIGNUM* ModulusOf(int bits) {
  static std::map<int, BnPtr> moduli;
  BnPtr& kept = moduli[bits];
  if (kept) return kept.get();
  EVP_PKEY* key = EVP_RSA_gen(static_cast<unsigned>(bits));
  if (key == nullptr) return nullptr;
  BIGNUM* n = nullptr;
  if (EVP_PKEY_get_bn_param(key, "n", &n) == 1) kept.reset(n);
  EVP_PKEY_free(key);
  return kept.get();
}

// OpenSSL's image of the expansion: SHA-512(seed || be32(i)) for i = 0, 1,
// ..., cut to `length` bytes.
std::vector<uint8_t> ExpectedStream(const std::vector<uint8_t>& seed, size_t length) {
  std::vector<uint8_t> bytes;
  for (uint32_t i = 0; bytes.size() < length; ++i) {
    std::vector<uint8_t> input(seed);
    for (int shift = 24; shift >= 0; shift -= 8) input.push_back(static_cast<uint8_t>(i >> shift));
    uint8_t block[SHA512_DIGEST_LENGTH];
    SHA512(input.data(), input.size(), block);
    bytes.insert(bytes.end(), block, block + sizeof block);
  }
  bytes.resize(length);
  return bytes;
}

// The expansion as a number mod n.
BnPtr ExpectedUnit(const std::vector<uint8_t>& seed, size_t length, const BIGNUM* n, BN_CTX* ctx) {
  const std::vector<uint8_t> bytes = ExpectedStream(seed, length);
  BnPtr r(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr));
  if (!r || BN_mod(r.get(), r.get(), n, ctx) != 1) return nullptr;
  return r;
}

// One unit, as a draw of one.
bool DrawOneUnit(cryptolib::IRNG* generator, const BIGNUM* n, BN_CTX* ctx, BIGNUM* r, BIGNUM* rInverse) {
  return velmar::velmar_rsa_draw_units(generator, n, ctx, 1, &r, &rInverse);
}

// r is a unit below n and rInverse its inverse.
void ExpectUnitPair(const BIGNUM* r, const BIGNUM* rInverse, const BIGNUM* n, BN_CTX* ctx) {
  EXPECT_FALSE(BN_is_zero(r));
  EXPECT_LT(BN_cmp(r, n), 0);
  BnPtr product(BN_new());
  ASSERT_EQ(BN_mod_mul(product.get(), r, rInverse, n, ctx), 1);
  EXPECT_TRUE(BN_is_one(product.get()));
}

// Sizes of n: k + 8 bytes are not a whole number of SHA-512 values, below
// one value's worth past the last and at the 4096-bit size's 520.
class RsaBlindingDraw : public ::testing::TestWithParam<int> {};

TEST_P(RsaBlindingDraw, UnitIsTheSeedsSha512CounterExpansionModN) {
  const BIGNUM* n = ModulusOf(GetParam());
  BnCtxPtr ctx(BN_CTX_new());
  BnPtr r(BN_new()), rInverse(BN_new());
  ASSERT_TRUE(n && ctx && r && rInverse);
  ScriptedGenerator generator(false);
  ASSERT_TRUE(DrawOneUnit(&generator, n, ctx.get(), r.get(), rInverse.get()));
  ASSERT_EQ(generator.calls(), 1);
  EXPECT_EQ(generator.lastLength(), static_cast<uint32_t>(velmar::kRsaBlindingSeedBytes));
  BnPtr expected = ExpectedUnit(generator.SeedOfCall(1), static_cast<size_t>(BN_num_bytes(n)) + 8, n,
                                ctx.get());
  ASSERT_TRUE(expected);
  EXPECT_EQ(BN_cmp(r.get(), expected.get()), 0);
  ExpectUnitPair(r.get(), rInverse.get(), n, ctx.get());
}

// Units drawn together: one seed, its expansion cut into k + 8-byte pieces
// in order, one a value; each inverse that of its value (all of them come
// from one inversion).
TEST_P(RsaBlindingDraw, UnitsDrawnTogetherArePiecesOfOneSeedsExpansion) {
  const BIGNUM* n = ModulusOf(GetParam());
  BnCtxPtr ctx(BN_CTX_new());
  ASSERT_TRUE(n && ctx);
  const size_t width = static_cast<size_t>(BN_num_bytes(n)) + 8;
  for (const int count : {2, 4, 7}) {
    SCOPED_TRACE(count);
    std::vector<BnPtr> units, inverses;
    std::vector<BIGNUM*> r, rInverse;
    for (int i = 0; i < count; ++i) {
      units.emplace_back(BN_new());
      inverses.emplace_back(BN_new());
      ASSERT_TRUE(units.back() && inverses.back());
      r.push_back(units.back().get());
      rInverse.push_back(inverses.back().get());
    }
    ScriptedGenerator generator(false);
    ASSERT_TRUE(velmar::velmar_rsa_draw_units(&generator, n, ctx.get(), count, r.data(), rInverse.data()));
    ASSERT_EQ(generator.calls(), 1);
    EXPECT_EQ(generator.lastLength(), static_cast<uint32_t>(velmar::kRsaBlindingSeedBytes));
    const std::vector<uint8_t> stream = ExpectedStream(generator.SeedOfCall(1), count * width);
    for (int i = 0; i < count; ++i) {
      BnPtr expected(BN_bin2bn(stream.data() + i * width, static_cast<int>(width), nullptr));
      ASSERT_TRUE(expected);
      ASSERT_EQ(BN_mod(expected.get(), expected.get(), n, ctx.get()), 1);
      EXPECT_EQ(BN_cmp(r[i], expected.get()), 0) << "unit " << i;
      ExpectUnitPair(r[i], rInverse[i], n, ctx.get());
    }
  }
}

TEST_P(RsaBlindingDraw, SharedGeneratorGivesFreshUnits) {
  const BIGNUM* n = ModulusOf(GetParam());
  BnCtxPtr ctx(BN_CTX_new());
  BnPtr first(BN_new()), second(BN_new()), firstInverse(BN_new()), secondInverse(BN_new());
  ASSERT_TRUE(n && ctx && first && second && firstInverse && secondInverse);
  ASSERT_NE(velmar::SharedGenerator(), nullptr);
  ASSERT_TRUE(DrawOneUnit(velmar::SharedGenerator(), n, ctx.get(), first.get(), firstInverse.get()));
  ASSERT_TRUE(DrawOneUnit(velmar::SharedGenerator(), n, ctx.get(), second.get(), secondInverse.get()));
  EXPECT_NE(BN_cmp(first.get(), second.get()), 0);
  ExpectUnitPair(first.get(), firstInverse.get(), n, ctx.get());
  ExpectUnitPair(second.get(), secondInverse.get(), n, ctx.get());
  // r spreads over n's width, not only the seed's: more than 32 bytes wide.
  EXPECT_GT(BN_num_bytes(first.get()), velmar::kRsaBlindingSeedBytes);
}

INSTANTIATE_TEST_SUITE_P(ModulusBits, RsaBlindingDraw, ::testing::Values(1024, 1032, 2048, 4096));

// A generator that fails: no unit, an RSA error on top of the queue, and
// the caller's earlier error still below it.
TEST(RsaBlindingDrawFailure, FailingGeneratorFailsWithAnErrorAndKeepsTheQueue) {
  const BIGNUM* n = ModulusOf(1024);
  BnCtxPtr ctx(BN_CTX_new());
  BnPtr r(BN_new()), rInverse(BN_new());
  ASSERT_TRUE(n && ctx && r && rInverse);
  ERR_clear_error();
  ERR_raise(ERR_LIB_EVP, EVP_R_BAD_DECRYPT);  // the host's own entry
  ScriptedGenerator generator(true);
  EXPECT_FALSE(DrawOneUnit(&generator, n, ctx.get(), r.get(), rInverse.get()));
  EXPECT_EQ(generator.calls(), 1);
  const unsigned long last = ERR_peek_last_error();
  EXPECT_EQ(ERR_GET_LIB(last), ERR_LIB_RSA);
  EXPECT_EQ(ERR_GET_REASON(last), ERR_GET_REASON(ERR_R_RAND_LIB));
  const unsigned long first = ERR_peek_error();
  EXPECT_EQ(ERR_GET_LIB(first), ERR_LIB_EVP);
  EXPECT_EQ(ERR_GET_REASON(first), EVP_R_BAD_DECRYPT);
  EXPECT_FALSE(DrawOneUnit(nullptr, n, ctx.get(), r.get(), rInverse.get()));
  EXPECT_EQ(ERR_GET_LIB(ERR_peek_last_error()), ERR_LIB_RSA);
  ERR_clear_error();
}

}  // namespace
}  // namespace blindingdraw
}  // namespace enginetest
