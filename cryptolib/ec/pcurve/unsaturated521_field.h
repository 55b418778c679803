// The field GF(2^521 - 1) of P-521 on nine unsaturated limbs: limb i holds
// the bits from 58i, eight limbs of 58 bits and a top one of 57, with room
// above each limb for the carries. A product sums its 81 limb products in
// 128-bit columns with no carry between them (2^522 = 2 mod p, so the
// products past the top come back doubled onto the low columns), and one
// carry pass then brings every limb back near 58 bits. Sums and differences
// take the same pass; no routine reduces fully below p but the conversion
// to words and the zero and equality tests, so the elements are "carried"
// (limbs below 2^58 + 2^14, the top one below 2^57): a value below 2^522
// that stands for its residue. The curve formulas may also feed a product
// a sum or difference left uncarried (AddLoose, SubLoose, ScaleLoose), and
// subtract from a product before its one carry pass (MulMinus, SqrMinus).
//
// Every routine is a fixed sequence of limb operations, branch-free; the
// full reduction takes its last subtraction of p by a mask. The interface is
// the one the curve formulas use (mont_field.h, mersenne521_field.h).
#pragma once

#include <cstdint>

#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/ec/pcurve/curve_params.h"
#include "cryptolib/ec/pcurve/divstep_inverse.h"
#include "cryptolib/ec/pcurve/field_sum_forms.h"
#include "cryptolib/ec/pcurve/limbs.h"
#include "cryptolib/ec/pcurve/mersenne521_field.h"
#include "cryptolib/ec/pcurve/p521_inverse_chain.h"

namespace cryptolib::pcurve {

class Unsaturated521Field : public TSumForms<Unsaturated521Field> {
 public:
  static constexpr int L = 9;
  static constexpr int kLimbBits = 58;
  static constexpr int kTopBits = 521 - kLimbBits * (L - 1);  // 57
  static constexpr Limb kLimbMask = (Limb(1) << kLimbBits) - 1;
  static constexpr Limb kTopMask = (Limb(1) << kTopBits) - 1;

  struct Element {
    Limb v[L];
  };

  static Element Zero() { return Element{}; }
  static Element One() {
    Element r{};
    r.v[0] = 1;
    return r;
  }

  // r = a + b mod p.
  [[gnu::always_inline]] static inline void Add(const Element& a, const Element& b, Element& r) {
    Limb s[L];
    VY_LIMB_LOOP
    for (int i = 0; i < L; ++i) s[i] = a.v[i] + b.v[i];
    Carry(s, r.v);
  }

  // r = a - b mod p: a + 2p - b limb by limb (2p's limbs, 2^59 - 2 and at
  // the top 2^58 - 2, are above every carried limb), then carried.
  [[gnu::always_inline]] static inline void Sub(const Element& a, const Element& b, Element& r) {
    Limb d[L];
    VY_LIMB_LOOP
    for (int i = 0; i < L - 1; ++i) d[i] = a.v[i] + (2 * kLimbMask) - b.v[i];
    d[L - 1] = a.v[L - 1] + (2 * kTopMask) - b.v[L - 1];
    Carry(d, r.v);
  }

  // r = a*b and r = a^2 mod p. Calls of their own, as the other fields'
  // products: a doubling with its eight products inlined is 15 KB of
  // straight-line code, and how fast the processor's front end fetched it
  // swung by a factor of two with where the linker put it.
  [[gnu::noinline]] static void Mul(const Element& a, const Element& b, Element& r) {
    WideLimb c[L];
    MulColumns(a.v, b.v, c);
    CarryColumns(c, r.v);
  }
  [[gnu::noinline]] static void Sqr(const Element& a, Element& r) {
    WideLimb c[L];
    SqrColumns(a.v, c);
    CarryColumns(c, r.v);
  }

