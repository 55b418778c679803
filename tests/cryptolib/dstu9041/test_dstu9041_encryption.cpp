// DSTU 9041 encryption through the asymmetric-encryption factory: Annex G's
// worked examples G.1 and G.3, the key wrap against Bouncy Castle's
// DSTU7624WrapEngine at every size, round trips at every set, the refusals
// and statuses, and the factory's answers by code.
#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <cstring>
#include <string>
#include <vector>

#include "cryptolib/front/asym_factory.h"
#include "tests/cryptolib/dstu9041/bn_hex.h"
#include "tests/cryptolib/dstu9041/ed_set.h"
#include "tests/cryptolib/dstu9041/key_ptrs.h"
#include "tests/support/oracle.h"
#include "tests/support/vector_file.h"
#include "tests/support/test_rng.h"
#include "tests/support/test_seed.h"

namespace cryptolib::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Drives key creation, encryption and decryption through the factory and checks the bytes against
// known answers, a second implementation and the curve adapter. A set number is turned into a
// factory code and a size, MakeKey creates the private key with its generator, and PublicOf takes
// the public key from it. Replaying a chosen draw makes a ciphertext predictable, so its two
// parts, x(R) and the wrapped message, can be compared separately. The generators are held by
// reference and must outlive the keys that draw from them.
uint32_t CodeOf(int set) {
  // The code repeats after five sets: 0 and 5 both give 0x05000932, 10 and 15 both give
  // 0x05000B32. MakeKey therefore passes BitsOf(set) along with it.
  const uint32_t bits = set < 10 ? 9 : 11;
  return 0x05000000u | (bits << 8) | static_cast<uint32_t>(50 + set % 5);
}
uint32_t BitsOf(int set) { return set < 5 ? 256 : set < 10 ? 384 : set < 15 ? 512 : 768; }
// The L bytes of x(R), then the wrapped part, which is one cipher block longer than the framed
// message. For 256 bits that is 32 + (32 + 32) = 96; for 384 bits, where the message is framed to
// 96 bytes, 48 + (96 + 32) = 176.
uint32_t CiphertextLength(uint32_t bits) { return bits == 256 ? 96 : bits == 384 ? 176 : bits == 512 ? 192 : 352; }

// A failed creation is recorded but does not stop the test, so callers that go on to use the key
// assert that it is not null.
PrivateKey MakeKey(int set, IRNG& rng, uint32_t precompute = 0, uint32_t backEnd = 0) {
  IEPrivateKey* key = nullptr;
  EXPECT_EQ(CreateAsymmetricEncryption(CodeOf(set), &rng, BitsOf(set), precompute, backEnd, &key), 0);
  return PrivateKey(key);
}

PublicKey PublicOf(IEPrivateKey& key) {
  IEPublicKey* pub = nullptr;
  EXPECT_EQ(key.GetPublicKey(&pub), 0);
  return PublicKey(pub);
}

Bytes RandomBytes(size_t n) {
  Bytes b(n);
  for (auto& v : b) v = static_cast<uint8_t>(vytest::NextRandom());
  return b;
}

// Pads with zero bytes at the high end: 7 in four bytes is 07 00 00 00. The length must be large
// enough for b.
Bytes LittleEndian(const BIGNUM* b, int length) {
  Bytes out(length);
  BN_bn2lebinpad(b, out.data(), length);
  return out;
}

std::string Hex(const Bytes& b) { return vytest::BcField(b); }

Bytes Encrypt(IEPublicKey& pub, const Bytes& message, int32_t* status = nullptr) {
  // Larger than the longest ciphertext, 352 bytes; the call replaces length with the size it
  // wrote.
  Bytes out(400);
  uint32_t length = static_cast<uint32_t>(out.size());
  const int32_t s = pub.Encrypt(message.data(), static_cast<uint32_t>(message.size()), out.data(), &length);
  if (status != nullptr) *status = s;
  // A failure gives an empty result, so callers that pass no status notice it through their check
  // of the length.
  out.resize(s == 0 ? length : 0);
  return out;
}

int32_t Decrypt(IEPrivateKey& key, const Bytes& ciphertext, Bytes& message) {
  // The fill pattern shows whether a failed call touched the output. 200 bytes leave room for the
  // longest message, 96 bytes. On failure message keeps its earlier value.
  Bytes out(200, 0xAA);
  uint32_t length = static_cast<uint32_t>(out.size());
  const int32_t status = key.Decrypt(ciphertext.data(), static_cast<uint32_t>(ciphertext.size()), out.data(), &length);
  if (status != 0) {
    EXPECT_EQ(out, Bytes(200, 0xAA)) << "written on failure";
    return status;
  }
  out.resize(length);
  message = out;
  return status;
}

