// The engine keeps the library's form of an RSA key with the key: repeated
// calls convert it once, a key whose numbers change afterwards is converted
// again, and its results are those of the new numbers.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/rsa.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/engine/rsa/rsa_engine_fixture.h"

namespace enginetest {
namespace {

using Bytes = std::vector<uint8_t>;

class EngineRsaKeyCache : public EngineRsaFixture {
 protected:
  static uint64_t Conversions() { return Counters()->keyConversions.load(); }

  // A PKCS #1 v1.5 signature block over fixed bytes by the key's method.
  static Bytes Sign(RSA* key) {
    const unsigned char message[] = "cached key";
    Bytes out(RSA_size(key));
    const int length = RSA_private_encrypt(sizeof message, message, out.data(), key, RSA_PKCS1_PADDING);
    EXPECT_EQ(length, RSA_size(key));
    return out;
  }

  // What signing fixed bytes gives: the length answered and, when it
  // signed, the signature.
  static std::pair<int, Bytes> SignOutcome(RSA* key) {
    const unsigned char message[] = "cached key";
    Bytes out(RSA_size(key));
    const int length = RSA_private_encrypt(sizeof message, message, out.data(), key, RSA_PKCS1_PADDING);
    ERR_clear_error();
    if (length <= 0) out.clear();
    return {length, out};
  }

  // The signature opened by OpenSSL's own method on a copy of `numbers`.
  static bool OpensslOpens(const RSA* numbers, const Bytes& signature) {
    RsaPtr own = OwnMethodCopy(numbers);
    Bytes out(RSA_size(own.get()));
    const unsigned char message[] = "cached key";
    const int length = RSA_public_decrypt(static_cast<int>(signature.size()), signature.data(), out.data(), own.get(),
                                          RSA_PKCS1_PADDING);
    return length == static_cast<int>(sizeof message) && std::memcmp(out.data(), message, sizeof message) == 0;
  }
};

TEST_F(EngineRsaKeyCache, ConvertsOncePerKeyAndAgainAfterAChange) {
  RsaPtr key = ForeignKey(2048);
  RsaPtr other = ForeignKey(3072);
  ASSERT_TRUE(key && other);
  const uint64_t before = Conversions();
  const Bytes first = Sign(key.get());
  EXPECT_TRUE(OpensslOpens(key.get(), first));
  EXPECT_EQ(Conversions(), before + 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Sign(key.get()), first);
  EXPECT_EQ(Conversions(), before + 1) << "the kept key serves every later call";

  // Other numbers in the same RSA object: converted again, signed with them.
  CopyNumbers(other.get(), key.get());
  const Bytes changed = Sign(key.get());
  EXPECT_EQ(Conversions(), before + 2);
  EXPECT_TRUE(OpensslOpens(other.get(), changed));

  // Back to the first numbers: converted once more.
  CopyNumbers(ForeignKey(2048).get(), key.get());
  EXPECT_EQ(Sign(key.get()), first);
  EXPECT_EQ(Conversions(), before + 3);

  // The public half is kept apart from the private one.
  Bytes opened(RSA_size(key.get()));
  EXPECT_GT(RSA_public_decrypt(static_cast<int>(first.size()), first.data(), opened.data(), key.get(),
                               RSA_PKCS1_PADDING), 0);
  EXPECT_GT(RSA_public_decrypt(static_cast<int>(first.size()), first.data(), opened.data(), key.get(),
                               RSA_PKCS1_PADDING), 0);
  EXPECT_EQ(Conversions(), before + 4);
}

// How a number of the key changes: in the BIGNUM the key holds, or by a new
// BIGNUM set in its place.
enum class Change { kInPlace, kReplaced };

constexpr const char* kNumberNames[] = {"n", "e", "d", "p", "q", "dP", "dQ", "qInv"};

// Bit `bit` of the key's number `index` (in kNumberNames' order) flipped.
void FlipBit(RSA* key, int index, int bit, Change how) {
  const BIGNUM* parts[8] = {};
  RSA_get0_key(key, &parts[0], &parts[1], &parts[2]);
  RSA_get0_factors(key, &parts[3], &parts[4]);
  RSA_get0_crt_params(key, &parts[5], &parts[6], &parts[7]);
  BIGNUM* target = how == Change::kInPlace ? const_cast<BIGNUM*>(parts[index]) : BN_dup(parts[index]);
  ASSERT_NE(target, nullptr);
  ASSERT_EQ(BN_is_bit_set(target, bit) ? BN_clear_bit(target, bit) : BN_set_bit(target, bit), 1);
  if (how == Change::kInPlace) return;
  BIGNUM* set[8] = {};
  set[index] = target;
  const int done = index < 3   ? RSA_set0_key(key, set[0], set[1], set[2])
                   : index < 5 ? RSA_set0_factors(key, set[3], set[4])
                               : RSA_set0_crt_params(key, set[5], set[6], set[7]);
  ASSERT_EQ(done, 1);
}

// Each of the eight numbers, changed in place or replaced, by one bit at
// the bottom or just below the top: the kept key is not served again, and
// the key signs as a key made afresh with the changed numbers does (or
// fails as it does); a changed n, whose result is random, signs unlike the
// old key.
TEST_F(EngineRsaKeyCache, EachNumberChangedInPlaceOrReplacedIsConvertedAgain) {
  for (int index = 0; index < 8; ++index) {
    for (const Change how : {Change::kInPlace, Change::kReplaced}) {
      for (const bool nearTop : {false, true}) {
        SCOPED_TRACE(std::string(kNumberNames[index]) + (how == Change::kInPlace ? ", in place" : ", replaced") +
                     (nearTop ? ", bit below the top" : ", bit 1"));
        RsaPtr key = ForeignKey(2048);
        ASSERT_TRUE(key);
        const std::pair<int, Bytes> original = SignOutcome(key.get());
        ASSERT_EQ(original.first, RSA_size(key.get()));
        const BIGNUM* parts[8] = {};
        RSA_get0_key(key.get(), &parts[0], &parts[1], &parts[2]);
        RSA_get0_factors(key.get(), &parts[3], &parts[4]);
        RSA_get0_crt_params(key.get(), &parts[5], &parts[6], &parts[7]);
        const int bit = nearTop ? BN_num_bits(parts[index]) - 2 : 1;
        const uint64_t before = Conversions();
        FlipBit(key.get(), index, bit, how);
        const std::pair<int, Bytes> changed = SignOutcome(key.get());
        EXPECT_EQ(Conversions(), before + 1) << "the change is seen";
        if (index == 0) {
          // p q is no longer n, so d is used mod the new n, where e d is not
          // 1: the blinding factor stays in the result, which is random.
          // The old key would have signed as before.
          EXPECT_NE(changed, original);
        } else {
          RsaPtr fresh = ForeignCopy(key.get());
          EXPECT_EQ(SignOutcome(fresh.get()), changed);
        }
      }
    }
  }
}

}  // namespace
}  // namespace enginetest
