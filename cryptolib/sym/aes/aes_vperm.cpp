#include "cryptolib/sym/aes/aes_vperm.h"

#include <cstring>

#include "cryptolib/common/cpu_features.h"
#include "cryptolib/common/secure_wipe.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VY_VPERM_TARGET __attribute__((target("ssse3")))
#define VY_VPERM_INLINE __attribute__((target("ssse3"), always_inline)) inline
#endif

namespace cryptolib {

bool AesVpermInUse() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool inUse = CpuHas(CpuFeature::kSsse3);
  return inUse;
#else
  return false;
#endif
}

#if defined(__x86_64__) || defined(__i386__)

namespace {

// The 16-entry tables (see the header for the field they work in).
enum VpermTable {
  kEncInLow, kEncInHigh,   // AES byte -> (i, k): image of the low and of the high nibble
  kInverse, kInverseA,     // 1/n and a/n in GF(16), 1/0 and a/0 the zero index
  kSubO, kSubJ,            // S(x) without its constant, in (i, k) form, from io and from jo
  kSub2O, kSub2J,          // 2 * S(x) likewise
  kSubLastO, kSubLastJ,    // S(x) without its constant, as an AES byte (last round)
  kDecInLow, kDecInHigh,   // AES byte -> (i, k) of its image under the inverse affine map's linear part
  kInv14O, kInv14J, kInv11O, kInv11J, kInv13O, kInv13J, kInv9O, kInv9J,  // multiples of 1/x for InvMixColumns
  kInvLastO, kInvLastJ,    // 1/x as an AES byte (last round of decryption)
  kVpermTableCount
};

alignas(16) constexpr uint8_t kVpermTables[kVpermTableCount][16] = {
  {0x00, 0x01, 0x1C, 0x1D, 0x2D, 0x2C, 0x31, 0x30, 0x27, 0x26, 0x3B, 0x3A, 0x0A, 0x0B, 0x16, 0x17},  // kEncInLow
  {0x00, 0x86, 0xFD, 0x7B, 0x8E, 0x08, 0x73, 0xF5, 0x77, 0xF1, 0x8A, 0x0C, 0xF9, 0x7F, 0x04, 0x82},  // kEncInHigh
  {0x80, 0x01, 0x09, 0x0E, 0x0D, 0x0B, 0x07, 0x06, 0x0F, 0x02, 0x0C, 0x05, 0x0A, 0x04, 0x03, 0x08},  // kInverse
  {0x80, 0x02, 0x01, 0x0F, 0x09, 0x05, 0x0E, 0x0C, 0x0D, 0x04, 0x0B, 0x0A, 0x07, 0x08, 0x06, 0x03},  // kInverseA
  {0x00, 0xC3, 0x4F, 0x0C, 0xFC, 0x7C, 0x43, 0x80, 0xCF, 0x33, 0x3F, 0x70, 0xBF, 0xB3, 0xF0, 0x8C},  // kSubO
  {0x00, 0xE6, 0x72, 0xB7, 0xE5, 0xC6, 0xC5, 0x23, 0x51, 0xB4, 0x03, 0x71, 0x20, 0x97, 0x52, 0x94},  // kSubJ
  {0x00, 0x7C, 0x20, 0xCF, 0x92, 0x01, 0xEF, 0x93, 0xB3, 0x21, 0xEE, 0xCE, 0x7D, 0xB2, 0x5D, 0x5C},  // kSub2O
  {0x00, 0xD1, 0xE5, 0xF7, 0xE6, 0x25, 0x12, 0xC3, 0x26, 0xC0, 0x37, 0xD2, 0xF4, 0x03, 0x11, 0x34},  // kSub2J
  {0x00, 0xCB, 0xD7, 0xB0, 0x21, 0x8D, 0x67, 0xAC, 0x7B, 0x5A, 0xEA, 0x3D, 0x46, 0xF6, 0x91, 0x1C},  // kSubLastO
  {0x00, 0x9F, 0x61, 0x16, 0xC2, 0x2A, 0x77, 0xE8, 0x89, 0x4B, 0x5D, 0x3C, 0xB5, 0xA3, 0xD4, 0xFE},  // kSubLastJ
  {0x00, 0xB5, 0xDC, 0x69, 0xDB, 0x6E, 0x07, 0xB2, 0x14, 0xA1, 0xC8, 0x7D, 0xCF, 0x7A, 0x13, 0xA6},  // kDecInLow
  {0x00, 0xA7, 0xA8, 0x0F, 0xED, 0x4A, 0x45, 0xE2, 0xD1, 0x76, 0x79, 0xDE, 0x3C, 0x9B, 0x94, 0x33},  // kDecInHigh
  {0x00, 0xEB, 0xA6, 0xB9, 0x7B, 0x8F, 0x1F, 0xF4, 0x52, 0x29, 0x90, 0x36, 0x64, 0xDD, 0xC2, 0x4D},  // kInv14O
  {0x00, 0xFD, 0xDF, 0x65, 0x9D, 0xDA, 0xBA, 0x47, 0x98, 0x05, 0x60, 0xBF, 0x27, 0x42, 0xF8, 0x22},  // kInv14J
  {0x00, 0xC2, 0x4D, 0xEB, 0xDD, 0xB9, 0xA6, 0x64, 0x29, 0xF4, 0x1F, 0x52, 0x7B, 0x90, 0x36, 0x8F},  // kInv11O
  {0x00, 0xF8, 0x22, 0xFD, 0x42, 0x65, 0xDF, 0x27, 0x05, 0x47, 0xBA, 0x98, 0x9D, 0x60, 0xBF, 0xDA},  // kInv11J
  {0x00, 0x7C, 0x1B, 0x3D, 0x15, 0x4F, 0x26, 0x5A, 0x41, 0x54, 0x69, 0x72, 0x33, 0x0E, 0x28, 0x67},  // kInv13O
  {0x00, 0x77, 0xB2, 0xB0, 0xB6, 0xC3, 0x02, 0x75, 0xC7, 0x71, 0xC1, 0x73, 0xB4, 0x04, 0x06, 0xC5},  // kInv13J
  {0x00, 0x27, 0xBF, 0x47, 0xDA, 0x05, 0xF8, 0xDF, 0x60, 0xBA, 0xFD, 0x42, 0x22, 0x65, 0x9D, 0x98},  // kInv9O
  {0x00, 0x01, 0x8C, 0x2E, 0xA8, 0x0B, 0xA2, 0xA3, 0x2F, 0x87, 0xA9, 0x25, 0x0A, 0x24, 0x86, 0x8D},  // kInv9J
  {0x00, 0x3B, 0xE4, 0xC8, 0x03, 0x14, 0x2C, 0x17, 0xF3, 0xF0, 0x38, 0xDC, 0x2F, 0xE7, 0xCB, 0xDF},  // kInvLastO
  {0x00, 0x24, 0x91, 0x19, 0x23, 0x8F, 0x88, 0xAC, 0x3D, 0x1E, 0x07, 0x96, 0xAB, 0xB2, 0x3A, 0xB5},  // kInvLastJ
};

// Byte moves: ShiftRows and its inverse, and the rotation of every column by
// one row (byte 4c + r takes byte 4c + (r + 1) % 4), twice for two rows.
alignas(16) constexpr uint8_t kShiftRows[16] = {0, 5, 10, 15, 4, 9, 14, 3, 8, 13, 2, 7, 12, 1, 6, 11};
alignas(16) constexpr uint8_t kInvShiftRows[16] = {0, 13, 10, 7, 4, 1, 14, 11, 8, 5, 2, 15, 12, 9, 6, 3};
alignas(16) constexpr uint8_t kRotateRows1[16] = {1, 2, 3, 0, 5, 6, 7, 4, 9, 10, 11, 8, 13, 14, 15, 12};
alignas(16) constexpr uint8_t kRotateRows2[16] = {2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13};

constexpr size_t kVpermLanes = 4;  // blocks in flight: the shuffles of one fill the waits of another

VY_VPERM_INLINE __m128i VLoad(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
VY_VPERM_INLINE void VStore(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
VY_VPERM_INLINE __m128i Table(int t) { return _mm_load_si128(reinterpret_cast<const __m128i*>(kVpermTables[t])); }
VY_VPERM_INLINE __m128i Move(const uint8_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }

VY_VPERM_INLINE __m128i LowNibbles(__m128i x) { return _mm_and_si128(x, _mm_set1_epi8(0x0F)); }
VY_VPERM_INLINE __m128i HighNibbles(__m128i x) { return _mm_and_si128(_mm_srli_epi16(x, 4), _mm_set1_epi8(0x0F)); }

// A GF(2)-linear map of every byte, given by the images of its two nibbles.
VY_VPERM_INLINE __m128i MapBytes(__m128i x, int low, int high) {
  return _mm_xor_si128(_mm_shuffle_epi8(Table(low), LowNibbles(x)), _mm_shuffle_epi8(Table(high), HighNibbles(x)));
}

// The inverse of every byte of s, in (i, k) form, as the index pair (io, jo).
VY_VPERM_INLINE void InverseIndexes(__m128i s, __m128i& io, __m128i& jo) {
  const __m128i inv = Table(kInverse);
  const __m128i k = LowNibbles(s), i = HighNibbles(s);
  const __m128i ak = _mm_shuffle_epi8(Table(kInverseA), k);
  const __m128i j = _mm_xor_si128(i, k);
  const __m128i iak = _mm_xor_si128(_mm_shuffle_epi8(inv, i), ak);
  const __m128i jak = _mm_xor_si128(_mm_shuffle_epi8(inv, j), ak);
  io = _mm_xor_si128(_mm_shuffle_epi8(inv, iak), j);
  jo = _mm_xor_si128(_mm_shuffle_epi8(inv, jak), i);
}

VY_VPERM_INLINE __m128i Output(__m128i io, __m128i jo, int o) {
  return _mm_xor_si128(_mm_shuffle_epi8(Table(o), io), _mm_shuffle_epi8(Table(o + 1), jo));
}

// The round keys carried into the working form: for encryption key 0 as
// (i, k), the middle keys with the S-box constant 0x63 added (the column
// mixing keeps a constant column) as (i, k), the last key with 0x63 as bytes;
// for decryption the last (first used) and middle keys with 0x63 added under
// the inverse affine map's linear part as (i, k), key 0 as it is.
struct VpermKeys {
  __m128i k[15];
  ~VpermKeys() { SecureWipe(k, sizeof k); }
};

VY_VPERM_INLINE void PrepareKeys(const uint32_t* roundKeys, uint32_t rounds, bool encrypt, VpermKeys& keys) {
  const __m128i constant = _mm_set1_epi8(0x63);
  for (uint32_t r = 0; r <= rounds; ++r) {
    const __m128i raw = _mm_load_si128(reinterpret_cast<const __m128i*>(roundKeys) + r);
    if (encrypt) {
      if (r == 0) keys.k[r] = MapBytes(raw, kEncInLow, kEncInHigh);
      else if (r == rounds) keys.k[r] = _mm_xor_si128(raw, constant);
      else keys.k[r] = MapBytes(_mm_xor_si128(raw, constant), kEncInLow, kEncInHigh);
    } else {
      keys.k[r] = r == 0 ? raw : MapBytes(_mm_xor_si128(raw, constant), kDecInLow, kDecInHigh);
    }
  }
}

template <size_t N>
VY_VPERM_INLINE void EncryptBlocks(const VpermKeys& keys, uint32_t rounds, __m128i (&b)[N]) {
  const __m128i shift = Move(kShiftRows), rot1 = Move(kRotateRows1), rot2 = Move(kRotateRows2);
  for (size_t n = 0; n < N; ++n) b[n] = _mm_xor_si128(MapBytes(b[n], kEncInLow, kEncInHigh), keys.k[0]);
  for (uint32_t r = 1; r < rounds; ++r) {
    for (size_t n = 0; n < N; ++n) {
      __m128i io, jo;
      InverseIndexes(_mm_shuffle_epi8(b[n], shift), io, jo);
      const __m128i a = Output(io, jo, kSubO), a2 = Output(io, jo, kSub2O);
      // MixColumns: 2a_r + 3a_{r+1} + a_{r+2} + a_{r+3} in each column.
      const __m128i x = _mm_xor_si128(a2, _mm_shuffle_epi8(_mm_xor_si128(a, a2), rot1));
      const __m128i y = _mm_shuffle_epi8(_mm_xor_si128(a, _mm_shuffle_epi8(a, rot1)), rot2);
      b[n] = _mm_xor_si128(_mm_xor_si128(x, y), keys.k[r]);
    }
  }
  for (size_t n = 0; n < N; ++n) {
    __m128i io, jo;
    InverseIndexes(_mm_shuffle_epi8(b[n], shift), io, jo);
    b[n] = _mm_xor_si128(Output(io, jo, kSubLastO), keys.k[rounds]);
  }
}

template <size_t N>
VY_VPERM_INLINE void DecryptBlocks(const VpermKeys& keys, uint32_t rounds, __m128i (&b)[N]) {
  const __m128i shift = Move(kInvShiftRows), rot1 = Move(kRotateRows1);
  for (size_t n = 0; n < N; ++n) b[n] = _mm_xor_si128(MapBytes(b[n], kDecInLow, kDecInHigh), keys.k[rounds]);
  for (uint32_t r = rounds - 1; r > 0; --r) {
    for (size_t n = 0; n < N; ++n) {
      __m128i io, jo;
      InverseIndexes(_mm_shuffle_epi8(b[n], shift), io, jo);
      // InvMixColumns: 14w_r + 11w_{r+1} + 13w_{r+2} + 9w_{r+3}, by Horner over the rotation.
      __m128i m = Output(io, jo, kInv9O);
      m = _mm_xor_si128(Output(io, jo, kInv13O), _mm_shuffle_epi8(m, rot1));
      m = _mm_xor_si128(Output(io, jo, kInv11O), _mm_shuffle_epi8(m, rot1));
      m = _mm_xor_si128(Output(io, jo, kInv14O), _mm_shuffle_epi8(m, rot1));
      b[n] = _mm_xor_si128(m, keys.k[r]);
    }
  }
  for (size_t n = 0; n < N; ++n) {
    __m128i io, jo;
    InverseIndexes(_mm_shuffle_epi8(b[n], shift), io, jo);
    b[n] = _mm_xor_si128(Output(io, jo, kInvLastO), keys.k[0]);
  }
}

template <bool Encrypt>
VY_VPERM_TARGET void Ecb(const uint32_t* roundKeys, uint32_t rounds, const uint8_t* in, uint8_t* out, size_t count) {
  VpermKeys keys;
  PrepareKeys(roundKeys, rounds, Encrypt, keys);
  for (; count >= kVpermLanes; count -= kVpermLanes, in += 16 * kVpermLanes, out += 16 * kVpermLanes) {
    __m128i b[kVpermLanes];
    for (size_t n = 0; n < kVpermLanes; ++n) b[n] = VLoad(in + 16 * n);
    if (Encrypt) EncryptBlocks(keys, rounds, b);
    else DecryptBlocks(keys, rounds, b);
    for (size_t n = 0; n < kVpermLanes; ++n) VStore(out + 16 * n, b[n]);
  }
  for (; count > 0; --count, in += 16, out += 16) {
    __m128i b[1] = {VLoad(in)};
    if (Encrypt) EncryptBlocks(keys, rounds, b);
    else DecryptBlocks(keys, rounds, b);
    VStore(out, b[0]);
  }
}

VY_VPERM_TARGET void EncryptCbc(const uint32_t* roundKeys, uint32_t rounds, uint8_t chain[16], const uint8_t* in,
                                uint8_t* out, size_t count) {
  VpermKeys keys;
  PrepareKeys(roundKeys, rounds, true, keys);
  __m128i b[1] = {VLoad(chain)};
  for (; count > 0; --count, in += 16, out += 16) {
    b[0] = _mm_xor_si128(b[0], VLoad(in));
    EncryptBlocks(keys, rounds, b);
    VStore(out, b[0]);
  }
  VStore(chain, b[0]);
}

VY_VPERM_TARGET void DecryptCbc(const uint32_t* roundKeys, uint32_t rounds, uint8_t chain[16], const uint8_t* in,
                                uint8_t* out, size_t count) {
  VpermKeys keys;
  PrepareKeys(roundKeys, rounds, false, keys);
  __m128i previous = VLoad(chain);
  while (count > 0) {
    const size_t n = count < kVpermLanes ? count : kVpermLanes;
    __m128i c[kVpermLanes], b[kVpermLanes];
    for (size_t l = 0; l < kVpermLanes; ++l) c[l] = b[l] = VLoad(in + 16 * (l < n ? l : 0));
    DecryptBlocks(keys, rounds, b);
    for (size_t l = 0; l < n; ++l) {
      VStore(out + 16 * l, _mm_xor_si128(b[l], previous));
      previous = c[l];
    }
    in += 16 * n;
    out += 16 * n;
    count -= n;
  }
  VStore(chain, previous);
}

// The counter's last 8 bytes as a big-endian number, stepped without a carry
// into the first 8.
void StepCounter(uint8_t block[16]) {
  for (int i = 15; i >= 8; --i)
    if (++block[i] != 0) break;
}

VY_VPERM_TARGET void Ctr(const uint32_t* roundKeys, uint32_t rounds, uint8_t counterBlock[16], const uint8_t* in,
                         uint8_t* out, size_t count) {
  VpermKeys keys;
  PrepareKeys(roundKeys, rounds, true, keys);
  while (count > 0) {
    const size_t n = count < kVpermLanes ? count : kVpermLanes;
    __m128i b[kVpermLanes];
    for (size_t l = 0; l < kVpermLanes; ++l) {
      b[l] = VLoad(counterBlock);
      if (l < n) StepCounter(counterBlock);
    }
    EncryptBlocks(keys, rounds, b);
    for (size_t l = 0; l < n; ++l) VStore(out + 16 * l, _mm_xor_si128(b[l], VLoad(in + 16 * l)));
    in += 16 * n;
    out += 16 * n;
    count -= n;
  }
}

VY_VPERM_TARGET uint32_t SubWord(uint32_t word) {
  __m128i io, jo;
  InverseIndexes(MapBytes(_mm_cvtsi32_si128(int(word)), kEncInLow, kEncInHigh), io, jo);
  const __m128i s = _mm_xor_si128(Output(io, jo, kSubLastO), _mm_set1_epi8(0x63));
  return uint32_t(_mm_cvtsi128_si32(s));
}

}  // namespace

void AesVpermEncryptEcb(const uint32_t* roundKeys, uint32_t rounds, const uint8_t* in, uint8_t* out, size_t count) {
  Ecb<true>(roundKeys, rounds, in, out, count);
}
void AesVpermDecryptEcb(const uint32_t* roundKeys, uint32_t rounds, const uint8_t* in, uint8_t* out, size_t count) {
  Ecb<false>(roundKeys, rounds, in, out, count);
}
void AesVpermEncryptCbc(const uint32_t* roundKeys, uint32_t rounds, uint8_t chain[16], const uint8_t* in,
                        uint8_t* out, size_t count) {
  EncryptCbc(roundKeys, rounds, chain, in, out, count);
}
void AesVpermDecryptCbc(const uint32_t* roundKeys, uint32_t rounds, uint8_t chain[16], const uint8_t* in,
                        uint8_t* out, size_t count) {
  DecryptCbc(roundKeys, rounds, chain, in, out, count);
}
void AesVpermCtr(const uint32_t* roundKeys, uint32_t rounds, uint8_t counterBlock[16], const uint8_t* in,
                 uint8_t* out, size_t count) {
  Ctr(roundKeys, rounds, counterBlock, in, out, count);
}
uint32_t AesVpermSubWord(uint32_t word) { return SubWord(word); }

#else

void AesVpermEncryptEcb(const uint32_t*, uint32_t, const uint8_t*, uint8_t*, size_t) {}
void AesVpermDecryptEcb(const uint32_t*, uint32_t, const uint8_t*, uint8_t*, size_t) {}
void AesVpermEncryptCbc(const uint32_t*, uint32_t, uint8_t*, const uint8_t*, uint8_t*, size_t) {}
void AesVpermDecryptCbc(const uint32_t*, uint32_t, uint8_t*, const uint8_t*, uint8_t*, size_t) {}
void AesVpermCtr(const uint32_t*, uint32_t, uint8_t*, const uint8_t*, uint8_t*, size_t) {}
uint32_t AesVpermSubWord(uint32_t word) { return word; }

#endif

}  // namespace cryptolib
