// Kalyna, Kupyna and DSTU 9041 encryption under valgrind's memcheck, on the
// paths the library takes here (the row registers, and for a lone block of
// 128 or 256 bits or a lone round of the schedule the one-block registers):
// the key bytes, the data
// and, for hashing, the message are marked undefined, so an address or a
// branch that depends on them is reported and fails the run. Results are
// made defined only to compare them with the round tables' results on the
// same, unmarked, input. The tables themselves index memory with the key,
// and the control case that runs them with a marked key must be reported.
// Valgrind runs no AVX-512, so under it the library takes its AVX2 paths
// (the AVX-512 rows and the GFNI one-block register stay out); the AVX2 form
// is the one the memcheck covers. Run natively the cases only check their
// results.
#include <gtest/gtest.h>
#include <valgrind/memcheck.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cryptolib/common/status.h"
#include "cryptolib/front/asym_factory.h"
#include "cryptolib/hash/dstu7564.h"
#include "cryptolib/sym/kalyna/kalyna_gfni_block.h"
#include "cryptolib/sym/kalyna/kalyna_modes.h"
#include "cryptolib/sym/kalyna/kalyna_one_block.h"
#include "cryptolib/sym/modes/block_modes.h"
#include "tests/support/secret_rng.h"
#include "tests/support/test_rng.h"
#include "tests/support/test_seed.h"

namespace cryptolib::test {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes RandomBytes(size_t n) {
  Bytes b(n);
  for (auto& v : b) v = static_cast<uint8_t>(vytest::NextRandom());
  return b;
}
Bytes Secret(Bytes b) {
  VALGRIND_MAKE_MEM_UNDEFINED(b.data(), b.size());
  return b;
}
Bytes Public(Bytes b) {
  VALGRIND_MAKE_MEM_DEFINED(b.data(), b.size());
  return b;
}

template <class C>
class SecretKalyna : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(KalynaLanesAvailable()) << "the row registers are the path under test";
    ASSERT_TRUE(KalynaOneBlockAvailable()) << "the one-block registers are the path under test";
    if (RUNNING_ON_VALGRIND) {
      ASSERT_FALSE(KalynaGfniBlockAvailable())
          << "valgrind runs no AVX-512: the AVX2 one-block registers are the path under test";
    }
  }
};
template <class C>
class KalynaTablesWithSecretKey : public testing::Test {};

using Sizes = testing::Types<Kalyna128_128, Kalyna128_256, Kalyna256_256, Kalyna256_512, Kalyna512_512>;
TYPED_TEST_SUITE(SecretKalyna, Sizes);
TYPED_TEST_SUITE(KalynaTablesWithSecretKey, testing::Types<Kalyna128_128>);

// The schedule both ways and the blocks, one at a time (the one-block
// registers up to 256 bits) and a batch and more.
TYPED_TEST(SecretKalyna, ScheduleAndBlocks) {
  constexpr uint32_t B = TypeParam::kBlockSize, kBits = 8 * TypeParam::kKeyBytes;
  const Bytes key = RandomBytes(TypeParam::kKeyBytes);
  TypeParam enc, dec, tables;
  ASSERT_EQ(kOk, enc.SetKey(Secret(key).data(), kBits, true));
  ASSERT_EQ(kOk, dec.SetKey(Secret(key).data(), kBits, false));
  tables.UseVectorPath(false);
  ASSERT_EQ(kOk, tables.SetKey(key.data(), kBits, true));
  for (const uint32_t count : {1u, 256 / B + 1}) {
    const Bytes plain = RandomBytes(B * count);
    Bytes secret = Secret(plain), expected(plain.size()), back(plain.size());
    enc.EncryptBlocks(secret.data(), secret.data(), count);
    dec.DecryptBlocks(back.data(), secret.data(), count);
    tables.EncryptBlocks(expected.data(), plain.data(), count);
    EXPECT_EQ(Public(secret), expected);
    EXPECT_EQ(Public(back), plain);
  }
}

// The modes on a marked key and marked data: the standard's counter mode
// (its counter starts from a secret block) and CBC, which takes one block
// per call encrypting and a run of blocks decrypting.
TYPED_TEST(SecretKalyna, CounterAndChainingModes) {
  constexpr uint32_t B = TypeParam::kBlockSize, kBits = 8 * TypeParam::kKeyBytes;
  const Bytes key = RandomBytes(TypeParam::kKeyBytes), iv = RandomBytes(B), plain = RandomBytes(5 * B);
  T_DSTU7624_CTR<TypeParam> ctr, ctrTables;
  ctrTables.UseVectorPath(false);
  ASSERT_EQ(kOk, ctr.SetKey(Secret(key).data(), kBits, true));
  ASSERT_EQ(kOk, ctrTables.SetKey(key.data(), kBits, true));
  ctr.LoadIV(iv.data(), B);
  ctrTables.LoadIV(iv.data(), B);
  Bytes stream = Secret(plain), expected(plain.size());
  ctr.CryptBlocks(stream.data(), stream.data(), 5);
  ctrTables.CryptBlocks(expected.data(), plain.data(), 5);
  EXPECT_EQ(Public(stream), expected);

  T_CBC<TypeParam> cbcEnc, cbcDec;
  ASSERT_EQ(kOk, cbcEnc.SetKey(Secret(key).data(), kBits, true));
  ASSERT_EQ(kOk, cbcDec.SetKey(Secret(key).data(), kBits, false));
  cbcEnc.LoadIV(iv.data(), B);
  cbcDec.LoadIV(iv.data(), B);
  Bytes chained = Secret(plain), back(plain.size());
  cbcEnc.EncryptBlocks(chained.data(), chained.data(), 5);
  cbcDec.DecryptBlocks(back.data(), chained.data(), 5);
  EXPECT_EQ(Public(back), plain);
}

