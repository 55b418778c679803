/*
 * Holds the hash objects that MakeHash returns for a code to digests from outside the library:
 * fixed values, OpenSSL's EVP digests, and, for SHA-1 and SHA-2 messages that end inside a byte,
 * padding built here and run through OpenSSL's block functions. The chunked tests drive an object
 * by Init, Update, Final and GetHashValue in that order, and the same object is then used for the
 * next message, so Init has to clear what the last one left. Most comparisons are made on hex
 * text, so that a mismatch prints readably. SHA-2 and SHA-3 count the bits of a partial last byte
 * from opposite ends, which is why they have separate tests.
 */
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <cstring>
#include <string>
#include <vector>

#include "cryptolib/common/status.h"
#include "cryptolib/hash/hash_test_util.h"
#include "tests/support/vector_file.h"
#include "tests/support/test_rng.h"

using namespace cryptolib;
using vytest::Hex;
using vytest::RandomBytes;
using vytest::ToHex;

namespace {

// Ties a hash code of the library to the name under which EVP_MD_fetch finds the same function.
struct ShaCase {
  uint32_t code;
  const char* opensslName;
};

// The random-message test walks this table, so a row added here is compared with OpenSSL at all
// its lengths and splits without further code.
const ShaCase kShaCases[] = {
    {kHashSha1, "SHA1"},           {kHashSha224, "SHA224"},         {kHashSha256, "SHA256"},
    {kHashSha384, "SHA384"},       {kHashSha512, "SHA512"},         {kHashSha512_224, "SHA512-224"},
    {kHashSha512_256, "SHA512-256"}, {kHashSha3_224, "SHA3-224"},   {kHashSha3_256, "SHA3-256"},
    {kHashSha3_384, "SHA3-384"},   {kHashSha3_512, "SHA3-512"},     {kHashShake128, "SHAKE128"},
    {kHashShake256, "SHAKE256"},
};

// The EVP reference for whole-byte messages. For a function with a fixed digest size outLength
// must be that size, because EVP_DigestFinal_ex writes the full digest into the buffer whatever
// length was asked for; for SHAKE it chooses how many bytes are squeezed out.
std::vector<uint8_t> OpenSslDigest(const char* name, const std::vector<uint8_t>& m, size_t outLength) {
  EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
  EXPECT_NE(md, nullptr) << name;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  std::vector<uint8_t> out(outLength);
  EXPECT_EQ(EVP_DigestInit_ex(ctx, md, nullptr), 1);
  EXPECT_EQ(EVP_DigestUpdate(ctx, m.data(), m.size()), 1);
  // An extendable-output function has no digest size of its own, so the length must be passed in;
  // the fixed functions report theirs, which is then compared with outLength.
  if (EVP_MD_get_flags(md) & EVP_MD_FLAG_XOF) {
    EXPECT_EQ(EVP_DigestFinalXOF(ctx, out.data(), outLength), 1);
  } else {
    unsigned int length = 0;
    EXPECT_EQ(EVP_DigestFinal_ex(ctx, out.data(), &length), 1);
    EXPECT_EQ(length, outLength);
  }
  EVP_MD_CTX_free(ctx);
  // EVP_MD_fetch returned a reference that the caller owns, so it is released here as well as the
  // context.
  EVP_MD_free(md);
  return out;
}

// Reduces four random bytes modulo n, giving 0 to n - 1, and gives 0 for n = 0 instead of dividing
// by zero. The slight bias of the remainder does not matter for picking lengths and split points.
uint32_t RandomBelow(uint32_t n) {
  uint32_t r = 0;
  cryptolib::test::SeededRng rng;
  EXPECT_EQ(rng.GenerateRandom(&r, sizeof(r)), 0);
  return n == 0 ? 0 : r % n;
}

// Feeds `m` in chunks of the given sizes (cycled), then finishes.
std::vector<uint8_t> DigestInChunks(IHash& h, const std::vector<uint8_t>& m, const std::vector<uint32_t>& sizes) {
  // sizes must not be empty, since it is the divisor of the cycling index, and must hold a nonzero
  // entry, or the loop would never reach the end of m. An empty m goes from Init to Final with no
  // Update at all.
  EXPECT_EQ(h.Init(nullptr, 0), kOk);
  size_t at = 0, k = 0;
  while (at < m.size()) {
    // Sizes {5, 7} over 20 bytes give calls of 5, 7, 5 and 3: k cycles through the list and the
    // last call is cut to what is left.
    const uint32_t n = std::min<uint32_t>(sizes[k++ % sizes.size()], uint32_t(m.size() - at));
    EXPECT_EQ(h.Update(m.data() + at, n), kOk);
    at += n;
  }
  EXPECT_EQ(h.Final(), kOk);
  // Sized from the object itself, so the same helper serves every digest length, SHAKE's included.
  std::vector<uint8_t> out(h.GetHashSize());
  EXPECT_EQ(h.GetHashValue(out.data(), uint32_t(out.size())), kOk);
  return out;
}

}  // namespace

