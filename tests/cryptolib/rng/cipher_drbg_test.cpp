// The DSTU 4145-2002 block-cipher generator against its model for every
// cipher of the code table, and the entropy it draws.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <memory>

#include "cipher_drbg_models.h"
#include "cryptolib/rng/drbg_ciphers.h"
#include "cryptolib/rng/dstu4145_drbg.h"
#include "cryptolib/rng/rng_front.h"
#include "cryptolib/sym/des/des_core.h"
#include "cryptolib/sym/gost28147/gost28147_core.h"
#include "cryptolib/sym/kalyna/kalyna_core.h"
#include "cryptolib/sym/strumok/strumok_core.h"
#include "tests/support/test_seed.h"

namespace cryptolib::test {
namespace {

CipherModel Openssl(const EVP_CIPHER* cipher) {
  auto encrypt = [cipher](const Bytes& key, const Bytes& block) {
    Bytes out(block.size() + 32);
    int n = 0;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, cipher, nullptr, key.data(), nullptr);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_EncryptUpdate(ctx, out.data(), &n, block.data(), int(block.size()));
    EVP_CIPHER_CTX_free(ctx);
    out.resize(block.size());
    return out;
  };
  return StatelessCipher(uint32_t(EVP_CIPHER_get_key_length(cipher)), uint32_t(EVP_CIPHER_get_block_size(cipher)),
                         encrypt);
}

CipherModel Des() {
  return StatelessCipher(8, 8, [](const Bytes& key, const Bytes& block) {
            CDes des;
            des.SetKey(key.data(), 64, 1);
            Bytes out(8);
            des.EncryptBlocks(out.data(), block.data(), 1);
            return out;
          });
}

CipherModel Gost() {
  return StatelessCipher(32, 8, [](const Bytes& key, const Bytes& block) {
            CGOST2814789 gost;
            gost.LoadKey(key.data());
            Bytes out(8);
            gost.EncryptBytes(block.data(), out.data());
            return out;
          });
}

template <uint32_t Block, uint32_t Key, uint32_t Rounds>
CipherModel Kalyna() {
  return StatelessCipher(Key / 8, Block / 8, [](const Bytes& key, const Bytes& block) {
            TDSTU76242014<Block, Key, Rounds> kalyna;
            kalyna.SetKey(key.data(), Key, 1);
            Bytes out(Block / 8);
            kalyna.EncryptBlocks(out.data(), block.data(), 1);
            return out;
          });
}

// The library's Strumok core, keyed with an all-zero IV; its keystream runs on.
template <uint32_t KeyBits>
CipherModel Strumok() {
  auto core = std::make_shared<TDSTU88452019<1024, KeyBits>>();
  return {KeyBits / 8, 128,
          [core](const Bytes& key) {
            const uint8_t iv[32] = {};
            core->SetKey(key.data(), KeyBits);
            core->SetIV(iv);
          },
          [core](const Bytes& block) {
            Bytes out(128);
            core->Crypt(out.data(), block.data(), 1);
            return out;
          }};
}

template <class C>
RngPtr MakeCipherDrbg() {
  return RngPtr(new TRNG<TDSTU41452002_DRBG<512, C, ScriptedEntropy>>(0x07000061));
}

struct CipherCase {
  const char* name;
  RngPtr (*make)();
  CipherModel (*model)();
};

const CipherCase kCipherCases[] = {
    {"DES", &MakeCipherDrbg<TDrbgDes>, &Des},
    {"3DES", &MakeCipherDrbg<TDrbgTripleDes>, [] { return Openssl(EVP_des_ede3_ecb()); }},
    {"GOST28147", &MakeCipherDrbg<TDrbgGost28147>, &Gost},
    {"AES128", &MakeCipherDrbg<TDrbgAes<128>>, [] { return Openssl(EVP_aes_128_ecb()); }},
    {"AES192", &MakeCipherDrbg<TDrbgAes<192>>, [] { return Openssl(EVP_aes_192_ecb()); }},
    {"AES256", &MakeCipherDrbg<TDrbgAes<256>>, [] { return Openssl(EVP_aes_256_ecb()); }},
    {"Kalyna128_128", &MakeCipherDrbg<TDrbgKalyna<128, 128, 10>>, &Kalyna<128, 128, 10>},
    {"Kalyna128_256", &MakeCipherDrbg<TDrbgKalyna<128, 256, 14>>, &Kalyna<128, 256, 14>},
    {"Kalyna256_256", &MakeCipherDrbg<TDrbgKalyna<256, 256, 14>>, &Kalyna<256, 256, 14>},
    {"Kalyna256_512", &MakeCipherDrbg<TDrbgKalyna<256, 512, 18>>, &Kalyna<256, 512, 18>},
    {"Kalyna512_512", &MakeCipherDrbg<TDrbgKalyna<512, 512, 18>>, &Kalyna<512, 512, 18>},
    {"Strumok256", &MakeCipherDrbg<TDrbgStrumok<256>>, &Strumok<256>},
    {"Strumok512", &MakeCipherDrbg<TDrbgStrumok<512>>, &Strumok<512>},
};

// Two runs a cipher: entropy for V and D, then the block A and reseeds every
// third request; a short personalisation string and a short D (both
// zero-filled), A from the start and later a short key.
TEST(BlockCipherDrbg, AgreesWithModelForEveryCipher) {
  for (const CipherCase& c : kCipherCases) {
    for (int run = 0; run < 2; ++run) {
      SCOPED_TRACE(testing::Message() << c.name << " run " << run);
      const uint64_t seed = vytest::NextRandom();
      ResetScript(seed);
      BlockCipherDrbgModel model(c.model(), seed);
      RngPtr rng = c.make();
      const Bytes pers = Pattern(3, 0x40), d = Pattern(3, 0x80), a = Pattern(5, 0xC0);
      auto setA = [&] {
        ASSERT_EQ(rng->SetParam(3, a.data(), uint32_t(a.size()), 0), 0);
        model.a = a;
        model.a.resize(model.d.size(), 0);
        model.aSet = true;
      };
      if (run == 0) {
        const uint64_t interval = 3;
        ASSERT_EQ(rng->SetParam(5, &interval, 8, 0), 0);
        model.interval = interval;
        ASSERT_EQ(rng->Instantiate(nullptr, 0), 0);
        model.Instantiate({});
      } else {
        ASSERT_EQ(rng->SetParam(4, d.data(), uint32_t(d.size()), 0), 0);
        model.d = d;
        model.d.resize(model.a.size(), 0);
        model.dSet = true;
        setA();
        ASSERT_EQ(rng->Instantiate(pers.data(), uint32_t(pers.size())), 0);
        model.Instantiate(pers);
      }
      const Bytes key = Pattern(5, 0x17);
      int step = 0;
      for (uint32_t size : {1u, 100u, 600u, 5u, 2u}) {
        if (run == 0 && step == 2) setA();
        if (run == 1 && step == 2) {  // a short key, zero-filled, replaces the drawn one
          ASSERT_EQ(rng->SetParam(1, key.data(), uint32_t(key.size()), 0), 0);
          model.SetKey(key);
        }
        ++step;
        Bytes expected, out(size);
        ASSERT_EQ(model.Request(expected, size), 0);
        ASSERT_EQ(rng->GenerateRandom(out.data(), size), 0);
        EXPECT_EQ(out, expected) << size;
      }
    }
  }
}

// Entropy drawn: k + 2b by a seeding without personalisation and D, k + b
// with either, k with both; k + b by each reseed (interval 1: every request).
TEST(BlockCipherDrbg, DrawsTheEntropyItNeeds) {
  auto drawn = [](IRNG& rng, auto action) {
    const uint64_t before = Script().position;
    action(rng);
    return Script().position - before;
  };
  const uint8_t pers[3] = {1, 2, 3}, d[8] = {};
  ResetScript(3);
  Script().chunk = 1;  // every refill adds one byte: the stream position counts the bytes drawn
  RngPtr rng = MakeCipherDrbg<TDrbgGost28147>();
  EXPECT_EQ(drawn(*rng, [](IRNG& r) { ASSERT_EQ(r.Instantiate(nullptr, 0), 0); }), 48u);
  EXPECT_EQ(drawn(*rng, [&](IRNG& r) { ASSERT_EQ(r.Instantiate(pers, 3), 0); }), 40u);
  ASSERT_EQ(rng->SetParam(4, d, 8, 0), 0);
  EXPECT_EQ(drawn(*rng, [](IRNG& r) { ASSERT_EQ(r.Instantiate(nullptr, 0), 0); }), 40u);
  EXPECT_EQ(drawn(*rng, [&](IRNG& r) { ASSERT_EQ(r.Instantiate(pers, 3), 0); }), 32u);
  uint8_t out[4];
  EXPECT_EQ(drawn(*rng, [&](IRNG& r) { ASSERT_EQ(r.GenerateRandom(out, 4), 0); }), 0u);
  const uint64_t interval = 1;
  ASSERT_EQ(rng->SetParam(5, &interval, 8, 0), 0);
  EXPECT_EQ(drawn(*rng, [&](IRNG& r) { ASSERT_EQ(r.GenerateRandom(out, 4), 0); }), 40u);
}

}  // namespace
}  // namespace cryptolib::test