// Control: the round tables with a marked key must be reported (this case
// passes only when memcheck fails the run).
TYPED_TEST(KalynaTablesWithSecretKey, IsFlagged) {
  const Bytes key = RandomBytes(TypeParam::kKeyBytes);
  TypeParam tables;
  tables.UseVectorPath(false);
  ASSERT_EQ(kOk, tables.SetKey(Secret(key).data(), 8 * TypeParam::kKeyBytes, true));
  Bytes block = RandomBytes(TypeParam::kBlockSize);
  tables.EncryptBlocks(block.data(), block.data(), 1);
  Public(block);
}

template <class H>
class SecretKupyna : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(KalynaLanesAvailable()) << "the row registers are the path under test"; }
};
using Kupynas = testing::Types<CDSTU7564_256, CDSTU7564_384, CDSTU7564_512>;
TYPED_TEST_SUITE(SecretKupyna, Kupynas);

template <class H>
Bytes HashOf(H& h, const Bytes& message) {
  h.Init();
  const uint32_t whole = uint32_t(message.size() / H::kBlockBytes);
  h.ProcessBlocks(message.data(), whole);
  // The rest goes through the cache and the padding.
  h.Update(message.data() + H::kBlockBytes * whole, uint32_t(message.size() - H::kBlockBytes * whole));
  h.Final(0, 0);
  Bytes out(H::kHashSize);
  h.ReadHashValue(out.data(), H::kHashSize);
  return out;
}

// The message marked, at lengths around the block; the output transformation too.
TYPED_TEST(SecretKupyna, HashesAMarkedMessage) {
  for (const size_t length : {size_t(0), size_t(1), size_t(TypeParam::kBlockBytes - 12),
                              size_t(TypeParam::kBlockBytes), size_t(3 * TypeParam::kBlockBytes + 7)}) {
    SCOPED_TRACE("length " + std::to_string(length));
    const Bytes message = RandomBytes(length);
    // The row registers (valgrind runs no AVX-512, so not the GFNI form).
    TypeParam vector, tables;
    vector.UseGfni(false);
    tables.UseVectorPath(false);
    ASSERT_TRUE(vector.UsesVectorPath());
    EXPECT_EQ(Public(HashOf(vector, Secret(message))), HashOf(tables, message));
  }
}

// DSTU 9041 end to end through the factory: the generator's bytes (the
// ephemeral scalar) and the message marked when encrypting, the private key
// loaded from marked bytes when decrypting.
struct Dstu9041Case {
  const char* name;
  uint32_t code, bits;
};
const Dstu9041Case kDstu9041Cases[] = {{"dstu9041_256", 0x05000932, 256}, {"dstu9041_512", 0x05000B32, 512}};

class SecretDstu9041 : public testing::TestWithParam<Dstu9041Case> {};

TEST_P(SecretDstu9041, EncryptsAndDecrypts) {
  const Dstu9041Case& c = GetParam();
  const uint32_t L = c.bits / 8;
  SeededRng plain;
  SecretRng secret;
  IEPrivateKey *keyed = nullptr, *loaded = nullptr;
  ASSERT_EQ(kOk, CreateAsymmetricEncryption(c.code, &plain, c.bits, 0, 0, &keyed));
  ASSERT_EQ(kOk, CreateAsymmetricEncryption(c.code, &secret, c.bits, 0, 0, &loaded));
  ASSERT_EQ(kOk, keyed->GenerateKeyPair());
  Bytes z(L);
  uint32_t zLength = L;
  ASSERT_EQ(kOk, keyed->GetPrivateKey(z.data(), &zLength, 0));
  ASSERT_EQ(kOk, loaded->SetPrivateKey(Secret(z).data(), L, 1, 0));
  IEPublicKey* pub = nullptr;
  ASSERT_EQ(kOk, keyed->GetPublicKey(&pub));
  IEPublicKey* encryptor = nullptr;
  ASSERT_EQ(kOk, loaded->CreatePublicKey(&encryptor));  // draws from the marking generator
  Bytes encoded(2 * L + 1);
  uint32_t encodedLength = uint32_t(encoded.size());
  ASSERT_EQ(kOk, pub->GetPublicKey(encoded.data(), &encodedLength, 0));
  ASSERT_EQ(kOk, encryptor->SetPublicKey(encoded.data(), encodedLength, 0, 0));

  const Bytes message = RandomBytes(L);
  Bytes ciphertext(400);
  uint32_t length = uint32_t(ciphertext.size());
  ASSERT_EQ(kOk, encryptor->Encrypt(Secret(message).data(), L, ciphertext.data(), &length));
  ciphertext.resize(length);
  ciphertext = Public(ciphertext);  // what goes on the wire

  Bytes back(L);
  uint32_t backLength = L;
  ASSERT_EQ(kOk, loaded->Decrypt(ciphertext.data(), uint32_t(ciphertext.size()), back.data(), &backLength));
  EXPECT_EQ(Public(back), message);
  // The key that made the pair opens it too (unmarked).
  Bytes again(L);
  uint32_t againLength = L;
  ASSERT_EQ(kOk, keyed->Decrypt(ciphertext.data(), uint32_t(ciphertext.size()), again.data(), &againLength));
  EXPECT_EQ(again, message);
  encryptor->Release();
  pub->Release();
  loaded->Release();
  keyed->Release();
}

INSTANTIATE_TEST_SUITE_P(Sets, SecretDstu9041, testing::ValuesIn(kDstu9041Cases),
                         [](const testing::TestParamInfo<Dstu9041Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cryptolib::test
