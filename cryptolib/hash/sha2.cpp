/*
 * Implements the six SHA-2 variants from one template over the word type and the digest size. The
 * word type selects the round constants, block size and compression code; together with the digest
 * size it selects the start value. Init loads that value and clears the counter, ProcessBlocks
 * counts and compresses full blocks, and Final pads the cached rest, after which h_ holds the
 * result for ReadHashValue. A new message needs another Init, since Final leaves the chaining
 * value and the counter as they are.
 */
#include "cryptolib/hash/sha2.h"

#include <cstring>

#include "cryptolib/common/byte_order.h"
#include "cryptolib/common/status.h"
#include "cryptolib/hash/sha2_rounds.h"
#include "cryptolib/hash/sha512_avx2.h"

namespace cryptolib {

namespace {

constexpr uint32_t kK256[64] = {
    0x428A2F98, 0x71374491, 0xB5C0FBCF, 0xE9B5DBA5,
    0x3956C25B, 0x59F111F1, 0x923F82A4, 0xAB1C5ED5,
    0xD807AA98, 0x12835B01, 0x243185BE, 0x550C7DC3,
    0x72BE5D74, 0x80DEB1FE, 0x9BDC06A7, 0xC19BF174,
    0xE49B69C1, 0xEFBE4786, 0x0FC19DC6, 0x240CA1CC,
    0x2DE92C6F, 0x4A7484AA, 0x5CB0A9DC, 0x76F988DA,
    0x983E5152, 0xA831C66D, 0xB00327C8, 0xBF597FC7,
    0xC6E00BF3, 0xD5A79147, 0x06CA6351, 0x14292967,
    0x27B70A85, 0x2E1B2138, 0x4D2C6DFC, 0x53380D13,
    0x650A7354, 0x766A0ABB, 0x81C2C92E, 0x92722C85,
    0xA2BFE8A1, 0xA81A664B, 0xC24B8B70, 0xC76C51A3,
    0xD192E819, 0xD6990624, 0xF40E3585, 0x106AA070,
    0x19A4C116, 0x1E376C08, 0x2748774C, 0x34B0BCB5,
    0x391C0CB3, 0x4ED8AA4A, 0x5B9CCA4F, 0x682E6FF3,
    0x748F82EE, 0x78A5636F, 0x84C87814, 0x8CC70208,
    0x90BEFFFA, 0xA4506CEB, 0xBEF9A3F7, 0xC67178F2
};

constexpr uint64_t kK512[80] = {
    0x428A2F98D728AE22ULL, 0x7137449123EF65CDULL,
    0xB5C0FBCFEC4D3B2FULL, 0xE9B5DBA58189DBBCULL,
    0x3956C25BF348B538ULL, 0x59F111F1B605D019ULL,
    0x923F82A4AF194F9BULL, 0xAB1C5ED5DA6D8118ULL,
    0xD807AA98A3030242ULL, 0x12835B0145706FBEULL,
    0x243185BE4EE4B28CULL, 0x550C7DC3D5FFB4E2ULL,
    0x72BE5D74F27B896FULL, 0x80DEB1FE3B1696B1ULL,
    0x9BDC06A725C71235ULL, 0xC19BF174CF692694ULL,
    0xE49B69C19EF14AD2ULL, 0xEFBE4786384F25E3ULL,
    0x0FC19DC68B8CD5B5ULL, 0x240CA1CC77AC9C65ULL,
    0x2DE92C6F592B0275ULL, 0x4A7484AA6EA6E483ULL,
    0x5CB0A9DCBD41FBD4ULL, 0x76F988DA831153B5ULL,
    0x983E5152EE66DFABULL, 0xA831C66D2DB43210ULL,
    0xB00327C898FB213FULL, 0xBF597FC7BEEF0EE4ULL,
    0xC6E00BF33DA88FC2ULL, 0xD5A79147930AA725ULL,
    0x06CA6351E003826FULL, 0x142929670A0E6E70ULL,
    0x27B70A8546D22FFCULL, 0x2E1B21385C26C926ULL,
    0x4D2C6DFC5AC42AEDULL, 0x53380D139D95B3DFULL,
    0x650A73548BAF63DEULL, 0x766A0ABB3C77B2A8ULL,
    0x81C2C92E47EDAEE6ULL, 0x92722C851482353BULL,
    0xA2BFE8A14CF10364ULL, 0xA81A664BBC423001ULL,
    0xC24B8B70D0F89791ULL, 0xC76C51A30654BE30ULL,
    0xD192E819D6EF5218ULL, 0xD69906245565A910ULL,
    0xF40E35855771202AULL, 0x106AA07032BBD1B8ULL,
    0x19A4C116B8D2D0C8ULL, 0x1E376C085141AB53ULL,
    0x2748774CDF8EEB99ULL, 0x34B0BCB5E19B48A8ULL,
    0x391C0CB3C5C95A63ULL, 0x4ED8AA4AE3418ACBULL,
    0x5B9CCA4F7763E373ULL, 0x682E6FF3D6B2B8A3ULL,
    0x748F82EE5DEFB2FCULL, 0x78A5636F43172F60ULL,
    0x84C87814A1F0AB72ULL, 0x8CC702081A6439ECULL,
    0x90BEFFFA23631E28ULL, 0xA4506CEBDE82BDE9ULL,
    0xBEF9A3F7B2C67915ULL, 0xC67178F2E372532BULL,
    0xCA273ECEEA26619CULL, 0xD186B8C721C0C207ULL,
    0xEADA7DD6CDE0EB1EULL, 0xF57D4F7FEE6ED178ULL,
    0x06F067AA72176FBAULL, 0x0A637DC5A2C898A6ULL,
    0x113F9804BEF90DAEULL, 0x1B710B35131C471BULL,
    0x28DB77F523047D84ULL, 0x32CAAB7B40C72493ULL,
    0x3C9EBE0A15C9BEBCULL, 0x431D67C49C100D4CULL,
    0x4CC5D4BECB3E42B6ULL, 0x597F299CFC657E2AULL,
    0x5FCB6FAB3AD6FAECULL, 0x6C44198C4A475817ULL
};

constexpr uint32_t kIv224[8] = {
    0xC1059ED8, 0x367CD507, 0x3070DD17, 0xF70E5939,
    0xFFC00B31, 0x68581511, 0x64F98FA7, 0xBEFA4FA4
};
constexpr uint32_t kIv256[8] = {
    0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
    0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19
};
constexpr uint64_t kIv384[8] = {
    0xCBBB9D5DC1059ED8ULL, 0x629A292A367CD507ULL,
    0x9159015A3070DD17ULL, 0x152FECD8F70E5939ULL,
    0x67332667FFC00B31ULL, 0x8EB44A8768581511ULL,
    0xDB0C2E0D64F98FA7ULL, 0x47B5481DBEFA4FA4ULL
};
constexpr uint64_t kIv512[8] = {
    0x6A09E667F3BCC908ULL, 0xBB67AE8584CAA73BULL,
    0x3C6EF372FE94F82BULL, 0xA54FF53A5F1D36F1ULL,
    0x510E527FADE682D1ULL, 0x9B05688C2B3E6C1FULL,
    0x1F83D9ABFB41BD6BULL, 0x5BE0CD19137E2179ULL
};
constexpr uint64_t kIv512_224[8] = {
    0x8C3D37C819544DA2ULL, 0x73E1996689DCD4D6ULL, 0x1DFAB7AE32FF9C82ULL, 0x679DD514582F9FCFULL,
    0x0F6D2B697BD44DA8ULL, 0x77E36F7304C48942ULL, 0x3F9D85A86A1D36C8ULL, 0x1112E6AD91D692A1ULL,
};
constexpr uint64_t kIv512_256[8] = {
    0x22312194FC2BF72CULL, 0x9F555FA3C84C64C2ULL, 0x2393B86B6F53B151ULL, 0x963877195940EABDULL,
    0x96283EE2A88EFFE3ULL, 0xBE5E1E2553863992ULL, 0x2B0199FC2C85B8AAULL, 0x0EB72DDC81C52CA2ULL,
};

}  // namespace

// The chaining value can depend on a key, as when THMAC absorbs its pads through this core, so it
// is cleared together with the block counter.
template <typename Word, uint32_t HashSize>
TSha2<Word, HashSize>::~TSha2() {
  SecureWipe(h_, sizeof(h_));
  SecureWipe(blocks_, sizeof(blocks_));
}

template <typename Word, uint32_t HashSize>
const Word* TSha2<Word, HashSize>::GetInitialValue() const {
  // The word size has to be tested before the digest size, because 28 bytes occurs twice: with
  // 32-bit words it means SHA-224, with 64-bit words SHA-512/224, and their start values differ.
  if constexpr (sizeof(Word) == 4) {
    return HashSize == 28 ? kIv224 : kIv256;
  } else {
    switch (HashSize) {
      case 48: return kIv384;
      case 64: return kIv512;
      case 28: return kIv512_224;
      default: return kIv512_256;
    }
  }
}

template <typename Word, uint32_t HashSize>
const Word* TSha2<Word, HashSize>::GetRoundConstants() {
  if constexpr (sizeof(Word) == 4) {
    return kK256;
  } else {
    return kK512;
  }
}

// The arguments are ignored; they give this core the same start call as cores that take a start
// vector, so THash and THMAC can call any of them alike.
template <typename Word, uint32_t HashSize>
int32_t TSha2<Word, HashSize>::Init(const void*, uint32_t) {
  std::memcpy(h_, GetInitialValue(), sizeof(h_));
  blocks_[0] = blocks_[1] = 0;
  this->fill_ = 0;
  return kOk;
}

template <typename Word, uint32_t HashSize>
void TSha2<Word, HashSize>::ProcessBlocks(const uint8_t* data, uint32_t count) {
  blocks_[0] += count;
  // The counter spans two words. An unsigned sum smaller than what was added has wrapped: with
  // 32-bit words, 0xFFFFFFFF + 2 gives 1, which is below 2, so one is carried.
  if (blocks_[0] < count) ++blocks_[1];
  CompressBlocks(data, count);
}

// Compresses without counting, so that Final can run its last block after the message length is
// fixed. Message blocks must come through ProcessBlocks instead.
template <typename Word, uint32_t HashSize>
void TSha2<Word, HashSize>::CompressBlocks(const uint8_t* data, uint32_t count) {
  if constexpr (sizeof(Word) == 4) {
    if (hardware_) {
      Sha256CompressNi(h_, data, count);
      return;
    }
  } else {
    // Every count, a single padding block too: a pair's schedule runs among
    // the rounds of its first block, so even one block is faster there than
    // on the portable rounds.
    if (hardware_) {
      // hardware_ decides whether vector code runs at all; this test only chooses between the two
      // vector versions.
      if (Sha512Avx512VlInUse()) Sha512CompressAvx512Vl(h_, data, count);
      else Sha512CompressAvx2(h_, data, count);
      return;
    }
  }
  for (uint32_t i = 0; i < count; ++i) Transform(data + kBlockBytes * i);
}

// Portable compression of one block. The working variables start from h_ and are added back to it
// at the end, so blocks must be processed in message order.
template <typename Word, uint32_t HashSize>
void TSha2<Word, HashSize>::Transform(const uint8_t* block) {
  using F = sha2_rounds::TSha2Functions<Word>;
  const Word* k = GetRoundConstants();
  Word w[16];
  Word a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4], f = h_[5], g = h_[6], h = h_[7];
  // After a round the old a and b stand as b and c, so a ^ b of one round is b ^ c of the next.
  // This variable is handed through the rounds in order, and only the first needs it computed
  // here.
  Word bc = b ^ c;
  // Sixteen rounds; the schedule word of round t overwrites w[t mod 16].
  const auto sixteen = [&](int t0, bool load) __attribute__((always_inline)) {
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i) {
      if (load) {
        w[i] = F::Load(block + sizeof(Word) * i);
      } else {
        // With t the round number, the ring slots are words t-2, t-7 and t-15, and += supplies
        // t-16 from the slot itself. Round 16 reads w[14], w[9] and w[1] and adds to w[0]. Later
        // slots read words renewed earlier in the same pass, so i must ascend.
        w[i] += F::sigma1(w[(i + 14) & 15]) + w[(i + 9) & 15] + F::sigma0(w[(i + 1) & 15]);
      }
      const Word kw = k[t0 + i] + w[i];
      // Instead of moving eight values after each round, the argument names shift by one place.
      // After eight rounds every name is back in its own role, so each group of sixteen starts at
      // case 0 and the additions to h_ below match the right words.
      switch (i & 7) {
        case 0: sha2_rounds::Sha2Round<F>(a, b, c, d, e, f, g, h, kw, bc); break;
        case 1: sha2_rounds::Sha2Round<F>(h, a, b, c, d, e, f, g, kw, bc); break;
        case 2: sha2_rounds::Sha2Round<F>(g, h, a, b, c, d, e, f, kw, bc); break;
        case 3: sha2_rounds::Sha2Round<F>(f, g, h, a, b, c, d, e, kw, bc); break;
        case 4: sha2_rounds::Sha2Round<F>(e, f, g, h, a, b, c, d, kw, bc); break;
        case 5: sha2_rounds::Sha2Round<F>(d, e, f, g, h, a, b, c, kw, bc); break;
        case 6: sha2_rounds::Sha2Round<F>(c, d, e, f, g, h, a, b, kw, bc); break;
        default: sha2_rounds::Sha2Round<F>(b, c, d, e, f, g, h, a, kw, bc); break;
      }
    }
  };
  sixteen(0, true);
  for (int t = 16; t < F::kRounds; t += 16) sixteen(t, false);
  h_[0] += a;
  h_[1] += b;
  h_[2] += c;
  h_[3] += d;
  h_[4] += e;
  h_[5] += f;
  h_[6] += g;
  h_[7] += h;
}

