// The engine keeps the library's form of an RSA key with the key: repeated
// calls convert it once, a key whose numbers change afterwards is converted
// again, and its results are those of the new numbers.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/rsa.h>

#include <cstring>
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

}  // namespace
}  // namespace enginetest