  // Operands left uncarried, for the curve formulas: a sum that only feeds
  // a product needs no carry pass of its own, since the products take limbs
  // up to 2^61 (kLooseBound) and carry once. The results of these three
  // are such operands, never inputs of Add, Sub or the tests.
  static constexpr Limb kLooseBound = Limb(1) << 61;
  // r = a + b, limbs below 2^59 + 2^15 for carried a and b.
  [[gnu::always_inline]] static inline void AddLoose(const Element& a, const Element& b, Element& r) {
    VY_LIMB_LOOP
    for (int i = 0; i < L; ++i) r.v[i] = a.v[i] + b.v[i];
  }
  // r = a + 2p - b for a carried b: limbs below a's plus 2^59 (2^58 at the
  // top), below 2^59 + 2^58 + 2^14 for a carried a.
  [[gnu::always_inline]] static inline void SubLoose(const Element& a, const Element& b, Element& r) {
    VY_LIMB_LOOP
    for (int i = 0; i < L - 1; ++i) r.v[i] = a.v[i] + (2 * kLimbMask) - b.v[i];
    r.v[L - 1] = a.v[L - 1] + (2 * kTopMask) - b.v[L - 1];
  }
  // r = k*a, limb by limb.
  [[gnu::always_inline]] static inline void ScaleLoose(const Element& a, Limb k, Element& r) {
    VY_LIMB_LOOP
    for (int i = 0; i < L; ++i) r.v[i] = k * a.v[i];
  }

  // r = a*b - s and r = a^2 - s mod p, carried once: a and b with limbs
  // below kLooseBound; s at most 16p limb by limb (2^62 - 16, at the top
  // 2^61 - 16: 8 times a carried element, or the sum of two), subtracted
  // from the columns with 16p added. Calls, as Mul's.
  [[gnu::noinline]] static void MulMinus(const Element& a, const Element& b, const Element& s, Element& r) {
    WideLimb c[L];
    MulColumns(a.v, b.v, c);
    SubtractFromColumns(s.v, c);
    CarryColumns(c, r.v);
  }
  [[gnu::noinline]] static void SqrMinus(const Element& a, const Element& s, Element& r) {
    WideLimb c[L];
    SqrColumns(a.v, c);
    SubtractFromColumns(s.v, c);
    CarryColumns(c, r.v);
  }

  // r = a^-1 (0 for a = 0) by division steps (divstep_inverse.h) on the
  // residue in 64-bit limbs: a secret k*P 3% faster than with the power
  // a^(p-2) and its 521 squares.
  static void Inverse(const Element& a, Element& r) {
    Limb x[L];
    ToResidueLimbs(a, x);
    TDivstepInverse<L>::Invert(x, kDivstepModulus, x);
    FromNumberLimbs(x, r);
    SecureWipe(x, sizeof x);
  }
  // As Inverse by the variable-time steps, for public values only.
  static void InversePublic(const Element& a, Element& r) {
    Limb x[L];
    ToResidueLimbs(a, x);
    TDivstepInverse<L>::InvertPublic(x, kDivstepModulus, x);
    FromNumberLimbs(x, r);
  }
  // r = a^(p-2) = a^-1 (0 for a = 0) by P-521's addition chain.
  static void InverseByPower(const Element& a, Element& r) {
    TP521InverseChain<Unsaturated521Field>::Inverse(a, r);
  }

  // All ones when a stands for 0 (a fully reduced to zero).
  [[gnu::always_inline]] static inline Limb ZeroMask(const Element& a) {
    Limb full[L];
    Reduce(a.v, full);
    return ZeroLimbsMask<L>(full);
  }
  [[gnu::always_inline]] static inline bool IsZero(const Element& a) { return ZeroMask(a) != 0; }
  static bool Equal(const Element& a, const Element& b) {
    Element d;
    Sub(a, b, d);
    return IsZero(d);
  }
  // r = mask ? a : r.
  [[gnu::always_inline]] static inline void Select(Limb mask, const Element& a, Element& r) {
    SelectLimbs<L>(mask, a.v, r.v, r.v);
  }