// These fixed values do not depend on OpenSSL, so they would still catch an error if library and
// reference agreed on a wrong result. The 56-byte SHA-1 message is one that needs a second block
// for its padding: 56 bytes, the 0x80 byte and the 8-byte length make 65, one more than a block
// holds.
TEST(ShaVectors, PublishedExamples) {
  struct Known {
    uint32_t code;
    std::string message;
    // Upper-case hex compared as text with ToHex, so case matters. Its length also fixes the
    // output size expected of the object: 32 digits for SHAKE128 mean 16 bytes.
    const char* digest;
  } known[] = {
      {kHashSha1, "abc", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
      {kHashSha1, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983E441C3BD26EBAAE4AA1F95129E5E54670F1"},
      {kHashSha256, "abc", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
      {kHashSha256, "", "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"},
      {kHashSha3_256, "", "A7FFC6F8BF1ED76651C14756A061D662F580FF4DE43B49FA82D80A4B80F8434A"},
      {kHashShake128, "", "7F9C2BA4E88F827D616045507605853E"},
  };
  for (const auto& k : known) {
    auto h = vytest::MakeHash(k.code);
    EXPECT_EQ(ToHex(vytest::Digest(*h, vytest::Bytes(k.message))), k.digest) << k.message;
  }
}

// Random lengths around the block size, split at random points and in chunks
// of 1, N - 1, N and N + 1 bytes, against OpenSSL.
TEST(ShaVectors, MatchOpenSslOnRandomMessagesAndSplits) {
  for (const auto& c : kShaCases) {
    SCOPED_TRACE(c.opensslName);
    auto h = vytest::MakeHash(c.code);
    // For SHA-3 and SHAKE this is the rate, so the lengths and chunks below sit around the real
    // block edges of each function.
    const uint32_t n = h->GetBlockSize();
    // Covers the empty message, both sides of one block, one byte short of two, and several blocks
    // with a tail. The last length is drawn anew, from 0 to 8n - 1.
    const std::vector<size_t> lengths = {0, 1, n - 1, n, n + 1, 2 * n - 1, 3 * n + 5, RandomBelow(8 * n)};
    for (size_t length : lengths) {
      const auto m = RandomBytes(length);
      // Asking the object for the size gives SHAKE the same output length on both sides.
      const auto expected = OpenSslDigest(c.opensslName, m, h->GetHashSize());
      // The digest without chunking comes first, so a failure only in the loop below points to the
      // buffering between Update calls, not to the compression.
      EXPECT_EQ(ToHex(vytest::Digest(*h, m)), ToHex(expected)) << length;
      for (const std::vector<uint32_t>& sizes : std::vector<std::vector<uint32_t>>{
               {1}, {n - 1}, {n}, {n + 1}, {RandomBelow(n) + 1, RandomBelow(3 * n) + 1}}) {
        // Chunks of n - 1 and n + 1 make the number of buffered bytes shift by one from call to
        // call: 197 bytes with n = 64 arrive as 63, 63, 63, 8 or as 65, 65, 65, 2. The random pair
        // has 1 added to each size so that neither is zero.
        EXPECT_EQ(ToHex(DigestInChunks(*h, m, sizes)), ToHex(expected)) << length << " chunk " << sizes[0];
      }
    }
  }
}

// One Update here has to finish a partly filled block, take a whole block and leave a tail, three
// steps that each move the read position and the cached count.
TEST(ShaVectors, CacheBoundaryUpdates) {
  // With f bytes cached, N - f more bytes complete the block and leave the cache empty.
  auto h = vytest::MakeHash(kHashSha3_224);
  // The rate of SHA3-224, 144 bytes.
  const uint32_t n = h->GetBlockSize();
  const auto m = RandomBytes(2 * n + 8);
  ASSERT_EQ(h->Init(nullptr, 0), kOk);
  ASSERT_EQ(h->Update(m.data(), 3), kOk);
  // With n = 144 this call brings 293 bytes: 141 complete the block begun by the first 3, the next
  // 144 form a whole block, and 8 stay for Final. A wrong count at any of these steps would shift
  // the bytes that follow and change the digest.
  ASSERT_EQ(h->Update(m.data() + 3, 2 * n + 5), kOk);
  ASSERT_EQ(h->Final(), kOk);
  // 224 bits are 28 bytes.
  std::vector<uint8_t> out(28);
  ASSERT_EQ(h->GetHashValue(out.data(), 28), kOk);
  EXPECT_EQ(out, OpenSslDigest("SHA3-224", m, 28));
  // An empty Update with a null pointer must be accepted right after Init, as callers with an
  // empty message may have no buffer to point to.
  EXPECT_EQ(h->Init(nullptr, 0), kOk);
  EXPECT_EQ(h->Update(nullptr, 0), kOk);
}

// SHA-1 and SHA-2 with a partial last byte: the padded message is built here by
// FIPS 180-4 and compressed with OpenSSL's own block functions.
namespace {

// Builds the complete padded message for SHA-1 and SHA-2, whose partial byte holds its bits at the
// high end. block is 64 or 128 and selects the size of the length field; bits is 0 to 7, and the
// result is a whole number of blocks.
std::vector<uint8_t> PadSha(const std::vector<uint8_t>& whole, uint8_t last, uint32_t bits, size_t block) {
  std::vector<uint8_t> p = whole;
  const size_t lengthBytes = block == 64 ? 8 : 16;
  // Keeps the top bits of last and sets the padding 1 just below them. For 0x68 with 5 bits the
  // mask's low byte is 0xF8 and the marker 0x04, giving 0x6C; 0x6F gives 0x6C too. With 0 bits the
  // mask keeps nothing and the byte is the usual 0x80.
  p.push_back(uint8_t((last & (0xFF00 >> bits)) | (0x80 >> bits)));
  while ((p.size() + lengthBytes) % block != 0) p.push_back(0);
  // Counts the message only, without marker or zeros: 67 whole bytes and 3 bits give 539.
  const uint64_t bitLength = uint64_t(whole.size()) * 8 + bits;
  // The count is written big-endian. In a 16-byte field the first eight bytes are set to zero
  // outright, because shifting a 64-bit value by 64 or more is undefined; byte 8 then takes the
  // shift by 56 and byte 15 the shift by 0.
  for (size_t i = 0; i < lengthBytes; ++i) p.push_back(i < lengthBytes - 8 ? 0 : uint8_t(bitLength >> (8 * (lengthBytes - 1 - i))));
  return p;
}

// Writes the state words high byte first, whatever the byte order of the machine, and stops after
// the requested bytes. That cut is how the shorter digests arise: 28 bytes take seven of SHA-256's
// eight words, 48 bytes six of SHA-512's. h must hold at least that many bytes.
template <typename Word>
std::string WordsBigEndian(const Word* h, size_t bytes) {
  std::vector<uint8_t> out;
  for (size_t i = 0; out.size() < bytes; ++i)
    for (int b = int(sizeof(Word)) - 1; b >= 0 && out.size() < bytes; --b) out.push_back(uint8_t(h[i] >> (8 * b)));
  return ToHex(out);
}

// The reference for messages that end inside a byte, which EVP_DigestUpdate cannot express as it
// counts whole bytes. Valid for SHA-1, SHA-224, SHA-256, SHA-384 and SHA-512 only: any other code
// falls through to the SHA-512 branch, and the truncated SHA-512/224 and SHA-512/256 start from
// initial values of their own.
std::string OpenSslBitDigest(uint32_t code, const std::vector<uint8_t>& whole, uint8_t last, uint32_t bits) {
  if (code == kHashSha1) {
    SHA_CTX ctx;
    SHA1_Init(&ctx);
    const auto p = PadSha(whole, last, bits, 64);
    // The Transform functions compress exactly one block and add neither padding nor length, so
    // the blocks of p are all that enters the state and no Final may follow.
    for (size_t i = 0; i < p.size(); i += 64) SHA1_Transform(&ctx, p.data() + i);
    // SHA_CTX keeps its state in five named fields, not in an array as the SHA-2 contexts do, so
    // they are gathered first.
    const uint32_t h[5] = {ctx.h0, ctx.h1, ctx.h2, ctx.h3, ctx.h4};
    return WordsBigEndian(h, 20);
  }
  if (code == kHashSha224 || code == kHashSha256) {
    SHA256_CTX ctx;
    // SHA-224 shares the compression and context of SHA-256; only the initial state and the number
    // of bytes read at the end differ. SHA-384 and SHA-512 below are related in the same way.
    code == kHashSha224 ? SHA224_Init(&ctx) : SHA256_Init(&ctx);
    const auto p = PadSha(whole, last, bits, 64);
    for (size_t i = 0; i < p.size(); i += 64) SHA256_Transform(&ctx, p.data() + i);
    return WordsBigEndian(ctx.h, code == kHashSha224 ? 28 : 32);
  }
  SHA512_CTX ctx;
  code == kHashSha384 ? SHA384_Init(&ctx) : SHA512_Init(&ctx);
  const auto p = PadSha(whole, last, bits, 128);
  for (size_t i = 0; i < p.size(); i += 128) SHA512_Transform(&ctx, p.data() + i);
  return WordsBigEndian(ctx.h, code == kHashSha384 ? 48 : 64);
}

}  // namespace

TEST(ShaVectors, PartialLastByteMatchesFips180Padding) {
  for (uint32_t code : {uint32_t(kHashSha1), uint32_t(kHashSha224), uint32_t(kHashSha256), uint32_t(kHashSha384),
                        uint32_t(kHashSha512)}) {
    // One object per code serves all lengths and bit counts, so bits left over from one message
    // would show in the next.
    auto h = vytest::MakeHash(code);
    const uint32_t n = h->GetBlockSize();
    // For 64-byte blocks, 55 whole bytes, the partial byte and the 8-byte length fill a block
    // exactly, while 56 need a second one. At n - 1 the partial byte ends the block and the length
    // stands in the next. With 128-byte blocks and a 16-byte length, 119 and 120 whole bytes
    // already run into a second block.
    for (size_t length : {size_t(0), size_t(n - 9), size_t(n - 8), size_t(n - 1), size_t(n + 3)}) {
      const auto whole = RandomBytes(length);
      for (uint32_t bits = 1; bits <= 7; ++bits) {
        // All eight bits are random, so the bits below the counted ones are usually not zero and
        // the hash has to mask them off as PadSha does.
        const uint8_t last = uint8_t(RandomBelow(256));
        EXPECT_EQ(ToHex(vytest::Digest(*h, whole, last, bits)), OpenSslBitDigest(code, whole, last, bits))
            << std::hex << code << " length " << std::dec << length << " bits " << bits;
      }
    }
  }
  // The FIPS 180-4 bit-oriented convention: 0b01101 is byte 0x68 with 5 bits.
  auto h = vytest::MakeHash(kHashSha256);
  // 0x68 is 01101000 and 0x6F is 01101111: the top five bits agree and the other three must not
  // count, so the digests are equal.
  EXPECT_EQ(ToHex(vytest::Digest(*h, {}, 0x68, 5)), ToHex(vytest::Digest(*h, {}, 0x6F, 5)));
}

// SHA-3 and SHAKE with trailing bits in FIPS 202 order (the n low bits of the
// last byte). Values from Bouncy Castle 1.72 (KeccakDigest.absorbBits, the same
// order), for message byte i = i * 37 + 11; they cover the suffix spilling into
// the next byte and into a fresh block.
TEST(Sha3Vectors, BitOrientedMessages) {
  // Each length is run through six functions, but several are chosen for one rate. SHA3-256 has
  // 1088 bits to a block: 1085 message bits and its 2 suffix bits leave one bit, while the padding
  // needs at least two, so a fresh block follows; 1086 bits and the suffix fill the block exactly.
  // SHAKE adds 4 suffix bits, so for SHAKE256 at 1085 the suffix itself crosses the edge. In the
  // same way 1149 and 1151 sit below 1152, 1339 and 1340 below 1344, 573 below 576 and 831 below
  // 832.
  struct BitCase {
    uint32_t code;
    // Length of the whole message in bits, not just of its last byte: 30 means three bytes and 6
    // bits.
    uint32_t bits;
    const char* digest;
  } cases[] = {
    {kHashSha3_224, 1, "6F2FC54A6B11A6DA611ED734505B9CAB89EECC1DC7DD2DEBD27BD1C9"},
    {kHashSha3_256, 1, "83F66216D2CC769E153BAFCE0181B61A471B4C6A213FC6F59A42985F976F33FE"},
    {kHashSha3_384, 1, "3FAE4536CD205EE08ED88E0E6F1152717F5AFE181F9AFEB508507F7429FD5031558E844EDB73CB19B129CFEB55082617"},
    {kHashSha3_512, 1, "0580220015F6B256328EFE4D4AF7EBD85187C42FE52FDC82ECC6FF5CEE7C8473F4A1911073AB7598EB41C6095ECFA05C1E148F726C3D474D66D1E4BCC191923C"},
    {kHashShake128, 1, "360054BE974A5FBDBB5FB9CA76C6569A"},
    {kHashShake256, 1, "2CF36A2683A28FA23AE61F45B65348AF5836A89864309B122C25295FDDF37E1B"},
    {kHashSha3_224, 5, "09F98E376FB31803958BAA8C4534C2DEDB5B50E5EA53EF48F161FC75"},
    {kHashSha3_256, 5, "917B2771F433938A34B286BC8C26D306004044B883F50AD9BF90C50E501CA0FC"},
    {kHashSha3_384, 5, "EDEA10B03CFEF60A1A004E9F5D42BA01A4240DC9E59487B2B45F1F5518CC006611E0796CAD8AE51B6CEF40B18671C04A"},
    {kHashSha3_512, 5, "724F6EFB6E86DEE5355B81B3803930419C28FBA15A1D91A39367139C23F5C0EBF940D5F4C48FE0735F3A7588DC3F69F98259EAFD45D1A73A2D17C1938F4CEA1E"},
    {kHashShake128, 5, "F588D39C81F88528A24707892AE1DF55"},
    {kHashShake256, 5, "6358B76720A7FDC3D8E1549B62F5B19805D7EF4BDE4AE7915CD5655EBD991910"},
    {kHashSha3_224, 7, "37C655C953EFED02F8E870BF7A2205BF3DED74212BBBCB2511ACCC4F"},
    {kHashSha3_256, 7, "9E5F8C800689FA5168FC5FBFECA8BD5B3668FFD6F08143E2E396B9AE0F9B443E"},
    {kHashSha3_384, 7, "3CD0EFCC0FB92EF0124752A17CCFB5F1F9717ABD589ECB7248AFC6F97ECBB304E8B3779C0C7837F0A7E513E00CC0F849"},
    {kHashSha3_512, 7, "6E7360F38557E90CABE6C6AC27CB2F5EC76B9E5E2242766F82B98AF7FC8C388C6F0EDA6843A68C9C94600B243A34D93796D40A3EC7533E34CBDB4C2F8AAA9414"},
    {kHashShake128, 7, "D7D4BF80D239B9034006F6A9EA105714"},
    {kHashShake256, 7, "25B9BC8AC08B8114AD1CDAC6FEE611E0E3C9489CB61AF70F7AF3C15A64E8ED90"},
    {kHashSha3_224, 30, "9C19CAA6504DFD7957C25E26BDBD9A7755BD2BF30D508B01B5B96264"},
    {kHashSha3_256, 30, "250F4D36011B21A65711111D19839DCF19D178E054BCC9FDCE465BA725500433"},
    {kHashSha3_384, 30, "FE453B44368612023F954CDFC671D4AFE6A9E790ADDF958F2966AF8C0161A13C7B8B4F082A418166AC85A06E09D4717E"},
    {kHashSha3_512, 30, "C11016D97992F9B7CC5937151E03CDB9954451E0DEB445222CD59BA41F759B2A5E13BBB6F390645D3CC4DEFFF1B7E3B685B7ACE96BCB8302BE75614E05B89DEA"},
    {kHashShake128, 30, "34491D36D94032F0C5DB852857658B80"},
    {kHashShake256, 30, "E5AFCA1ADC4E30AA6B8DAD847D793CFBB6650CD8F23ADA6E4C22F1D052D3C727"},
    {kHashSha3_224, 31, "28AF49AAF056C1917B35A95903F7400CA65431D71DF1F213ABDB207D"},
    {kHashSha3_256, 31, "C20EACA8AF1868B030F07CC0D486671194BA5A344E00847B1122D0F8B992581A"},
    {kHashSha3_384, 31, "40A36A0F2735912098C6DE55C31FDC3CD86408797715D44D12E0FC41839F350A036EA0185F76FE917682042C4F91DEBE"},
    {kHashSha3_512, 31, "38F6CDF7FFF16FCA512BC472F5AF5F368A0EAE3E648C0136AA4182498E990FDEB9129F7D64637DA23E75B220C85EA83A1FC05B0A96572145FFC62948A9E9B24B"},
    {kHashShake128, 31, "2887374AFA6393B433D7FA2C9BCB40C6"},
    {kHashShake256, 31, "8F8EF900CECCF7848CC0A2BB64D5088234FF278BCBA1178B26FD91377B9C25A6"},
    {kHashSha3_224, 1085, "0242AD71BBA98CEF0729D6E0348A9D15905B43C36F14B4B1EA53E105"},
    {kHashSha3_256, 1085, "433F700E06AE0C1274743C3B93C0816411455C9998FE74FF354D98C1EA629412"},
    {kHashSha3_384, 1085, "9502E5AC32CBA37733CCBCB2E28B115BEE31DCA2517A52A940DF6EBC5E2260E4485336A950A94776D4CD3E1C9E1A1B91"},
    {kHashSha3_512, 1085, "3F40E223440B5AE606D77C8F1AAB106102A5C90A50713A186D842236020D949B12C5EB5B8F0267C8A84ED235E84A49255C7277DC3C84BD13E4E3870DBC99663C"},
    {kHashShake128, 1085, "285263378D31ED5C2667BD79F34B3ABD"},
    {kHashShake256, 1085, "D27370C3890807A9E53590DE5F92A564675B5F803DEEA890D49C77E0EF170818"},
    {kHashSha3_224, 1086, "B3F224396F6D2DC9109A91F49F9A194399601AC5E3D8DF1D0F8D9CC5"},
    {kHashSha3_256, 1086, "B8717C6E7605CA3B5A0A94A147127679778A23A4324E53B910263673D0BFB55C"},
    {kHashSha3_384, 1086, "9829E7BF79072371E9A8E434EADFA9D81462EBA2F7A3B87EAA870D0C3F45A54034CF681B25BB30DAF89E69C78351952A"},
    {kHashSha3_512, 1086, "4BE3C44F2807C0F5CB61537C5AEB4F0632D419724C13FDF426A3F0040ED03FCCC1F685A9131FFB32F0ED7C8AEDDBC3E5F9657368B68F067A25F328C2781F57D0"},
    {kHashShake128, 1086, "3FB4DB56F010F3B2CBA1F63D21AA211C"},
    {kHashShake256, 1086, "D121C68E86F0D3444FF7DD6F3DFE74E9A9C885D996B0D455F0D57BCE1BEDA8F1"},
    {kHashSha3_224, 1149, "9DB1FC5B4D560A9A86951351B4870B78D7EE40A2C196A1276CB394AE"},
    {kHashSha3_256, 1149, "78B1940883C1374C50DC36776FE98361467FE5884804F73CEB997AE693A3F70E"},
    {kHashSha3_384, 1149, "5F37EB82AF2F709E69DE615B4C5925EC08135C7542110F244EDF29F429B2CB4E5B4866FC2BFFB87EAB993DE9177D4920"},
    {kHashSha3_512, 1149, "FF844156A7054C41E23EA3BF4BE690D80E1D03D14AAA76BA0355C03E1CCFC6A117D7592205A42CFA6173615AB89CBAB8A1916A4A5325FD93D1BC3EFEC8F25986"},
    {kHashShake128, 1149, "34C8BE72B283A486DD026CCCD0D4F13A"},
    {kHashShake256, 1149, "85D795336BA7F49F3EC89A7F05E631EF27E431773BF8B277475E10A3F1E638D2"},
    {kHashSha3_224, 1151, "AF247F9CA41F1365A8D3C836CBBB6C4532D1706A2B638FDFD1A9DC10"},
    {kHashSha3_256, 1151, "2CBA49CC7F355FC1952B57001C2CBD13E0D13166AA05F821E314582884CB792E"},
    {kHashSha3_384, 1151, "29EF1C5F33C63EDFF2008338BF01C76BE15E753ADE2818C99B5C68629B81BF915C8F71CCD718B8F6413180676ADBF83D"},
    {kHashSha3_512, 1151, "4F20B6B4C62E754DF61C365E18DE151D99D76D43AE2289D8EE7441C7C626DBBA7BE30F8E8CA2AA56506121D4088CD99E6B32CE1D4C2295035FD2B5159D539679"},
    {kHashShake128, 1151, "860320B38B8E74F20806920C03202CF8"},
    {kHashShake256, 1151, "D51948CE8D90FB6EE07ED098ED5F66FC9DB102FFA29CF8CE56028DB7348EB61A"},
    {kHashSha3_224, 1339, "49848EF82E7BE4B5BF4184DAF5C67E4AD551DF639B39AFE515936C27"},
    {kHashSha3_256, 1339, "C04BDE49764C9CFA7A979D4AC6A8B7CC29A729EF515DF4749F8D5ADC447EFEFA"},
    {kHashSha3_384, 1339, "21FEE5A71FF51982BCA064B2A02B5E9C6BFF1BCDC0EFC98E1CA86B061C673D4E3466734677188298F7C8A973D7F066DD"},
    {kHashSha3_512, 1339, "70C453FE0C52DA603E55F9216859FA416822AC97094B98C3A2A52CDA5D594D2E8E112C0D6CC32E3296241C33D678C201D0DEADC6123888489B73DD338C74689B"},
    {kHashShake128, 1339, "030819682B84AB2C65618178D9D6A096"},
    {kHashShake256, 1339, "94DE59F390D12040A2C6A5D0D8F52D9322F5959660C9EA4F35C6DB7AA11D1A7C"},
    {kHashSha3_224, 1340, "E4518C13B0E447102BFF85BB8C519B0B6C26364FB91694A7869B9150"},
    {kHashSha3_256, 1340, "76D1BAE55F415CFC4F66E0433E04B2ED2DBDD2BAD06E566F9DDFCE08FD76D504"},
    {kHashSha3_384, 1340, "C3E64376A091670B7DBFA1DC9BCD9C207C915869A9B822B5EC6079E24CEF85D10BA3994A38CC54A93E3F1A7DCE0D5F62"},
    {kHashSha3_512, 1340, "0E42C6710B588CA160913632EFD1DBA53DB1A9D854231F5E64A4E1E04543E6A99D4BA25CE644FC6453F295B3AAFD55DA19A25BD31841AF8EB25BE163E4E924F4"},
    {kHashShake128, 1340, "3D49249069347F0FCBC6B65D29536F54"},
    {kHashShake256, 1340, "4BD173858792BDDD5CE72DC2DB5F8CD9EB481E9F1510E61B0AA5AE69C0948744"},
    {kHashSha3_224, 573, "5B66DEF70346176215D61EA8965AE5C8DD584492FE2BEBCA8A9CE843"},
    {kHashSha3_256, 573, "38A30060E00C79779B4498C2E5C409F7F15A1F11BB196A9D7CB059388C273968"},
    {kHashSha3_384, 573, "3D25384406A59B7B906992350736D5A5C212D5097C69B20E46354A385F03C29B323AA312791FB71D89EBCF71AE31D9AE"},
    {kHashSha3_512, 573, "50353DF247AFBCAB253766D8A4BB39A46CAE875DDCCE98B5BE1DF63B6CB74886AE0037B78C2F1848908ADE7173EDDA20937C2B0A6D8CD5DA9C895A88CE52982A"},
    {kHashShake128, 573, "D4051A86B188AB926952C2040883D1E7"},
    {kHashShake256, 573, "BA567936FB19228847A941C3EC40B1CD210D290DDFBF549D476CF178DC7E0A9E"},
    {kHashSha3_224, 831, "E84747F3FB0F9B7049ACAE9248D5D7945433E051D3CEBE2AE4782EA4"},
    {kHashSha3_256, 831, "5F643F56A7FC18BFBD9526C30E81F8BBF205D264060311CC279F5A9495CE1931"},
    {kHashSha3_384, 831, "ABBEF17ED0B870CC5D5A52271195F7A9773E4125ABE9DA0875E4CB9D184A6F708DE5AA7C2C155D43961710CB10909A94"},
    {kHashSha3_512, 831, "A7D7FD1218D354A795E7E416417086FB281B0BC82F501996B680170CAEF48C5BD7E2C457A01A6EEB06347C3196E62209BBC3E4DC23A7D9D0FA7BBA4BFF66889C"},
    {kHashShake128, 831, "AFA5D64A6718561580F2B3A4AE85FBDD"},
    {kHashShake256, 831, "BCAC50A51E7266AAC43324C1FBE5A5D7F132D31151EA2EFEE69D07B9447ADD6E"},
    {kHashSha3_224, 1602, "867BA5611FD9D335CDB25E892804AB0C5C9B9F637AE38F77A5034D57"},
    {kHashSha3_256, 1602, "7677958ADA1BF7676DC4F56C68D77D7BD84A7AC7BFA46C43162B3F5DE4E6CF5A"},
    {kHashSha3_384, 1602, "C9962003107BF297A4E59135CF44E22F325F0FAB05E531883A2715B5C23EFDB37DFD2F7119D76BC62502D0E34CC3A4EB"},
    {kHashSha3_512, 1602, "4C8AE9B71CDDC5F5E9FAACC8B9B04E6DA9C60D9D5B638643664F35E501EE8DA1F4BB55A6A1859F0477E248BFB2B1C1AAA16E317409DB5E8BB73F742E05B0AD58"},
    {kHashShake128, 1602, "5F02393D487FA4813D423D6C40415DEE"},
    {kHashShake256, 1602, "0CD079753D1C79ACFD6C0182D63A436BF5A825E899E698D6DF9A1C32BB7B085E"},  };
  for (const auto& c : cases) {
    // Rounded up, so the partial byte is included: 1085 bits take 136 bytes, of which 135 are
    // whole.
    std::vector<uint8_t> m((c.bits + 7) / 8);
    // The cast wraps modulo 256: byte 7 is 270, stored as 14. Bits above the counted ones are not
    // cleared; with 1 bit the last byte is 0x0B, of which only the lowest bit may enter the
    // digest.
    for (size_t i = 0; i < m.size(); ++i) m[i] = uint8_t(i * 37 + 11);
    // Rounds down, leaving out the partial byte, which is handed over separately as the last byte
    // with its bit count.
    const std::vector<uint8_t> whole(m.begin(), m.begin() + c.bits / 8);
    auto h = vytest::MakeHash(c.code);
    // A length that is a multiple of 8 would pass 0 and 0, as m.back() would then already be part
    // of whole.
    EXPECT_EQ(ToHex(vytest::Digest(*h, whole, c.bits % 8 ? m.back() : 0, c.bits % 8)), c.digest)
        << std::hex << c.code << std::dec << " bits " << c.bits;
  }
}

// FIPS 202 example values: the 5-bit message 11001 is byte 0x13 in FIPS 202 order.
TEST(Sha3Vectors, Fips202FiveBitExamples) {
  // 0x13 is 00010011; read from the lowest bit up, its first five bits are 1, 1, 0, 0, 1. SHA-2
  // above takes its bits from the high end instead, so the same byte and count mean different
  // messages to the two families.
  auto h224 = vytest::MakeHash(kHashSha3_224);
  EXPECT_EQ(ToHex(vytest::Digest(*h224, {}, 0x13, 5)), "FFBAD5DA96BAD71789330206DC6768ECAEB1B32DCA6B3301489674AB");
  auto h256 = vytest::MakeHash(kHashSha3_256);
  // In the check that follows, 0xF3 differs from 0x13 only in its top three bits, which lie beyond
  // the five counted.
  EXPECT_EQ(ToHex(vytest::Digest(*h256, {}, 0x13, 5)),
            "7B0047CF5A456882363CBF0FB05322CF65F4B7059A46365E830132E3B5D957AF");
  // Bits above the counted ones are ignored; 0 bits equals Final.
  EXPECT_EQ(vytest::Digest(*h256, {}, 0xF3, 5), vytest::Digest(*h256, {}, 0x13, 5));
  const auto m = vytest::Bytes("abc");
  // With a bit count of 0 the last byte must be left out altogether, even when it is 0xFF.
  EXPECT_EQ(vytest::Digest(*h256, m, 0xFF, 0), vytest::Digest(*h256, m));
  // SHAKE256 and SHA3-256 have the same rate and here the same 32-byte output, so only the suffix
  // appended to the message keeps their digests apart; a lost or mixed-up suffix would make them
  // equal.
  auto shake = vytest::MakeHash(kHashShake256);
  EXPECT_NE(vytest::Digest(*shake, m), vytest::Digest(*h256, m));
}