TEST(Dstu9041Encryption, AnnexGExamplesAndBouncyCastleWrap) {
  const auto blocks = vytest::VectorFile("dstu9041-edwards.txt").Blocks();
  std::vector<vytest::BcRequest> requests;
  std::vector<Bytes> wrapped;
  for (const auto& [name, set] : {std::pair<std::string, int>{"DSTU9041_EXAMPLE_G_1", 0}, {"DSTU9041_EXAMPLE_G_3", 10}}) {
    SCOPED_TRACE(name);
    const auto& g = blocks.at(name);
    const auto edSet = MakeEdSet(set);
    const uint32_t L = BitsOf(set) / 8;
    // The generator replays 7^-1 mod n, which Encrypt inverts to k = 7.
    BnCtx ctx(BN_CTX_new());
    Bn inverse(BN_mod_inverse(nullptr, BnFromWord(std::stoul(g.at("eps"), nullptr, 16)).get(),
                              HexToBn(edSet->N()).get(), ctx.get()));
    ReplayRng rng(LittleEndian(inverse.get(), static_cast<int>(L)));
    const PrivateKey key = MakeKey(set, rng);
    ASSERT_NE(key, nullptr);
    const Bytes e = vytest::Hex(g.at("e"));
    ASSERT_EQ(key->SetPrivateKey(e.data(), 1, 1, 0), 0);
    const PublicKey pub = PublicOf(*key);
    ASSERT_NE(pub, nullptr);
    Bytes encoded(2 * L);
    uint32_t length = 2 * L;
    ASSERT_EQ(pub->GetPublicKey(encoded.data(), &length, 0), 0);
    // The encoding is x then y, each least significant byte first. Walking it backwards gives y
    // first, so x starts L bytes in: for L = 32, bytes 31 down to 0 are Qx and bytes 63 down to 32
    // are Qy.
    EXPECT_EQ(Hex(Bytes(encoded.rbegin() + L, encoded.rend())), g.at("Qx"));
    EXPECT_EQ(Hex(Bytes(encoded.rbegin(), encoded.rbegin() + L)), g.at("Qy"));
    const Bytes message = vytest::Hex(g.at("M_prime"));
    ASSERT_EQ(message.size(), L);
    const Bytes ciphertext = Encrypt(*pub, message);
    ASSERT_EQ(ciphertext.size(), CiphertextLength(BitsOf(set)));
    EXPECT_EQ(Hex(Bytes(ciphertext.begin(), ciphertext.begin() + L)), g.at("Rx"));
    Bytes back;
    ASSERT_EQ(Decrypt(*key, ciphertext, back), 0);
    EXPECT_EQ(back, message);
    // Our wrapped part is the wrap of M' and one zero block (Bouncy Castle
    // appends it). Annex G frames one zero block more: its t is the wrap of
    // M' and two zero blocks.
    const uint32_t blockBits = 8 * L;
    const Bytes wrapKey = vytest::Hex(g.at("kw_key"));
    // At 256 and 512 bits the cipher block is as long as the message, so M' is one whole block and
    // needs no framing.
    requests.push_back({"kalyna-kw", true, blockBits, wrapKey, {}, message});
    wrapped.emplace_back(ciphertext.begin() + L, ciphertext.end());
    requests.push_back({"kalyna-kw", true, blockBits, wrapKey, {}, vytest::Hex(g.at("kw_input"))});
    wrapped.push_back(vytest::Hex(g.at("t")));
  }
  // Placed after the loop so that the comparisons with Annex G run before the oracle is asked for.
  VY_NEED_ORACLE(vytest::Oracle::kBouncyCastle);
  const auto answers = vytest::RunBouncyCastle(requests);
  ASSERT_EQ(answers.size(), requests.size()) << "the Bouncy Castle helper did not answer";
  for (size_t i = 0; i < answers.size(); ++i) EXPECT_EQ(answers[i], Hex(wrapped[i]));
}