  // The element of 18 little-endian words (a number below 2^576; residues
  // below p come back as they are), and the residue back as words.
  static void FromWords(const uint32_t* w, Element& r) {
    Limb x[L];
    LimbsFromWords<L>(w, x);
    FromNumberLimbs(x, r);
  }
  static void ToWords(const Element& a, uint32_t* w) {
    Limb x[L];
    ToResidueLimbs(a, x);
    LimbsToWords<L>(x, w);
  }
  static bool Below(const uint32_t* w) { return Mersenne521Field::Below(w); }

 private:
  // p and -p^-1 mod 2^64 for the division steps: p = -1 mod 2^64, so
  // -p^-1 = 1.
  static constexpr typename TDivstepInverse<L>::Modulus kDivstepModulus =
      TDivstepInverse<L>::MakeModulus(P521Params::kP, 1);

  // r = the element of the 576-bit x (nine 64-bit limbs): its 58-bit
  // chunks, the tenth (bits 522 and up) back doubled onto the first.
  static void FromNumberLimbs(const Limb* x, Element& r) {
    Limb chunks[L];
    VY_LIMB_LOOP
    for (int i = 0; i < L; ++i) chunks[i] = Bits(x, kLimbBits * i);
    chunks[0] += 2 * Bits(x, kLimbBits * L);
    Carry(chunks, r.v);
  }
  // x = the residue of a in nine 64-bit limbs: limb j gathers the 58-bit
  // limbs it overlaps.
  static void ToResidueLimbs(const Element& a, Limb* x) {
    Limb full[L];
    Reduce(a.v, full);
    VY_LIMB_LOOP
    for (int j = 0; j < L; ++j) {
      const int first = 64 * j / kLimbBits, shift = 64 * j - kLimbBits * first;
      Limb v = full[first] >> shift;
      if (first + 1 < L) v |= full[first + 1] << (kLimbBits - shift);
      if (first + 2 < L && 2 * kLimbBits - shift < 64) v |= full[first + 2] << (2 * kLimbBits - shift);
      x[j] = v;
    }
  }

  // The 58 bits of the 576-bit x (nine 64-bit limbs) from `pos` (public).
  static Limb Bits(const Limb* x, int pos) {
    const int limb = pos / 64, shift = pos % 64;
    if (limb >= L) return 0;
    Limb v = x[limb] >> shift;
    if (shift > 64 - kLimbBits && limb + 1 < L) v |= x[limb + 1] << (64 - shift);
    return v & kLimbMask;
  }

  // out = the eight low limbs of in plus `carry` at the first, each cut to
  // 58 bits and its excess carried into the next; returns the carry out of
  // the eighth. out may be in.
  [[gnu::always_inline]] static inline Limb CarryLow(const Limb* in, Limb carry, Limb* out) {
    VY_LIMB_LOOP
    for (int i = 0; i < L - 1; ++i) {
      const Limb v = in[i] + carry;
      carry = v >> kLimbBits;
      out[i] = v & kLimbMask;
    }
    return carry;
  }

  // r = s carried, for limbs below 2^62: each limb's bits from 58 (57 at the
  // top) into the next, the top's back onto the first (2^521 = 1 mod p).
  [[gnu::always_inline]] static inline void Carry(const Limb* s, Limb* r) {
    Limb t[L];
    const Limb top = s[L - 1] + CarryLow(s, 0, t);
    r[L - 1] = top & kTopMask;
    const Limb first = t[0] + (top >> kTopBits);
    r[0] = first & kLimbMask;
    r[1] = t[1] + (first >> kLimbBits);
    VY_LIMB_LOOP
    for (int i = 2; i < L - 1; ++i) r[i] = t[i];
  }

  // The columns of a*b: column k sums a_i b_j for i + j = k and 2 a_i b_j
  // for i + j = k + 9 (2^522 = 2 mod p), 17 - k products in all counting
  // the doubled ones twice. Limbs below kLooseBound keep every column
  // below 17 * 2^122 < 2^126.1.
  [[gnu::always_inline]] static inline void MulColumns(const Limb* a, const Limb* b, WideLimb* c) {
    Limb twice[L];
    VY_LIMB_LOOP
    for (int i = 0; i < L; ++i) twice[i] = 2 * b[i];
    VY_LIMB_LOOP
    for (int k = 0; k < L; ++k) {
      WideLimb sum = 0;
      VY_LIMB_LOOP
      for (int i = 0; i <= k; ++i) sum += WideLimb(a[i]) * b[k - i];
      VY_LIMB_LOOP
      for (int i = k + 1; i < L; ++i) sum += WideLimb(a[i]) * twice[k + L - i];
      c[k] = sum;
    }
  }

