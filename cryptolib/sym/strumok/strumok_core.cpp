#include "cryptolib/sym/strumok/strumok_core.h"

#include <cstring>

#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/common/status.h"
#include "cryptolib/sym/strumok/strumok_nonlinear.h"

namespace cryptolib {

namespace {

// The table twin of the multiplications by alpha and alpha^-1: entry b is
// the byte b times the bytes that return it to the word.
struct AlphaTables {
  uint64_t mul[256];
  uint64_t inverse[256];
  AlphaTables() {
    for (uint32_t b = 0; b < 256; ++b) {
      uint64_t m = 0, i = 0;
      for (uint32_t j = 0; j < 8; ++j) {
        m |= uint64_t(GfMul(static_cast<uint8_t>(b), kStrumokAlphaBytes[j])) << (8 * j);
        i |= uint64_t(GfMul(static_cast<uint8_t>(b), kStrumokInverseAlphaBytes[j])) << (8 * j);
      }
      mul[b] = m;
      inverse[b] = i;
    }
  }
};

const AlphaTables& Alpha() {
  static const AlphaTables tables;
  return tables;
}

inline uint64_t MulAlphaTable(const AlphaTables& a, uint64_t x) { return (x << 8) ^ a.mul[x >> 56]; }
inline uint64_t DivAlphaTable(const AlphaTables& a, uint64_t x) { return (x >> 8) ^ a.inverse[x & 0xFF]; }

// a(s0) ^ ainv(s11) of two clockings in the general registers, inline.
inline void FeedbackInRegisters(uint64_t s0, uint64_t s11, uint64_t s0Next, uint64_t s11Next, uint64_t& f0,
                                uint64_t& f1) {
  f0 = StrumokMulAlpha(s0) ^ StrumokDivAlpha(s11);
  f1 = StrumokMulAlpha(s0Next) ^ StrumokDivAlpha(s11Next);
}

inline uint64_t Load64(const uint8_t* p) {
  uint64_t w = 0;
  for (uint32_t i = 0; i < 8; ++i) w |= uint64_t(p[i]) << (8 * i);
  return w;
}

}  // namespace

template <uint32_t BB, uint32_t KB>
TDSTU88452019<BB, KB>::TDSTU88452019() {
  // The standard parameters until the caller replaces them.
  std::memcpy(sboxes_, kKalynaSBoxes, kSBoxesSize);
  std::memcpy(matrix_, kKalynaMds, kMatrixSize);
  BuildStrumokCtTables(sboxes_, matrix_, ct_);
  BuildKalynaGfniParams(sboxes_, matrix_, gfniParams_);
  Alpha();
}

template <uint32_t BB, uint32_t KB>
TDSTU88452019<BB, KB>::~TDSTU88452019() {
  SecureWipe(S_, sizeof S_);
  SecureWipe(Z_, sizeof Z_);
  SecureWipe(key_, sizeof key_);
  SecureWipe(&r1_, sizeof r1_);
  SecureWipe(&r2_, sizeof r2_);
}

template <uint32_t BB, uint32_t KB>
int32_t TDSTU88452019<BB, KB>::SetKey(const uint8_t* key, uint32_t bits) {
  if (bits != KB) return kBadLength;
  for (uint32_t i = 0; i < kKeyWords; ++i) key_[i] = Load64(key + 8 * i);
  if (!tablesReady_) {
    BuildRoundTables(matrix_, sboxes_, ownTables_);
    BuildStrumokCtTables(sboxes_, matrix_, ct_);
    BuildKalynaGfniParams(sboxes_, matrix_, gfniParams_);
    tables_ = &ownTables_;
    tablesReady_ = true;
  }
  return kOk;
}

template <uint32_t BB, uint32_t KB>
void TDSTU88452019<BB, KB>::ReplaceSBoxes(const uint8_t sboxes[kSBoxesSize]) {
  std::memcpy(sboxes_, sboxes, kSBoxesSize);
  tablesReady_ = false;
}

template <uint32_t BB, uint32_t KB>
void TDSTU88452019<BB, KB>::ReplaceMatrix(const uint8_t matrix[kMatrixSize]) {
  std::memcpy(matrix_, matrix, kMatrixSize);
  tablesReady_ = false;
}

template <uint32_t BB, uint32_t KB>
void TDSTU88452019<BB, KB>::SetIV(const uint8_t* iv) {
  if (iv != nullptr) {
    uint64_t v[4];
    for (uint32_t i = 0; i < 4; ++i) v[i] = Load64(iv + 8 * i);
    const uint64_t* k = key_;
    if constexpr (KB == 256) {
      uint64_t s[16] = {k[3] ^ v[0], k[2], k[1] ^ v[1], k[0] ^ v[2], k[3], k[2] ^ v[3], ~k[1], ~k[0],
                        k[3],        k[2], ~k[1],       k[0],        k[3], ~k[2],       k[1],  ~k[0]};
      std::memcpy(S_, s, sizeof S_);
      SecureWipe(s, sizeof s);
    } else {
      uint64_t s[16] = {k[7] ^ v[0], k[6],  k[5], k[4] ^ v[1], k[3], k[2] ^ v[2], k[1],  ~k[0],
                        k[4] ^ v[3], ~k[6], k[5], ~k[7],       k[3], k[2],        ~k[1], k[0]};
      std::memcpy(S_, s, sizeof S_);
      SecureWipe(s, sizeof s);
    }
    SecureWipe(v, sizeof v);
    r1_ = r2_ = 0;
  }
  Initialize();
}

template <uint32_t BB, uint32_t KB>
uint64_t TDSTU88452019<BB, KB>::T(uint64_t x) const {
  if (!useTables_) return vector_ ? StrumokTransformVector(ct_, x) : StrumokTransformPortable(ct_, x);
  const TRoundTables& t = *tables_;
  uint64_t v = 0;
  for (uint32_t j = 0; j < 8; ++j) v ^= t[j][(x >> (8 * j)) & 0xFF];
  return v;
}

template <uint32_t BB, uint32_t KB>
void TDSTU88452019<BB, KB>::TPair(uint64_t x0, uint64_t x1, uint64_t& y0, uint64_t& y1) const {
  if (!useTables_ && wideVector_) {
    StrumokTransformWideVectorPair(ct_, x0, x1, y0, y1);
  } else if (!useTables_ && vector_) {
    StrumokTransformVectorPair(ct_, x0, x1, y0, y1);
  } else {
    y0 = T(x0);
    y1 = T(x1);
  }
}

// a(S0) ^ ainv(S11) of clockings t and t + 1, both read before either
// writes (clocking t writes slot t only).
template <uint32_t BB, uint32_t KB>
void TDSTU88452019<BB, KB>::FeedbackPair(uint32_t t, uint64_t& f0, uint64_t& f1) const {
  const uint64_t s0 = S_[t & 15], s11 = S_[(t + 11) & 15], s0Next = S_[(t + 1) & 15], s11Next = S_[(t + 12) & 15];
  if (useTables_) {
    f0 = MulAlphaTable(Alpha(), s0) ^ DivAlphaTable(Alpha(), s11);
    f1 = MulAlphaTable(Alpha(), s0Next) ^ DivAlphaTable(Alpha(), s11Next);
  } else if (wideVector_) {
    StrumokFeedbackWidePair(s0, s11, s0Next, s11Next, f0, f1);
  } else {
    FeedbackInRegisters(s0, s11, s0Next, s11Next, f0, f1);
  }
}

// Clockings t and t + 1 of a call (t even): the register is a ring whose slot
// t mod 16 holds S0, so nothing moves; the new word replaces S0 in its slot.
// r2 after clocking t + 1 is T of r1 after clocking t, which is r2 + S13 of
// now: both transforms are known at the start and run together.
// z receives the two keystream words of normal clockings. transformPair and
// feedbackPair are the forms of T and of the alpha products in use; inlined,
// so that the GFNI run keeps its registers across the clockings.
template <uint32_t BB, uint32_t KB>
template <bool Initialising, class Pair, class Feedback>
__attribute__((always_inline)) inline void TDSTU88452019<BB, KB>::ClockPairWith(uint32_t t, uint64_t* z,
                                                                              const Pair& transformPair,
                                                                              const Feedback& feedbackPair) {
  const uint64_t r1 = r1_, r2 = r2_;
  const uint64_t s13 = S_[(t + 13) & 15];
  const uint64_t r1Next = r2 + s13;
  uint64_t r2Next, r2After, f0, f1;
  transformPair(r1, r1Next, r2Next, r2After);
  feedbackPair(t, f0, f1);
  // Clocking t.
  uint64_t w = f0 ^ s13;
  if constexpr (Initialising) w ^= (S_[(t + 15) & 15] + r1) ^ r2;
  S_[t & 15] = w;
  if constexpr (!Initialising) z[0] = (w + r1Next) ^ r2Next ^ S_[(t + 1) & 15];
  // Clocking t + 1; its S15 is the word clocking t wrote.
  const uint64_t s13Next = S_[(t + 14) & 15];
  w = f1 ^ s13Next;
  if constexpr (Initialising) w ^= (S_[t & 15] + r1Next) ^ r2Next;
  r1_ = r2Next + s13Next;
  r2_ = r2After;
  S_[(t + 1) & 15] = w;
  if constexpr (!Initialising) z[1] = (w + r1_) ^ r2_ ^ S_[(t + 2) & 15];
}

template <uint32_t BB, uint32_t KB>
template <bool Initialising>
void TDSTU88452019<BB, KB>::ClockPair(uint32_t t, uint64_t* z) {
  ClockPairWith<Initialising>(t, z, [this](uint64_t x0, uint64_t x1, uint64_t& y0, uint64_t& y1) {
    TPair(x0, x1, y0, y1);
  }, [this](uint32_t at, uint64_t& f0, uint64_t& f1) { FeedbackPair(at, f0, f1); });
}

#if defined(__x86_64__)
namespace {
// The GFNI pair on the registers of one run of clockings, in the form of the
// object's matrix.
template <bool Circulant>
struct GfniPair {
  const StrumokGfniRegisters& registers;
  VY_GFNI inline void operator()(uint64_t x0, uint64_t x1, uint64_t& y0, uint64_t& y1) const {
    StrumokTransformGfniPair<Circulant>(registers, x0, x1, y0, y1);
  }
};
}  // namespace

template <uint32_t BB, uint32_t KB>
template <bool Initialising>
VY_GFNI void TDSTU88452019<BB, KB>::ClockPairsGfni(uint32_t pairs, uint64_t* z) {
  const StrumokGfniRegisters registers = LoadStrumokGfni(gfniParams_);
  // The feedback inline too: a call would clobber the registers (the
  // AVX-512 mask form is out of line), and costs more than it saves here.
  const auto feedback = [this](uint32_t t, uint64_t& f0, uint64_t& f1) {
    FeedbackInRegisters(S_[t & 15], S_[(t + 11) & 15], S_[(t + 1) & 15], S_[(t + 12) & 15], f0, f1);
  };
  if (gfniParams_.circulant) {
    for (uint32_t t = 0; t < 2 * pairs; t += 2)
      ClockPairWith<Initialising>(t, Initialising ? z : z + t, GfniPair<true>{registers}, feedback);
  } else {
    for (uint32_t t = 0; t < 2 * pairs; t += 2)
      ClockPairWith<Initialising>(t, Initialising ? z : z + t, GfniPair<false>{registers}, feedback);
  }
}
#else
// Never reached: GfniApplies() is false here.
template <uint32_t BB, uint32_t KB>
template <bool Initialising>
void TDSTU88452019<BB, KB>::ClockPairsGfni(uint32_t pairs, uint64_t* z) {
  for (uint32_t t = 0; t < 2 * pairs; t += 2) ClockPair<Initialising>(t, Initialising ? z : z + t);
}
#endif

template <uint32_t BB, uint32_t KB>
void TDSTU88452019<BB, KB>::Initialize() {
  if (GfniApplies()) return ClockPairsGfni<true>(16, nullptr);
  for (uint32_t t = 0; t < 32; t += 2) ClockPair<true>(t, nullptr);
}

template <uint32_t BB, uint32_t KB>
void TDSTU88452019<BB, KB>::GenerateBlock() {
  if (GfniApplies()) return ClockPairsGfni<false>(8, Z_);
  for (uint32_t t = 0; t < 16; t += 2) ClockPair<false>(t, Z_ + t);
}

template <uint32_t BB, uint32_t KB>
void TDSTU88452019<BB, KB>::Crypt(uint8_t* out, const uint8_t* in, uint32_t count) {
  for (uint32_t b = 0; b < count; ++b) {
    GenerateBlock();
    for (uint32_t i = 0; i < kBlockSize; ++i)
      out[kBlockSize * b + i] = static_cast<uint8_t>(in[kBlockSize * b + i] ^ (Z_[i / 8] >> (8 * (i % 8))));
  }
}

template class TDSTU88452019<1024, 256>;
template class TDSTU88452019<1024, 512>;

}  // namespace cryptolib
