// The prime search of RSA key generation and its probable-prime test.
//
// K is the prime size, TK the large-number back-end of that size and RK the
// Barrett reducer of the Miller-Rabin ring; the search itself is the same in
// every instance. Every random byte comes from the borrowed generator, and a
// failing generator fails the test and the search (the status is handed
// back); the search loops are bounded.
#pragma once

#include <cstdint>

#include "cryptolib/common/irng.h"
#include "cryptolib/common/mem_aligner.h"
#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/common/status.h"
#include "cryptolib/rings/int_mont_ring.h"
#include "cryptolib/rsa/rsa_numbers.h"
#include "cryptolib/rsa/small_primes.h"

namespace cryptolib {

template <int K, class TK, class RK>
class TPrimeGenerator : public TMemAligner<16> {
 public:
  static constexpr int kWords = K / 32 + 1;
  static constexpr uint32_t kDrawBytes = K / 8;
  // Fresh draws per search (a draw below the lower bound is replaced) and
  // odd candidates walked from each draw. The mean gap between primes of
  // K bits is about 0.7 K, so 16 K odd steps are never used up in practice.
  static constexpr int kMaxDraws = 256;
  static constexpr int kMaxSteps = 16 * K;
  using Ring = TIntMontRing<K, TBigReg<K>, TK, RK>;

  explicit TPrimeGenerator(IRNG* rng) : rng_(rng) {}

  // True for a probable prime: odd, no factor among the first 256 primes
  // (which rejects those primes too), and `rounds` Miller-Rabin rounds with
  // random bases passed. False otherwise, and when the generator fails or the
  // test ring cannot be built; *status then tells which (0 for a composite).
  bool IsProbablePrime(const TBigReg<K>& n, uint32_t rounds, int32_t* status = nullptr);
  // The Miller-Rabin rounds alone, for an odd n without small factors.
  bool PassesMillerRabin(const TBigReg<K>& n, uint32_t rounds, int32_t* status = nullptr);

  // out = an odd probable prime in [lower, upper] with gcd(out - 1, e) = 1,
  // walked up from a random start and wrapping inside the interval. The walk
  // keeps the candidate's residues modulo the small primes and steps them
  // with it (a sieve), so only candidates without a small factor reach the
  // gcd and the Miller-Rabin rounds. False
  // with the status when the generator fails, the ring cannot be built, or
  // the bounds on draws and steps are used up.
  bool GeneratePrime(const TBigReg<K>& lower, const TBigReg<K>& upper, const TBigReg<K>& e, TBigReg<K>& out,
                     uint32_t rounds, int32_t* status = nullptr);

 private:
  using Words = TWordKernels<kWords>;

  static void SetStatus(int32_t* status, int32_t value) {
    if (status != nullptr) *status = value;
  }
  // c = c - upper + lower - 1 when c > upper: the interval is a cycle.
  // True when it wrapped.
  static bool Wrap(TBigReg<K>& c, const TBigReg<K>& lower, const TBigReg<K>& upper) {
    if (Words::Compare(c, upper) <= 0) return false;
    Words::SubAssign(c, upper);
    Words::AddAssign(c, lower);
    Words::SubWordAssign(c, 1);
    return true;
  }
  static void Residues(const TBigReg<K>& c, uint32_t* residues) {
    for (int i = 0; i < kSmallPrimeCount; ++i) residues[i] = WordsModSmall(c.w, kWords, kSmallPrimes[i]);
  }
  // True when c has none of the small primes as a factor; the residues
  // then step by 2 with c.
  static bool Sieved(const uint32_t* residues) {
    for (int i = 0; i < kSmallPrimeCount; ++i) {
      if (residues[i] == 0) return false;
    }
    return true;
  }
  static void StepResidues(uint32_t* residues) {
    for (int i = 0; i < kSmallPrimeCount; ++i) {
      const uint32_t next = residues[i] + 2;
      residues[i] = next >= kSmallPrimes[i] ? next - kSmallPrimes[i] : next;
    }
  }