  // The columns of a^2 as MulColumns makes them: each cross product once,
  // doubled (and doubled again where it comes back past the top), and the
  // squares. 4a stays below 2^63 for limbs below kLooseBound.
  [[gnu::always_inline]] static inline void SqrColumns(const Limb* a, WideLimb* c) {
    Limb twice[L], fourTimes[L];
    VY_LIMB_LOOP
    for (int i = 0; i < L; ++i) {
      twice[i] = 2 * a[i];
      fourTimes[i] = 4 * a[i];
    }
    VY_LIMB_LOOP
    for (int k = 0; k < L; ++k) {
      WideLimb sum = 0;
      VY_LIMB_LOOP
      for (int i = 0; 2 * i < k; ++i) sum += WideLimb(twice[i]) * a[k - i];
      if (k % 2 == 0) sum += WideLimb(a[k / 2]) * a[k / 2];
      // Past the top: i + j = k + 9 with i < j, and the square at (k + 9) / 2.
      VY_LIMB_LOOP
      for (int i = k + 1; 2 * i < k + L; ++i) sum += WideLimb(fourTimes[i]) * a[k + L - i];
      if ((k + L) % 2 == 0) sum += WideLimb(twice[(k + L) / 2]) * a[(k + L) / 2];
      c[k] = sum;
    }
  }

  // c = c + 16p - s column by column, for s at most 16p limb by limb: no
  // column goes below zero, and each grows by less than 2^62.
  [[gnu::always_inline]] static inline void SubtractFromColumns(const Limb* s, WideLimb* c) {
    VY_LIMB_LOOP
    for (int i = 0; i < L - 1; ++i) c[i] += (16 * kLimbMask) - s[i];
    c[L - 1] += (16 * kTopMask) - s[L - 1];
  }

  // r = the columns c (each below 2^127) carried as Carry does: each
  // column's bits from 58 into the next (below 2^70, so no column
  // overflows), the top's from 57 back onto the first and its carry into
  // the second, which ends below 2^58 + 2^14.
  [[gnu::always_inline]] static inline void CarryColumns(WideLimb* c, Limb* r) {
    VY_LIMB_LOOP
    for (int i = 0; i < L - 1; ++i) {
      c[i + 1] += c[i] >> kLimbBits;
      r[i] = Limb(c[i]) & kLimbMask;
    }
    r[L - 1] = Limb(c[L - 1]) & kTopMask;
    const WideLimb first = WideLimb(r[0]) + (c[L - 1] >> kTopBits);
    r[0] = Limb(first) & kLimbMask;
    r[1] += Limb(first >> kLimbBits);
  }

  // r = the residue of the carried a, below p, limbs exact (58 bits, 57 at
  // the top). The carries run through every limb once (a is below 2^522,
  // so at most 2 comes out of the top and s = low 521 bits + that is at
  // most p + 2); s >= p exactly when s + 1 reaches 2^521, and then
  // s - p = s + 1 - 2^521.
  [[gnu::always_inline]] static inline void Reduce(const Limb* a, Limb* r) {
    Limb s[L], t[L];
    const Limb top = a[L - 1] + CarryLow(a, 0, s);
    s[L - 1] = top & kTopMask;
    // s below 2^521 + 2: at most one bit above the top limb's 57.
    s[L - 1] += CarryLow(s, top >> kTopBits, s);
    t[L - 1] = s[L - 1] + CarryLow(s, 1, t);
    const Limb atLeastP = Limb(0) - (t[L - 1] >> kTopBits);
    t[L - 1] &= kTopMask;
    SelectLimbs<L>(atLeastP, t, s, r);
  }
};

}  // namespace cryptolib::pcurve
