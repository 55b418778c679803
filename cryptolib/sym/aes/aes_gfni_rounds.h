// The rounds of the GFNI AES form, written once over a register type and
// compiled by each unit that includes this header for its own instruction
// set: the includer defines VY_AES_GFNI_TARGET and VY_AES_GFNI_INLINE (the
// function attributes of its target) and a traits type V with
//   Reg, kBlocks (16-byte blocks a register), Zero(), Load(p, blocks),
//   Store(p, reg, blocks), Key(roundKeys, r) (round key r in every block),
//   Bytes(16 bytes) (the same in every block), Matrix(qword), Xor, Xor3,
//   Shuffle, Affine<b>(x, matrix) and AffineInv<b>(x, matrix).
// The one-block traits, Xmm below, are compiled for the includer's target
// too: legacy SSE, VEX or EVEX encoded.
// Every instantiation depends on the includer's own traits type, so the
// units' copies never merge.
//
// The S-box is GF2P8AFFINEINVQB with AES's affine map; the column mixing's
// multiples 2 and 3 are folded into two more bit matrices, so one round
// takes S(x), 2S(x) and 3S(x) of the state and sums them moved by shuffles
// that do ShiftRows and the column rotation at once. The inverse S-box needs
// the inverse affine map before the inversion; the decryption rounds keep
// the state under that map (the key of each round taken through it too) and
// fold it into the bit matrices of InvMixColumns' multiples 14, 11, 13, 9,
// so each round is again inversions, shuffles and XORs.
#pragma once

#if !defined(VY_AES_GFNI_TARGET) || !defined(VY_AES_GFNI_INLINE)
#error "define the including unit's target attributes first"
#endif

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cryptolib/sym/aes/aes_gfni_kernels.h"

