// The field interface: GF(p) and GF(2^m) with elements of at most N bits.
#pragma once

#include <cstdint>

#include "cryptolib/bignum/big_num.h"
#include "cryptolib/common/irng.h"

namespace cryptolib {

// N is the bit size and E the element type (prime fields: the fixed-size
// number of N bits; binary fields: the polynomial of degree below N). The
// first twenty slots match the ring interface in name, arguments and meaning;
// "m" is the prime or the field polynomial. Exponents of Pow are element-sized
// numbers. The slot order is fixed: callers elsewhere in the library rely on it.
template <int N, class E = TBigNum<N>>
class IField {
 public:
  virtual ~IField() = default;

  virtual const E* GetModulus() const = 0;
  virtual int32_t GetBitLength() const = 0;
  // r = x mod m for a double-length x.
  virtual void Reduce(const E& x, E& r) const = 0;
  virtual void MulWord(const E& a, uint32_t w, E& r) const = 0;
  virtual void Mul(const E& a, const E& b, E& r) const = 0;
  virtual void Sqr(const E& a, E& r) const = 0;
  virtual void ShiftLeft1(const E& a, E& r) const = 0;
  virtual void ShiftLeft(const E& a, uint32_t s, E& r) const = 0;
  virtual void ShiftRight1(const E& a, E& r) const = 0;
  virtual void ShiftRight(const E& a, uint32_t s, E& r) const = 0;
  virtual void AddWord(const E& a, uint32_t w, E& r) const = 0;
  virtual void Add(const E& a, const E& b, E& r) const = 0;
  // a = a + w.
  virtual void AddWordInPlace(uint32_t w, E& a) const = 0;
  // a = a + b: the second argument is the one updated.
  virtual void AddInPlace(const E& b, E& a) const = 0;
  virtual void SubWord(const E& a, uint32_t w, E& r) const = 0;
  virtual void Sub(const E& a, const E& b, E& r) const = 0;
  virtual void SubWordInPlace(uint32_t w, E& a) const = 0;
  // a = a - b: the second argument is the one updated.
  virtual void SubInPlace(const E& b, E& a) const = 0;
  // r = a^-1; zero (and any multiple of the modulus) gives 0. Its steps
  // depend on a: secret values go through InverseConstantTime (prime fields:
  // rings/constant_time_inverse.h; binary fields: f2m/constant_time_inverse.h).
  virtual void Inverse(const E& a, E& r) const = 0;
  // True with r a square root of a; false when a is not a square.
  virtual bool Sqrt(const E& a, E& r) const = 0;
  // A random element from the per-thread C-style generator: non-secret uses only.
  virtual void RandomRand(E& r) const = 0;
  // A uniform random element of [0, m) from rng. Returns the generator's
  // status; on failure r is zero.
  virtual int32_t Random(IRNG& rng, E& r) const = 0;
  virtual void Negate(const E& a, E& r) const = 0;
  virtual void NegateInPlace(E& a) const = 0;
  // r = a^w; w = 0 gives 1.
  virtual void PowWord(const E& a, uint32_t w, E& r) const = 0;
  // r = a^e; r must not share storage with e.
  virtual void Pow(const E& a, const E& e, E& r) const = 0;
  // Binary fields: the trace (0 or 1); prime fields: 0.
  virtual int32_t Trace(const E& a) const = 0;
  // Binary fields: the half-trace; prime fields leave r untouched.
  virtual void HalfTrace(const E& a, E& r) const = 0;
  // Prime fields: the Jacobi symbol (a | p), or 2 where it is undefined;
  // binary fields: 2.
  virtual int32_t Jacobi(const E& a) const = 0;
};

}  // namespace cryptolib