// A bitCount above 7 is refused before anything changes. Otherwise the length is computed first,
// then the marker bit, zeros and the length are written to the cache, giving one or two final
// blocks.
template <typename Word, uint32_t HashSize>
int32_t TSha2<Word, HashSize>::Final(uint8_t lastBits, uint32_t bitCount) {
  if (bitCount > 7) return kBadLength;
  constexpr uint32_t kLengthBytes = 2 * sizeof(Word);
  constexpr uint32_t kLimit = kBlockBytes - kLengthBytes;
  constexpr unsigned kShift = sizeof(Word) == 4 ? 9 : 10;  // log2 of the block bits
  // Message length in bits: counter * block bits + cached bits, over two words.
  Word low = blocks_[0] << kShift;
  // The shift for low drops the top bits of the counter, and they are recovered here. With 32-bit
  // words, 2^23 blocks of 512 bits are 2^32 bits: low becomes 0 and 2^23 >> 23 puts 1 into high.
  Word high = (blocks_[1] << kShift) | (blocks_[0] >> (sizeof(Word) * 8 - kShift));
  const Word tail = Word(this->fill_) * 8 + bitCount;
  low += tail;
  if (low < tail) ++high;

  uint8_t* cache = this->cache_;
  uint32_t& fill = this->fill_;
  const uint8_t mask = uint8_t(0xFF00 >> bitCount);
  // Keeps the top bitCount bits and sets the bit after them. With bitCount 0 the mask is 0 and the
  // byte is 0x80, whatever lastBits holds.
  cache[fill++] = uint8_t((lastBits & mask) | (0x80 >> bitCount));
  // kLimit is 56 for 64-byte blocks and 112 for 128-byte ones. If the marker ends beyond it, the
  // length no longer fits: 111 cached bytes of SHA-512 need one final block, 112 need two.
  if (fill > kLimit) {
    std::memset(cache + fill, 0, kBlockBytes - fill);
    // This raises the block counter, which no longer matters because low and high are already
    // computed.
    ProcessBlocks(cache, 1);
    fill = 0;
  }
  std::memset(cache + fill, 0, kLimit - fill);
  if constexpr (sizeof(Word) == 4) {
    bytes::StoreBe32(cache + kLimit, high);
    bytes::StoreBe32(cache + kLimit + 4, low);
  } else {
    bytes::StoreBe64(cache + kLimit, high);
    bytes::StoreBe64(cache + kLimit + 8, low);
  }
  CompressBlocks(cache, 1);
  fill = 0;
  return kOk;
}

// Only reads h_, so it can be repeated. At most HashSize bytes are written, and a shorter length
// gives the leading bytes of the digest.
template <typename Word, uint32_t HashSize>
void TSha2<Word, HashSize>::ReadHashValue(uint8_t* out, uint32_t length) const {
  uint8_t value[8 * sizeof(Word)];
  for (int i = 0; i < 8; ++i) sha2_rounds::TSha2Functions<Word>::Store(value + sizeof(Word) * i, h_[i]);
  // The cut is made on bytes, not words, because SHA-512/224 ends in the middle of a word: 28
  // bytes are three and a half 64-bit words.
  std::memcpy(out, value, length < HashSize ? length : HashSize);
}

// The member functions are defined in this source file, so each variant used elsewhere has to be
// instantiated here. In order: SHA-224, SHA-256, SHA-384, SHA-512, SHA-512/224 and SHA-512/256.
template class TSha2<uint32_t, 28>;
template class TSha2<uint32_t, 32>;
template class TSha2<uint64_t, 48>;
template class TSha2<uint64_t, 64>;
template class TSha2<uint64_t, 28>;
template class TSha2<uint64_t, 32>;

}  // namespace cryptolib
