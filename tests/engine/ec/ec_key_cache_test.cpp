// The engine keeps the library's signer and verifier of an EC key with the
// key: repeated calls convert it once; a key whose scalar, point or group
// changes afterwards is converted again and signs and verifies with its new
// values (checked by OpenSSL's own method); a copy of a used key starts
// without the kept objects.
#include <openssl/ecdsa.h>

#include "tests/engine/ec/ec_engine_fixture.h"

namespace enginetest {
namespace {

using EcKey = std::unique_ptr<EC_KEY, decltype(&EC_KEY_free)>;
using Sig = std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)>;

class EcKeyCache : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(EcEngineProcess::Loaded(), nullptr); }

  static EcKey Generated(int nid) {
    EcKey key(EC_KEY_new_by_curve_name(nid), &EC_KEY_free);
    if (key && EC_KEY_generate_key(key.get()) != 1) key.reset();
    return key;
  }
  // The values of `from` (group, scalar, point) put into `to`.
  static bool TakeValues(const EC_KEY* from, EC_KEY* to) {
    return EC_KEY_set_group(to, EC_KEY_get0_group(from)) == 1 &&
           EC_KEY_set_private_key(to, EC_KEY_get0_private_key(from)) == 1 &&
           EC_KEY_set_public_key(to, EC_KEY_get0_public_key(from)) == 1;
  }
  // True when OpenSSL's own method accepts the engine's signature of the
  // digest under the values of `numbers`.
  static bool OpensslAccepts(const EC_KEY* numbers, const Bytes& digest, const ECDSA_SIG* sig) {
    EcKey own(EC_KEY_new(), &EC_KEY_free);
    return own && EC_KEY_set_method(own.get(), EC_KEY_OpenSSL()) == 1 && TakeValues(numbers, own.get()) &&
           ECDSA_do_verify(digest.data(), static_cast<int>(digest.size()), sig, own.get()) == 1;
  }
  static Sig Sign(EC_KEY* key, const Bytes& digest) {
    return Sig(ECDSA_do_sign(digest.data(), static_cast<int>(digest.size()), key), &ECDSA_SIG_free);
  }
  static int Verify(EC_KEY* key, const Bytes& digest, const ECDSA_SIG* sig) {
    return ECDSA_do_verify(digest.data(), static_cast<int>(digest.size()), sig, key);
  }
};

TEST_F(EcKeyCache, ConvertsOncePerKeyAndAgainAfterAChange) {
  EcKey key = Generated(NID_X9_62_prime256v1);
  EcKey other = Generated(NID_X9_62_prime256v1);
  EcKey larger = Generated(NID_secp384r1);
  ASSERT_TRUE(key && other && larger);
  const Bytes digest = RandomBytes(32);

  EcCountsDelta counting;
  Sig first = Sign(key.get(), digest);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(OpensslAccepts(key.get(), digest, first.get()));
  EXPECT_EQ(Verify(key.get(), digest, first.get()), 1);
  for (int i = 0; i < 3; ++i) {
    Sig again = Sign(key.get(), digest);
    EXPECT_TRUE(again && Verify(key.get(), digest, again.get()) == 1);
  }
  EXPECT_EQ(counting.Delta().keyConversions, 2u) << "one signer and one verifier serve every call";

  // Another scalar and point on the same curve: both converted again.
  ASSERT_TRUE(TakeValues(other.get(), key.get()));
  Sig changed = Sign(key.get(), digest);
  ASSERT_NE(changed, nullptr);
  EXPECT_TRUE(OpensslAccepts(other.get(), digest, changed.get()));
  EXPECT_EQ(Verify(key.get(), digest, changed.get()), 1);
  EXPECT_EQ(Verify(key.get(), digest, first.get()), 0) << "the old point no longer verifies";
  EXPECT_EQ(counting.Delta().keyConversions, 4u);

  // Another curve.
  ASSERT_TRUE(TakeValues(larger.get(), key.get()));
  const Bytes longer = RandomBytes(48);
  Sig onLarger = Sign(key.get(), longer);
  ASSERT_NE(onLarger, nullptr);
  EXPECT_TRUE(OpensslAccepts(larger.get(), longer, onLarger.get()));
  EXPECT_EQ(Verify(key.get(), longer, onLarger.get()), 1);
  EXPECT_EQ(counting.Delta().keyConversions, 6u);

  // Back on the first curve with the other key's values: both made again.
  ASSERT_TRUE(TakeValues(other.get(), key.get()));
  EXPECT_EQ(Verify(key.get(), digest, changed.get()), 1);
  Sig back = Sign(key.get(), digest);
  EXPECT_TRUE(back && OpensslAccepts(other.get(), digest, back.get()));
  EXPECT_EQ(counting.Delta().keyConversions, 8u);

  // The scalar alone changes: only the signer is made again.
  EcKey third = Generated(NID_X9_62_prime256v1);
  ASSERT_TRUE(third);
  ASSERT_EQ(EC_KEY_set_private_key(key.get(), EC_KEY_get0_private_key(third.get())), 1);
  Sig newScalar = Sign(key.get(), digest);
  ASSERT_NE(newScalar, nullptr);
  EXPECT_TRUE(OpensslAccepts(third.get(), digest, newScalar.get()));
  EXPECT_EQ(Verify(key.get(), digest, changed.get()), 1);
  EXPECT_EQ(counting.Delta().keyConversions, 9u);
}

TEST_F(EcKeyCache, ACopyOfAUsedKeyOutlivesTheOriginal) {
  EcKey key = Generated(NID_sect283r1);
  ASSERT_NE(key, nullptr);
  const Bytes digest = RandomBytes(32);
  Sig first = Sign(key.get(), digest);
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(Verify(key.get(), digest, first.get()), 1);
  EcKey copy(EC_KEY_dup(key.get()), &EC_KEY_free);
  ASSERT_NE(copy, nullptr);
  key.reset();
  EXPECT_EQ(Verify(copy.get(), digest, first.get()), 1);
  Sig second = Sign(copy.get(), digest);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(OpensslAccepts(copy.get(), digest, second.get()));
}

}  // namespace
}  // namespace enginetest