namespace cryptolib::aes_gfni {

constexpr uint8_t GfTimes(uint8_t a, uint8_t b) {
  uint8_t p = 0;
  for (; b != 0; b >>= 1, a = uint8_t((a << 1) ^ ((a & 0x80) ? 0x1B : 0)))
    if (b & 1) p ^= a;
  return p;
}

constexpr uint8_t Rotl8(uint8_t x, int n) { return uint8_t((x << n) | (x >> (8 - n))); }

// The linear parts of the S-box's affine map and of its inverse.
constexpr uint8_t AffineLinear(uint8_t x) {
  return uint8_t(x ^ Rotl8(x, 1) ^ Rotl8(x, 2) ^ Rotl8(x, 3) ^ Rotl8(x, 4));
}
constexpr uint8_t InverseAffineLinear(uint8_t x) { return uint8_t(Rotl8(x, 1) ^ Rotl8(x, 3) ^ Rotl8(x, 6)); }
constexpr uint8_t kSboxConstant = 0x63;
// The inverse S-box is the inversion of A^-1 y + A^-1 0x63, the latter 0x05.
constexpr uint8_t kInverseSboxConstant = 0x05;
static_assert(InverseAffineLinear(AffineLinear(0x01)) == 0x01 && InverseAffineLinear(AffineLinear(0xB7)) == 0xB7);
static_assert(InverseAffineLinear(kSboxConstant) == kInverseSboxConstant);

// The GF2P8AFFINEQB bit matrix of a GF(2)-linear byte map: byte 7 - i of the
// word is the row of output bit i, whose bit j is bit i of the image of 2^j.
template <class Map>
constexpr uint64_t MatrixOf(Map map) {
  uint64_t m = 0;
  for (int i = 0; i < 8; ++i) {
    uint64_t row = 0;
    for (int j = 0; j < 8; ++j) row |= uint64_t((map(uint8_t(1u << j)) >> i) & 1) << j;
    m |= row << (8 * (7 - i));
  }
  return m;
}

constexpr uint64_t kSboxMatrix = MatrixOf(AffineLinear);
static_assert(kSboxMatrix == 0xF1E3C78F1F3E7CF8u);
constexpr uint64_t kSbox2Matrix = MatrixOf([](uint8_t x) { return GfTimes(AffineLinear(x), 2); });
constexpr uint8_t kSbox2Constant = GfTimes(kSboxConstant, 2);
constexpr uint64_t kSbox3Matrix = MatrixOf([](uint8_t x) { return GfTimes(AffineLinear(x), 3); });
constexpr uint8_t kSbox3Constant = GfTimes(kSboxConstant, 3);
constexpr uint64_t kInverseAffineMatrix = MatrixOf(InverseAffineLinear);
constexpr uint64_t kIdentityMatrix = MatrixOf([](uint8_t x) { return x; });
// m times the inverse, carried into the next round's inverse-affine form.
template <uint8_t M>
constexpr uint64_t kInvMixMatrix = MatrixOf([](uint8_t x) { return InverseAffineLinear(GfTimes(x, M)); });

// Byte moves, each a PSHUFB order: ShiftRows (or its inverse) followed by
// the rotation of every column by d rows (byte 4c + r takes byte
// 4c + (r + d) % 4 of the shifted state), so that one shuffle brings row
// r + d of the column to row r.
struct alignas(16) ByteOrder {
  uint8_t b[16];
};
constexpr ByteOrder kShiftRows = {{0, 5, 10, 15, 4, 9, 14, 3, 8, 13, 2, 7, 12, 1, 6, 11}};
constexpr ByteOrder kInvShiftRows = {{0, 13, 10, 7, 4, 1, 14, 11, 8, 5, 2, 15, 12, 9, 6, 3}};
constexpr ByteOrder ShiftedRotation(const ByteOrder& shift, int d) {
  ByteOrder order{};
  for (int j = 0; j < 16; ++j) order.b[j] = shift.b[4 * (j / 4) + (j % 4 + d) % 4];
  return order;
}
template <const ByteOrder& Shift, int D>
constexpr ByteOrder kShiftedRotation = ShiftedRotation(Shift, D);

// The byte-wise steps commute with the byte moves, so each round maps the
// unshifted state and the moves are done once, on the products: the round's
// latency is one GF2P8AFFINEINVQB, one PSHUFB and a tree of XORs.
template <class V, size_t L>
VY_AES_GFNI_INLINE void EncryptRegisters(const uint32_t* roundKeys, uint32_t rounds, typename V::Reg (&b)[L]) {
  using Reg = typename V::Reg;
  const Reg move0 = V::Bytes(kShiftRows.b), move1 = V::Bytes(kShiftedRotation<kShiftRows, 1>.b);
  const Reg move2 = V::Bytes(kShiftedRotation<kShiftRows, 2>.b), move3 = V::Bytes(kShiftedRotation<kShiftRows, 3>.b);
  const Reg sbox = V::Matrix(kSboxMatrix), sbox2 = V::Matrix(kSbox2Matrix), sbox3 = V::Matrix(kSbox3Matrix);
  const Reg first = V::Key(roundKeys, 0);
  for (size_t n = 0; n < L; ++n) b[n] = V::Xor(b[n], first);
  for (uint32_t r = 1; r < rounds; ++r) {
    const Reg key = V::Key(roundKeys, r);
    for (size_t n = 0; n < L; ++n) {
      // MixColumns: 2a_r + 3a_{r+1} + a_{r+2} + a_{r+3} of the shifted S(x).
      const Reg a = V::template AffineInv<kSboxConstant>(b[n], sbox);
      const Reg a2 = V::template AffineInv<kSbox2Constant>(b[n], sbox2);
      const Reg a3 = V::template AffineInv<kSbox3Constant>(b[n], sbox3);
      const Reg x = V::Xor3(V::Shuffle(a2, move0), V::Shuffle(a3, move1), V::Shuffle(a, move2));
      b[n] = V::Xor3(x, V::Shuffle(a, move3), key);
    }
  }
  const Reg last = V::Key(roundKeys, rounds);
  for (size_t n = 0; n < L; ++n)
    b[n] = V::Xor(V::Shuffle(V::template AffineInv<kSboxConstant>(b[n], sbox), move0), last);
}

// The equivalent inverse cipher, with the state under the inverse affine
// map between rounds (see the header comment).
template <class V, size_t L>
VY_AES_GFNI_INLINE void DecryptRegisters(const uint32_t* roundKeys, uint32_t rounds, typename V::Reg (&b)[L]) {
  using Reg = typename V::Reg;
  const Reg move0 = V::Bytes(kInvShiftRows.b), move1 = V::Bytes(kShiftedRotation<kInvShiftRows, 1>.b);
  const Reg move2 = V::Bytes(kShiftedRotation<kInvShiftRows, 2>.b);
  const Reg move3 = V::Bytes(kShiftedRotation<kInvShiftRows, 3>.b);
  const Reg toInverse = V::Matrix(kInverseAffineMatrix);
  const Reg m14 = V::Matrix(kInvMixMatrix<14>), m11 = V::Matrix(kInvMixMatrix<11>);
  const Reg m13 = V::Matrix(kInvMixMatrix<13>), m9 = V::Matrix(kInvMixMatrix<9>);
  const Reg first = V::Key(roundKeys, rounds);
  for (size_t n = 0; n < L; ++n) b[n] = V::template Affine<kInverseSboxConstant>(V::Xor(b[n], first), toInverse);
  for (uint32_t r = rounds - 1; r > 0; --r) {
    const Reg key = V::template Affine<kInverseSboxConstant>(V::Key(roundKeys, r), toInverse);
    for (size_t n = 0; n < L; ++n) {
      // InvMixColumns: 14w_r + 11w_{r+1} + 13w_{r+2} + 9w_{r+3} of the shifted 1/x.
      const Reg x = V::Xor3(V::Shuffle(V::template AffineInv<0>(b[n], m14), move0),
                            V::Shuffle(V::template AffineInv<0>(b[n], m11), move1),
                            V::Shuffle(V::template AffineInv<0>(b[n], m13), move2));
      b[n] = V::Xor3(x, V::Shuffle(V::template AffineInv<0>(b[n], m9), move3), key);
    }
  }
  const Reg identity = V::Matrix(kIdentityMatrix), last = V::Key(roundKeys, 0);
  for (size_t n = 0; n < L; ++n)
    b[n] = V::Xor(V::Shuffle(V::template AffineInv<0>(b[n], identity), move0), last);
}

// Blocks held by register n of a group that has `blocks` blocks in all.
constexpr size_t BlocksOfRegister(size_t blocks, size_t n, size_t perRegister) {
  if (blocks <= n * perRegister) return 0;
  return blocks - n * perRegister < perRegister ? blocks - n * perRegister : perRegister;
}

// `blocks` blocks (at most L registers full) from in through the cipher to
// out, each output XORed with the same block of `addend` where it is given.
// out may equal in or addend.
template <class V, size_t L, bool Encrypt>
VY_AES_GFNI_INLINE void CryptGroup(const uint32_t* roundKeys, uint32_t rounds, const uint8_t* in, uint8_t* out,
                                   size_t blocks, const uint8_t* addend) {
  constexpr size_t kStep = 16 * V::kBlocks;
  typename V::Reg b[L];
  for (size_t n = 0; n < L; ++n) {
    const size_t part = BlocksOfRegister(blocks, n, V::kBlocks);
    b[n] = part == 0 ? V::Zero() : V::Load(in + kStep * n, part);
  }
  if constexpr (Encrypt) EncryptRegisters<V, L>(roundKeys, rounds, b);
  else DecryptRegisters<V, L>(roundKeys, rounds, b);
  for (size_t n = 0; n < L; ++n) {
    const size_t part = BlocksOfRegister(blocks, n, V::kBlocks);
    if (part == 0) continue;
    if (addend != nullptr) b[n] = V::Xor(b[n], V::Load(addend + kStep * n, part));
    V::Store(out + kStep * n, b[n], part);
  }
}

// A group of up to L registers; blocks that fit one register take one.
template <class V, size_t L, bool Encrypt>
VY_AES_GFNI_INLINE void CryptBlocks(const uint32_t* roundKeys, uint32_t rounds, const uint8_t* in, uint8_t* out,
                                    size_t blocks, const uint8_t* addend) {
  if (blocks <= V::kBlocks) CryptGroup<V, 1, Encrypt>(roundKeys, rounds, in, out, blocks, addend);
  else CryptGroup<V, L, Encrypt>(roundKeys, rounds, in, out, blocks, addend);
}

template <class V, size_t L, bool Encrypt>
VY_AES_GFNI_TARGET void Ecb(const uint32_t* roundKeys, uint32_t rounds, const uint8_t* in, uint8_t* out,
                            size_t count) {
  constexpr size_t kGroup = L * V::kBlocks;
  for (; count > 0;) {
    const size_t n = count < kGroup ? count : kGroup;
    CryptBlocks<V, L, Encrypt>(roundKeys, rounds, in, out, n, nullptr);
    in += 16 * n;
    out += 16 * n;
    count -= n;
  }
}

template <class V, size_t L>
VY_AES_GFNI_TARGET void DecryptCbc(const uint32_t* roundKeys, uint32_t rounds, uint8_t chain[16], const uint8_t* in,
                                   uint8_t* out, size_t count) {
  constexpr size_t kGroup = L * V::kBlocks;
  // The ciphertext blocks before each of the group's, copied ahead of the
  // output overwriting them (out may equal in).
  alignas(64) uint8_t previous[16 * kGroup];
  while (count > 0) {
    const size_t n = count < kGroup ? count : kGroup;
    std::memcpy(previous, chain, 16);
    std::memcpy(previous + 16, in, 16 * (n - 1));
    std::memcpy(chain, in + 16 * (n - 1), 16);
    CryptBlocks<V, L, false>(roundKeys, rounds, in, out, n, previous);
    in += 16 * n;
    out += 16 * n;
    count -= n;
  }
}

// The counter's last 8 bytes as a big-endian number, stepped without a carry
// into the first 8. The counter is not secret.
inline void StepCounter(uint8_t block[16]) {
  for (int i = 15; i >= 8; --i)
    if (++block[i] != 0) break;
}

template <class V, size_t L>
VY_AES_GFNI_TARGET void Ctr(const uint32_t* roundKeys, uint32_t rounds, uint8_t counterBlock[16], const uint8_t* in,
                            uint8_t* out, size_t count) {
  constexpr size_t kGroup = L * V::kBlocks;
  alignas(64) uint8_t counters[16 * kGroup];
  while (count > 0) {
    const size_t n = count < kGroup ? count : kGroup;
    for (size_t i = 0; i < n; ++i) {
      std::memcpy(counters + 16 * i, counterBlock, 16);
      StepCounter(counterBlock);
    }
    CryptBlocks<V, L, true>(roundKeys, rounds, counters, out, n, in);
    in += 16 * n;
    out += 16 * n;
    count -= n;
  }
}

// One block a register (V::kBlocks == 1): the chain of CBC encryption and
// the single-block calls.
template <class V>
VY_AES_GFNI_TARGET void EncryptCbc(const uint32_t* roundKeys, uint32_t rounds, uint8_t chain[16], const uint8_t* in,
                                   uint8_t* out, size_t count) {
  typename V::Reg b[1] = {V::Load(chain, 1)};
  for (; count > 0; --count, in += 16, out += 16) {
    b[0] = V::Xor(b[0], V::Load(in, 1));
    EncryptRegisters<V, 1>(roundKeys, rounds, b);
    V::Store(out, b[0], 1);
  }
  V::Store(chain, b[0], 1);
}

template <class V, bool Encrypt>
VY_AES_GFNI_TARGET void OneBlock(const uint32_t* roundKeys, uint32_t rounds, const uint8_t* in, uint8_t* out) {
  typename V::Reg b[1] = {V::Load(in, 1)};
  if constexpr (Encrypt) EncryptRegisters<V, 1>(roundKeys, rounds, b);
  else DecryptRegisters<V, 1>(roundKeys, rounds, b);
  V::Store(out, b[0], 1);
}

// The kernels of one instruction set: V and L registers of it for many
// blocks, One for one block.
template <class V, size_t L, class One>
constexpr AesGfniKernels kKernelsOf = {&Ecb<V, L, true>,  &Ecb<V, L, false>,    &DecryptCbc<V, L>,     &Ctr<V, L>,
                                       &EncryptCbc<One>, &OneBlock<One, true>, &OneBlock<One, false>};

namespace {

// One block an xmm register. Ternary: three-input XORs by VPTERNLOGQ, for
// the includers compiled for AVX-512 VL.
template <bool Ternary>
struct Xmm {
  using Reg = __m128i;
  static constexpr size_t kBlocks = 1;
  static VY_AES_GFNI_INLINE Reg Zero() { return _mm_setzero_si128(); }
  static VY_AES_GFNI_INLINE Reg Load(const uint8_t* p, size_t) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  static VY_AES_GFNI_INLINE void Store(uint8_t* p, Reg v, size_t) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
  }
  static VY_AES_GFNI_INLINE Reg Key(const uint32_t* roundKeys, uint32_t r) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(roundKeys) + r);
  }
  static VY_AES_GFNI_INLINE Reg Bytes(const uint8_t (&b)[16]) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(b));
  }
  static VY_AES_GFNI_INLINE Reg Matrix(uint64_t m) { return _mm_set1_epi64x(static_cast<long long>(m)); }
  static VY_AES_GFNI_INLINE Reg Xor(Reg a, Reg b) { return _mm_xor_si128(a, b); }
  // a + b + c, a taken last: it is the one computed last by the callers.
  static VY_AES_GFNI_INLINE Reg Xor3(Reg a, Reg b, Reg c) {
    if constexpr (Ternary) return _mm_ternarylogic_epi64(a, b, c, 0x96);
    else return _mm_xor_si128(a, _mm_xor_si128(b, c));
  }
  static VY_AES_GFNI_INLINE Reg Shuffle(Reg a, Reg order) { return _mm_shuffle_epi8(a, order); }
  template <int B>
  static VY_AES_GFNI_INLINE Reg Affine(Reg x, Reg m) {
    return _mm_gf2p8affine_epi64_epi8(x, m, B);
  }
  template <int B>
  static VY_AES_GFNI_INLINE Reg AffineInv(Reg x, Reg m) {
    return _mm_gf2p8affineinv_epi64_epi8(x, m, B);
  }
};

}  // namespace

}  // namespace cryptolib::aes_gfni
