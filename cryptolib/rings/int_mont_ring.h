// Integer rings that also hold the Montgomery constants of an odd modulus
// (TIntMontRing) and, besides, a fixed exponent recoded into sliding-window
// digits with room for the table of powers (TIntMontRingPre). Their element
// operations are those of TIntRing, on plain residues.
#pragma once

#include <cstdint>
#include <cstring>

#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/rings/exp/mont_exp.h"
#include "cryptolib/rings/exp/mont_secret_exp.h"
#include "cryptolib/rings/exp/mont_window_exp.h"
#include "cryptolib/rings/int_ring.h"

namespace cryptolib {

template <int N, class E, class T, class R>
class TIntMontRing : public TIntRing<N, E, T, R> {
  using Base = TIntRing<N, E, T, R>;

 public:
  using Base::kDoubleWords;
  using Base::kWords;

  T rModM;                 // R mod m, R = 2^(32 montK): the Montgomery one
  int32_t montK;           // word length of m
  int32_t montKPlus1;      // montK + 1
  int32_t montBytes;       // 4 montK
  int32_t montBytesPlus1;  // 4 (montK + 1)
  T rInv;                  // R^-1 mod m
  T mPrime;                // (R R^-1 - 1) / m: m mPrime = -1 (mod R)
  T limbR2;                // L^2 mod m, L = 2^(32 n) for the n value words:
                           // the limb products' radix, squared

  // The modulus must be odd and above 1; any other is refused (IsUsable()
  // false, constants zero).
  explicit TIntMontRing(const T& modulus) : Base(modulus) { InitMontgomeryConstants(); }
  TIntMontRing(const T& modulus, const E& e) : Base(modulus, e) { InitMontgomeryConstants(); }

  ~TIntMontRing() override {
    SecureWipe(&rModM, sizeof rModM);
    SecureWipe(&rInv, sizeof rInv);
    SecureWipe(&mPrime, sizeof mPrime);
    SecureWipe(&limbR2, sizeof limbR2);
  }

  // In Montgomery form inside; plain residues in and out. The fixed exponent
  // may be a private one: it runs in constant time.
  void PowWord(const T& a, uint32_t w, T& r) const override { MontPowWord(*this, a, w, r); }
  void PowFixed(const T& a, T& r) const override { MontSecretPowFixed(*this, a, r); }
  void Pow(const T& a, const E& e, T& r) const override { MontPow(*this, a, e, r); }

 protected:
  void InitMontgomeryConstants();
};

template <int N, class E, class T, class R>
void TIntMontRing<N, E, T, R>::InitMontgomeryConstants() {
  std::memset(&rModM, 0, sizeof rModM);
  std::memset(&rInv, 0, sizeof rInv);
  std::memset(&mPrime, 0, sizeof mPrime);
  std::memset(&limbR2, 0, sizeof limbR2);
  montK = (this->bitLength + 31) / 32;
  montKPlus1 = montK + 1;
  montBytes = 4 * montK;
  montBytesPlus1 = 4 * montKPlus1;
  const bool oddAboveOne = (this->m.w[0] & 1u) != 0 && this->bitLength > 1;
  if (!this->IsUsable() || !oddAboveOne) {
    this->Refuse();
    return;
  }
  rModM.w[montK] = 1;
  R::Reduce(rModM, rModM);
  if (!this->InvertOdd(rModM, rInv)) {
    this->Refuse();
    return;
  }
  // t = rInv * R - 1, exactly divisible by m.
  T t;
  std::memset(&t, 0, sizeof t);
  std::memcpy(&t.w[montK], rInv.w, sizeof(uint32_t) * kWords);
  TWordKernels<kDoubleWords>::SubWordAssign(t, 1);
  TBigNum<N>::DivDouble(t, this->m, mPrime);
  SecureWipe(&t, sizeof t);
  // 1 entered twice through the reducer: L mod m, then L^2 mod m.
  using M = TMontgomery<TIntMontRing>;
  M::PlainOne(limbR2.w);
  M::Enter(*this, limbR2.w, limbR2.w);
  M::Enter(*this, limbR2.w, limbR2.w);
}

template <int N, class E, class T, class R>
class TIntMontRingPre : public TIntMontRing<N, E, T, R> {
  using Base = TIntMontRing<N, E, T, R>;

 public:
  // The widest window digits, by size (odd digits below 2^(kWindow-1)); each
  // exponent gets the width its bit length calls for, up to this.
  static constexpr int32_t kWindow = N <= 512 ? 6 : (N <= 2048 ? 7 : 8);

  int8_t expDigits[N + 4];    // the fixed exponent's window digits, low digit first
  int32_t expDigitCount;

  TIntMontRingPre(const T& modulus, const E& e) : Base(modulus, e) {
    std::memset(expDigits, 0, sizeof expDigits);
    expDigitCount = 0;
    // The recoding writes one digit per bit of e.
    if (Base::Arith::K::TopBit(e) >= N) {
      this->Refuse();
      return;
    }
    const int32_t top = Base::Arith::K::TopBit(e);
    expDigitCount = RecodeWindowDigits(this->exponent.w, top, WindowWidth(top + 1, kWindow), expDigits);
  }

  // The fixed exponent in constant time, a given one by sliding-window
  // digits; the power tables are per call, so one ring serves several
  // threads at once.
  void PowFixed(const T& a, T& r) const override { MontSecretPowFixed(*this, a, r); }
  void Pow(const T& a, const E& e, T& r) const override { MontWindowPow(*this, a, e, r); }

  ~TIntMontRingPre() override {
    SecureWipe(expDigits, sizeof expDigits);
  }
};

}  // namespace cryptolib
