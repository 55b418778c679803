// The part every reducer shares: the modulus, its bit length and top bit.
#pragma once

#include <cstdint>
#include <cstring>

#include "cryptolib/bignum/reducers/ireducer.h"
#include "cryptolib/common/mem_aligner.h"
#include "cryptolib/common/secure_wipe.h"

namespace cryptolib {

// N is the bit size and T the number type: kWords words per element (the top
// one spare), kDoubleWords per double-length value. Rings and fields read m,
// bitLength and topBit here, whichever reducer they sit on.
template <int N, class T>
class TReducerBase : public IReducer<N, T>, public TMemAligner<16> {
 public:
  static constexpr int kValueWords = (N + 31) / 32;
  static constexpr int kWords = kValueWords + 1;
  static constexpr int kDoubleWords = 2 * kValueWords + 1;

  T m;               // words 0 ... kWords - 1; all higher words zero
  int32_t bitLength;  // topBit + 1
  int32_t topBit;     // index of m's highest set bit, -1 for zero

  // False when the modulus was refused at construction: zero, wider than N
  // bits, or not acceptable to the class built on it. A refused object
  // computes nothing; its operations leave zero results.
  bool IsUsable() const { return usable_; }

  // Zero into the kWords words of a result when the modulus was refused;
  // true then, so that Reduce can stop.
  bool ClearIfRefused(uint32_t* r) const {
    if (usable_) return false;
    std::memset(r, 0, sizeof(uint32_t) * kWords);
    return true;
  }

 protected:
  explicit TReducerBase(const T& modulus) {
    std::memset(&m, 0, sizeof m);
    std::memcpy(&m, &modulus, sizeof(uint32_t) * kWords);
    const uint32_t* w = WordsOf(m);
    topBit = -1;
    for (int i = kWords - 1; i >= 0; --i) {
      if (w[i] != 0) {
        topBit = 32 * i + 31 - __builtin_clz(w[i]);
        break;
      }
    }
    bitLength = topBit + 1;
    usable_ = topBit >= 0 && w[kWords - 1] == 0;
  }

  // Moduli may be secret (the primes of an RSA key).
  ~TReducerBase() override { SecureWipe(&m, sizeof m); }

  void Refuse() { usable_ = false; }

  static uint32_t* WordsOf(T& x) { return x; }
  static const uint32_t* WordsOf(const T& x) { return x; }

 private:
  bool usable_;
};

}  // namespace cryptolib