// At every size: the wrap key is the low K bytes of x(k z G), and the
// wrapped part is Bouncy Castle's wrap of the framed message without its
// zero block (which Bouncy Castle appends).
TEST(Dstu9041Encryption, WrappedPartIsBouncyCastlesWrapAtEverySize) {
  std::vector<vytest::BcRequest> requests;
  std::vector<Bytes> wrapped;
  // The first set of each size; the framing and the cipher block depend on the size alone.
  for (int set : {0, 5, 10, 15}) {
    SCOPED_TRACE("set " + std::to_string(set));
    const auto edSet = MakeEdSet(set);
    // B is the cipher block in bytes. It equals L at 256 and 512 bits, but at 384 and 768 bits the
    // message is one and a half blocks long.
    const uint32_t L = BitsOf(set) / 8, B = BitsOf(set) <= 384 ? 32 : 64;
    BnCtx ctx(BN_CTX_new());
    const Bn n = HexToBn(edSet->N());
    const Bn draw = RandomBelow(edSet->N()), z = RandomBelow(edSet->N());
    // Encrypt will draw this value and use its inverse, which lets the test compute the same k
    // below.
    ReplayRng rng(LittleEndian(draw.get(), static_cast<int>(L)));
    const PrivateKey key = MakeKey(set, rng);
    const Bytes zBytes = LittleEndian(z.get(), static_cast<int>(L));
    ASSERT_EQ(key->SetPrivateKey(zBytes.data(), L, 1, 0), 0);
    const PublicKey pub = PublicOf(*key);
    const Bytes message = RandomBytes(L);
    const Bytes ciphertext = Encrypt(*pub, message);
    ASSERT_EQ(ciphertext.size(), CiphertextLength(BitsOf(set)));
    // S = k z G with k = draw^-1 mod n.
    Bn k(BN_mod_inverse(nullptr, draw.get(), n.get(), ctx.get())), kz(BN_new());
    BN_mod_mul(kz.get(), k.get(), z.get(), n.get(), ctx.get());
    const EdPoint s = edSet->Multiply(edSet->G(), vytest::BnHexUnpadded(kz.get()));
    const Bytes x = LittleEndian(HexToBn(s.x).get(), static_cast<int>(L));
    const Bytes wrapKey(x.rend() - B, x.rend());  // the low B bytes, most significant first
    Bytes framing = message;
    // A message that does not fill whole blocks gets its bit length in half a block, low byte
    // first, then 0x80 and zeros up to three blocks. For set 5 that is 48 message bytes, 80 01 00
    // 00 and 12 zeros, 0x80, then 31 zeros: 96 bytes.
    if (L > B) {
      const uint32_t bits = 8 * L;
      for (uint32_t i = 0; i < B / 2; ++i) framing.push_back(i < 4 ? static_cast<uint8_t>(bits >> (8 * i)) : 0);
      framing.push_back(0x80);
      framing.resize(3 * B, 0);
    }
    requests.push_back({"kalyna-kw", true, 8 * B, wrapKey, {}, framing});
    wrapped.emplace_back(ciphertext.begin() + L, ciphertext.end());
    // x(R) = x(k G).
    const EdPoint r = edSet->Multiply(edSet->G(), vytest::BnHexUnpadded(k.get()));
    const Bytes rx = LittleEndian(HexToBn(r.x).get(), static_cast<int>(L));
    // The ciphertext carries x(R) most significant byte first, hence the reversed copy.
    EXPECT_EQ(Bytes(ciphertext.begin(), ciphertext.begin() + L), Bytes(rx.rbegin(), rx.rend()));
  }
  VY_NEED_ORACLE(vytest::Oracle::kBouncyCastle);
  const auto answers = vytest::RunBouncyCastle(requests);
  ASSERT_EQ(answers.size(), requests.size()) << "the Bouncy Castle helper did not answer";
  for (size_t i = 0; i < answers.size(); ++i) EXPECT_EQ(answers[i], Hex(wrapped[i])) << i;
}

TEST(Dstu9041Encryption, RoundTripsAtEverySetAndForgeriesFail) {
  SeededRng rng;
  for (int set = 0; set < 20; ++set) {
    SCOPED_TRACE("set " + std::to_string(set));
    const uint32_t L = BitsOf(set) / 8;
    // The two remainders together run through all four pairs of precompute 0 or 1 and back end 0
    // or 4 within any six consecutive sets.
    const PrivateKey key = MakeKey(set, rng, set % 2, set % 3 == 0 ? 4 : 0);
    ASSERT_NE(key, nullptr);
    ASSERT_EQ(key->GenerateKeyPair(), 0);
    const PublicKey pub = PublicOf(*key);
    ASSERT_NE(pub, nullptr);
    const Bytes message = RandomBytes(L);
    const Bytes first = Encrypt(*pub, message), second = Encrypt(*pub, message);
    ASSERT_EQ(first.size(), CiphertextLength(BitsOf(set)));
    // Each encryption draws a new k, so equal messages must give different ciphertexts.
    EXPECT_NE(first, second);
    Bytes back;
    ASSERT_EQ(Decrypt(*key, first, back), 0);
    EXPECT_EQ(back, message);
    ASSERT_EQ(Decrypt(*key, second, back), 0);
    EXPECT_EQ(back, message);
    // Another key, and a flipped byte of the wrapped part.
    const PrivateKey other = MakeKey(set, rng);
    ASSERT_EQ(other->GenerateKeyPair(), 0);
    EXPECT_EQ(Decrypt(*other, first, back), -15);
    // The first and last bytes of the wrapped part; x(R) before them stays intact, so it is the
    // unwrapping that has to refuse.
    for (size_t at : {size_t(L), first.size() - 1}) {
      Bytes flipped = first;
      flipped[at] ^= 0x01;
      EXPECT_EQ(Decrypt(*key, flipped, back), -15) << at;
    }
    // The private key round-trips through its bytes, and a clone decrypts.
    Bytes z(L);
    uint32_t zLength = L;
    ASSERT_EQ(key->GetPrivateKey(z.data(), &zLength, 0), 0);
    const PrivateKey loaded = MakeKey(set, rng);
    ASSERT_EQ(loaded->SetPrivateKey(z.data(), L, 1, 0), 0);
    IEPrivateKey* clone = nullptr;
    ASSERT_EQ(loaded->Clone(&clone), 0);
    // The clone is a separate object, released by its own pointer while loaded is still alive.
    const PrivateKey cloned(clone);
    ASSERT_EQ(Decrypt(*cloned, first, back), 0);
    EXPECT_EQ(back, message);
  }
}

}  // namespace
}  // namespace cryptolib::test
