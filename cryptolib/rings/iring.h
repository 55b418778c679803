// The folder rings: residue rings and prime fields over the fixed-size numbers:
// the interfaces (IRing, this header; IField), integer and Montgomery rings,
// prime fields including those of 2^255 - 19 and 2^448 - 2^224 - 1, inversion;
// exp/ holds exponentiation and square roots. Relies on bignum and common.
//
// The ring interface: arithmetic modulo a modulus of at most N bits.
#pragma once

#include <cstdint>

#include "cryptolib/bignum/big_num.h"
#include "cryptolib/common/irng.h"

namespace cryptolib {

// N is the bit size, T the number type of the elements (W = N/32 + 1 words,
// the top word spare and zero in a reduced element) and E the exponent
// register. Elements are expected in [0, m) and results come out in [0, m);
// a result may be the same object as any operand. The slot order is fixed:
// callers elsewhere in the library rely on it.
//
// Other names callers use for the same slots: Double = ShiftLeft1,
// MulPow2 = ShiftLeft, in-place Add(x, y) = AddInPlace, AddWord(w, x) =
// AddWordInPlace, SubTo = Sub, SubWordTo = SubWord, SubWord(w, x) =
// SubWordInPlace, in-place Sub(x, y) = SubInPlace, Multiply = Mul,
// Square = Sqr, Invert = Inverse, Exp = Pow, ExpWord = PowWord,
// ExpFixed = PowFixed.
template <int N, class T, class E = TBigReg<N>>
class IRing {
 public:
  virtual ~IRing() = default;

  virtual const T* GetModulus() const = 0;
  virtual int32_t GetBitLength() const = 0;
  // r = x mod m for a double-length x.
  virtual void Reduce(const T& x, T& r) const = 0;
  virtual void MulWord(const T& a, uint32_t w, T& r) const = 0;
  virtual void Mul(const T& a, const T& b, T& r) const = 0;
  virtual void Sqr(const T& a, T& r) const = 0;
  // r = 2a mod m.
  virtual void ShiftLeft1(const T& a, T& r) const = 0;
  // r = (a << s, bits beyond the W words lost) mod m.
  virtual void ShiftLeft(const T& a, uint32_t s, T& r) const = 0;
  // Plain shifts: no reduction.
  virtual void ShiftRight1(const T& a, T& r) const = 0;
  virtual void ShiftRight(const T& a, uint32_t s, T& r) const = 0;
  virtual void AddWord(const T& a, uint32_t w, T& r) const = 0;
  virtual void Add(const T& a, const T& b, T& r) const = 0;
  // a = a + w mod m.
  virtual void AddWordInPlace(uint32_t w, T& a) const = 0;
  // a = a + b mod m: the second argument is the one updated.
  virtual void AddInPlace(const T& b, T& a) const = 0;
  virtual void SubWord(const T& a, uint32_t w, T& r) const = 0;
  // r = a - b mod m, in [0, m); a may also be m itself.
  virtual void Sub(const T& a, const T& b, T& r) const = 0;
  virtual void SubWordInPlace(uint32_t w, T& a) const = 0;
  // a = a - b mod m: the second argument is the one updated.
  virtual void SubInPlace(const T& b, T& a) const = 0;
  // r = a^-1 mod m; r is left as it was when a has no inverse.
  virtual void Inverse(const T& a, T& r) const = 0;
  // A random element from the per-thread C-style generator: non-secret uses only.
  virtual void RandomRand(T& r) const = 0;
  // A random element from rng. Returns the generator's status; on failure r is zero.
  virtual int32_t Random(IRNG& rng, T& r) const = 0;
  virtual void Negate(const T& a, T& r) const = 0;
  virtual void NegateInPlace(T& a) const = 0;
  // r = a^w mod m; w = 0 gives 1 (0 when m = 1).
  virtual void PowWord(const T& a, uint32_t w, T& r) const = 0;
  // r = a^e mod m for the exponent fixed at construction; 0 without one.
  virtual void PowFixed(const T& a, T& r) const = 0;
  virtual void Pow(const T& a, const E& e, T& r) const = 0;
};

}  // namespace cryptolib