  IRNG* rng_;
};

template <int K, class TK, class RK>
bool TPrimeGenerator<K, TK, RK>::IsProbablePrime(const TBigReg<K>& n, uint32_t rounds, int32_t* status) {
  SetStatus(status, kOk);
  if ((n.w[0] & 1u) == 0 || n.w[kWords - 1] != 0) return false;
  for (int i = 0; i < kSmallPrimeCount; ++i) {
    if (WordsModSmall(n.w, kWords, kSmallPrimes[i]) == 0) return false;
  }
  return PassesMillerRabin(n, rounds, status);
}

template <int K, class TK, class RK>
bool TPrimeGenerator<K, TK, RK>::PassesMillerRabin(const TBigReg<K>& n, uint32_t rounds, int32_t* status) {
  SetStatus(status, kOk);
  // n - 1 = 2^s d with d odd.
  TBigReg<K> nMinus1;
  ClearReg(nMinus1);
  Words::Copy(nMinus1, n);
  Words::SubWordAssign(nMinus1, 1);
  const int32_t s = Words::LowBit(nMinus1);
  if (s <= 0) return false;  // n = 1
  TBigReg<K> d;
  ClearReg(d);
  Words::ShiftRight(d, static_cast<uint32_t>(s), nMinus1);

  Ring* ring = new Ring(WordsAs<TK>(n), d);
  SecureWipe(&d, sizeof d);
  if (ring == nullptr) {
    SetStatus(status, kNotCreated);
    return false;
  }
  const int32_t top = Words::TopBit(n);
  bool prime = ring->IsUsable();
  alignas(16) TK base;
  alignas(16) TK x;
  for (uint32_t round = 0; prime && round < rounds; ++round) {
    ClearReg(base);
    const int32_t drawn = rng_ == nullptr ? kNullPointer : rng_->GenerateRandom(base.w, kDrawBytes);
    if (drawn != kOk) {
      SetStatus(status, drawn);
      prime = false;
      break;
    }
    TBigNum<K>::ClearBitsAbove(base, static_cast<uint32_t>(top));
    ring->Reduce(base, base);
    ClearReg(x);
    ring->PowFixed(base, x);
    bool passed = Words::Compare(x, nMinus1) == 0 || (x.w[0] == 1 && Words::TopBit(x) == 0);
    for (int32_t j = 1; !passed && j < s; ++j) {
      ring->Sqr(x, x);
      if (Words::Compare(x, nMinus1) == 0) passed = true;
      else if (x.w[0] == 1 && Words::TopBit(x) == 0) break;
    }
    prime = passed;
  }
  delete ring;
  SecureWipe(&base, sizeof base);
  SecureWipe(&x, sizeof x);
  SecureWipe(&nMinus1, sizeof nMinus1);
  return prime;
}

template <int K, class TK, class RK>
bool TPrimeGenerator<K, TK, RK>::GeneratePrime(const TBigReg<K>& lower, const TBigReg<K>& upper, const TBigReg<K>& e,
                                               TBigReg<K>& out, uint32_t rounds, int32_t* status) {
  SetStatus(status, kOk);
  if (rng_ == nullptr) {
    SetStatus(status, kNullPointer);
    return false;
  }
  const int32_t top = Words::TopBit(upper);
  TBigReg<K> c;
  TBigReg<K> cMinus1;
  TBigReg<K> g;
  uint32_t residues[kSmallPrimeCount];
  bool found = false;
  int32_t result = kNoRandomElement;
  for (int draw = 0; draw < kMaxDraws && !found; ++draw) {
    ClearReg(c);
    const int32_t drawn = rng_->GenerateRandom(c.w, kDrawBytes);
    if (drawn != kOk) {
      result = drawn;
      break;
    }
    TBigNum<K>::ClearBitsAbove(c, static_cast<uint32_t>(top));
    if (Words::Compare(c, lower) < 0) continue;
    Wrap(c, lower, upper);
    while ((c.w[0] & 1u) == 0) {
      Words::AddWordAssign(c, 1);
      Wrap(c, lower, upper);
    }
    Residues(c, residues);
    for (int step = 0; step < kMaxSteps; ++step) {
      if (!Sieved(residues)) {
        Words::AddWordAssign(c, 2);
        if (Wrap(c, lower, upper)) {
          Residues(c, residues);
        } else {
          StepResidues(residues);
        }
        continue;
      }
      ClearReg(cMinus1);
      Words::Copy(cMinus1, c);
      cMinus1.w[0] &= ~1u;
      ClearReg(g);
      TBigNum<K>::Gcd(g, cMinus1, e);
      if (g.w[0] == 1 && Words::TopBit(g) == 0) {
        int32_t tested = kOk;
        if (PassesMillerRabin(c, rounds, &tested)) {
          found = true;
          break;
        }
        if (tested != kOk) {
          result = tested;
          draw = kMaxDraws;
          break;
        }
      }
      Words::AddWordAssign(c, 2);
      if (Wrap(c, lower, upper)) {
        Residues(c, residues);
      } else {
        StepResidues(residues);
      }
    }
  }
  if (found) {
    ClearReg(out);
    Words::Copy(out, c);
    result = kOk;
  }
  SecureWipe(&c, sizeof c);
  SecureWipe(&cMinus1, sizeof cMinus1);
  SecureWipe(residues, sizeof residues);
  SetStatus(status, result);
  return found;
}

}  // namespace cryptolib
