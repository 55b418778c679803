// RSA key-pair generation: one short-lived object per key pair. Mode 0 runs
// in the calling thread; modes 1 to 4 search p and q at the same time in two
// sections, then compute dP with qInv beside dQ with the exponentiation ring
// in two more. The prime-size arithmetic runs on the back-end's own Barrett
// reducer (single, two-section, team).
//
// Every mode leaves: e (a random odd e >= 65537 when the word at
// publicExponent is 0, written back), odd probable primes p != q of N/2 bits
// with gcd(p - 1, e) = gcd(q - 1, e) = 1 and n = pq of exactly N bits,
// d = e^-1 mod lcm(p - 1, q - 1), dP, dQ, qInv, and a new exponentiation ring
// over n for d. The two inverses run in steps that do not depend on the
// primes. A failing generator or allocation ends the generation with its
// status and no ring; the loops are bounded.
#pragma once

#include <cstdint>

#include "cryptolib/common/irng.h"
#include "cryptolib/common/mem_aligner.h"
#include "cryptolib/common/omp_nesting.h"
#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/common/status.h"
#include "cryptolib/rings/int_mont_ring.h"
#include "cryptolib/rsa/if_system_params.h"
#include "cryptolib/rsa/prime_generator.h"
#include "cryptolib/rsa/rsa_key_inverses.h"
#include "cryptolib/rsa/rsa_key_math.h"
#include "cryptolib/rsa/rsa_numbers.h"

namespace cryptolib {

template <int N, template <int> class T>
class RSAKeyGenerator : public TMemAligner<16> {
 public:
  static constexpr int H = N / 2;
  // Miller-Rabin rounds for the primes: FIPS 186-5, Table B.1 (M-R tests
  // only) for primes of 1024 bits and more, 7 rounds for 512-bit primes
  // and 50 below (no table row), whose work is small anyway.
  static constexpr uint32_t kRounds = H >= 1536 ? 4 : (H >= 1024 ? 5 : (H >= 512 ? 7 : 50));
  // Passes of the loop that replaces q while n is one bit short, and fresh
  // pairs after a failed check of d (which gcd(p - 1, e) = 1 rules out).
  static constexpr int kMaxLengthPasses = 256;
  static constexpr int kMaxAttempts = 16;
  // A random e: 32 drawn bits with bits 0 and 16 set, odd and >= 65537.
  static constexpr uint32_t kRandomExponentBits = 0x00010001u;
  using TN = T<N>;
  using TH = T<H>;
  using RN = typename TRSABackEnd<T>::template Reducer<N>;
  using RH = typename TRSABackEnd<T>::template Reducer<H>;
  using Exponentiator = TIntMontRing<N, TBigReg<N>, TN, RN>;
  using FirstRep = TRSAPrivateKeyFirstRep<N>;
  using SecondRep = TRSAPrivateKeySecondRep<H>;
  using PublicRegs = TRSAPublicRegs<N>;

  RSAKeyGenerator();
  virtual ~RSAKeyGenerator();

  // The method of a key-generation mode: 0 in the calling thread, 1 to 4 in
  // two sections. The factories pair each mode with its back-end (0 and 1
  // the single one, 2 the two-section one, 3 and 4 the team one), so the
  // back-end's own reducer is the mode's reducer.
  int32_t GenerateForMode(uint32_t mode, IRNG* rng, uint32_t* publicExponent, FirstRep& firstRep,
                          SecondRep& secondRep, PublicRegs& publicKey, Exponentiator** exponentiatorOut);

 private:
  template <class RP>
  using Primes = TPrimeGenerator<H, TH, RP>;

  template <class RP>
  int32_t Generate(bool sections, IRNG* rng, uint32_t* publicExponent, FirstRep& firstRep, SecondRep& secondRep,
                   PublicRegs& publicKey, Exponentiator** exponentiatorOut);
  // p and q searched one after the other, or at the same time in two sections.
  template <class RP>
  int32_t SearchPair(bool sections, Primes<RP>& forP, Primes<RP>& forQ, SecondRep& secondRep);
  // Replaces q until p != q and n = pq has N bits, p kept the larger one.
  template <class RP>
  int32_t FitLength(Primes<RP>& forQ, SecondRep& secondRep);
  // d = e^-1 mod λ into firstRep.d; false when e and λ share a factor.
  bool InvertExponent(uint32_t e, FirstRep& firstRep);
  // dP and qInv; dQ and the ring: two sections, or in turn.
  template <class RP>
  int32_t CompleteKey(bool sections, FirstRep& firstRep, SecondRep& secondRep, Exponentiator** exponentiatorOut);
  int32_t ComputeQInv(SecondRep& secondRep);
  int32_t BuildExponentiator(const FirstRep& firstRep, Exponentiator** exponentiatorOut);

  TBigReg<N> lambdaReg;
  TBigReg<H> exponentReg;
  TBigReg<H> lowerP;
  TBigReg<H> upperP;
  TBigReg<H> lowerQ;
  TBigReg<H> upperQ;
  TBigReg<H> workReg;
  TBigReg<H> pMinus1;
  TBigReg<H> qMinus1;
};

template <int N, template <int> class T>
RSAKeyGenerator<N, T>::RSAKeyGenerator() {
  ClearReg(lambdaReg);
  ClearReg(exponentReg);
  ClearReg(workReg);
  ClearReg(pMinus1);
  ClearReg(qMinus1);
  for (TBigReg<H>* lower : {&lowerP, &lowerQ}) {
    ClearReg(*lower);
    lower->w[H / 32 - 1] = 0x80000000u;
  }
  for (TBigReg<H>* upper : {&upperP, &upperQ}) {
    ClearReg(*upper);
    upper->w[H / 32] = 1;
    TBigNum<H>::SubWordAssign(*upper, 1);
  }
}

// Every register has held key material: λ, n, p - 1, q - 1.
template <int N, template <int> class T>
RSAKeyGenerator<N, T>::~RSAKeyGenerator() {
  SecureWipe(&lambdaReg, sizeof lambdaReg);
  SecureWipe(&workReg, sizeof workReg);
  SecureWipe(&pMinus1, sizeof pMinus1);
  SecureWipe(&qMinus1, sizeof qMinus1);
}

template <int N, template <int> class T>
int32_t RSAKeyGenerator<N, T>::GenerateForMode(uint32_t mode, IRNG* rng, uint32_t* publicExponent,
                                               FirstRep& firstRep, SecondRep& secondRep, PublicRegs& publicKey,
                                               Exponentiator** exponentiatorOut) {
  if (mode > kRSALargestMode) return kFamilyNotOffered;
  return Generate<RH>(mode != 0, rng, publicExponent, firstRep, secondRep, publicKey, exponentiatorOut);
}

template <int N, template <int> class T>
template <class RP>
int32_t RSAKeyGenerator<N, T>::Generate(bool sections, IRNG* rng, uint32_t* publicExponent, FirstRep& firstRep,
                                        SecondRep& secondRep, PublicRegs& publicKey,
                                        Exponentiator** exponentiatorOut) {
  if (exponentiatorOut == nullptr || publicExponent == nullptr || rng == nullptr) return kNullPointer;
  *exponentiatorOut = nullptr;
  uint32_t e = *publicExponent;
  if (e == 0) {
    const int32_t drawn = rng->GenerateRandom(&e, sizeof e);
    if (drawn != kOk) return drawn;
    e |= kRandomExponentBits;
  }
  // An even e or e = 1 would leave no acceptable prime, or no proper key.
  if ((e & 1u) == 0 || e < 3) return kBadValue;
  *publicExponent = e;
  ClearReg(exponentReg);
  exponentReg.w[0] = e;

  Primes<RP>* forP = new Primes<RP>(rng);
  Primes<RP>* forQ = sections ? new Primes<RP>(rng) : forP;
  int32_t status = forP == nullptr || forQ == nullptr ? kNotCreated : kNoRandomElement;
  for (int attempt = 0; attempt < kMaxAttempts && status == kNoRandomElement; ++attempt) {
    status = SearchPair<RP>(sections, *forP, *forQ, secondRep);
    if (status == kOk) status = FitLength<RP>(*forQ, secondRep);
    if (status != kOk) break;
    MinusOne<H>(secondRep.p, pMinus1);
    MinusOne<H>(secondRep.q, qMinus1);
    ClearReg(publicKey.exponent);
    publicKey.exponent.w[0] = e;
    ClearReg(firstRep.n);
    std::memcpy(firstRep.n.w, workReg.w, sizeof(uint32_t) * (N / 32));
    publicKey.modulus = firstRep.n;
    ComputeLambda<H>(pMinus1, qMinus1, lambdaReg);
    status = InvertExponent(e, firstRep) ? kOk : kNoRandomElement;
  }
  if (status == kOk) status = CompleteKey<RP>(sections, firstRep, secondRep, exponentiatorOut);
  if (forQ != forP) delete forQ;
  delete forP;
  return status;
}

template <int N, template <int> class T>
template <class RP>
int32_t RSAKeyGenerator<N, T>::SearchPair(bool sections, Primes<RP>& forP, Primes<RP>& forQ, SecondRep& secondRep) {
  int32_t statusP = kOk;
  int32_t statusQ = kOk;
  if (!sections) {
    forP.GeneratePrime(lowerP, upperP, exponentReg, secondRep.p, kRounds, &statusP);
    if (statusP == kOk) forQ.GeneratePrime(lowerQ, upperQ, exponentReg, secondRep.q, kRounds, &statusQ);
    return statusP != kOk ? statusP : statusQ;
  }
  const TNestedRegionScope nesting(true);
#pragma omp parallel sections num_threads(2) default(shared)
  {
#pragma omp section
    { forP.GeneratePrime(lowerP, upperP, exponentReg, secondRep.p, kRounds, &statusP); }
#pragma omp section
    { forQ.GeneratePrime(lowerQ, upperQ, exponentReg, secondRep.q, kRounds, &statusQ); }
  }
  return statusP != kOk ? statusP : statusQ;
}

template <int N, template <int> class T>
template <class RP>
int32_t RSAKeyGenerator<N, T>::FitLength(Primes<RP>& forQ, SecondRep& secondRep) {
  using HalfWords = TWordKernels<H / 32 + 1>;
  for (int pass = 0; pass < kMaxLengthPasses; ++pass) {
    const int32_t order = HalfWords::Compare(secondRep.p, secondRep.q);
    if (order != 0) {
      ClearReg(workReg);
      TH::Mul(workReg, secondRep.p, secondRep.q);
      if (TBigNum<N>::TopBit(workReg) == N - 1) return kOk;
      if (order < 0) secondRep.p = secondRep.q;
    }
    int32_t status = kOk;
    forQ.GeneratePrime(lowerQ, upperQ, exponentReg, secondRep.q, kRounds, &status);
    if (status != kOk) return status;
  }
  return kNoRandomElement;
}

template <int N, template <int> class T>
bool RSAKeyGenerator<N, T>::InvertExponent(uint32_t e, FirstRep& firstRep) {
  return InvertPublicExponent<N>(e, lambdaReg, firstRep.d);
}

template <int N, template <int> class T>
template <class RP>
int32_t RSAKeyGenerator<N, T>::CompleteKey(bool sections, FirstRep& firstRep, SecondRep& secondRep,
                                           Exponentiator** exponentiatorOut) {
  ClearReg(workReg);
  std::memcpy(workReg.w, firstRep.d.w, sizeof(uint32_t) * (N / 32));
  int32_t statusP = kOk;
  int32_t statusQ = kOk;
  if (sections) {
    const TNestedRegionScope nesting(true);
#pragma omp parallel sections num_threads(2) default(shared)
    {
#pragma omp section
      {
        TBigNum<H>::ModDouble(workReg, pMinus1, secondRep.dP);
        statusP = ComputeQInv(secondRep);
      }
#pragma omp section
      {
        TBigNum<H>::ModDouble(workReg, qMinus1, secondRep.dQ);
        statusQ = BuildExponentiator(firstRep, exponentiatorOut);
      }
    }
  } else {
    TBigNum<H>::ModDouble(workReg, pMinus1, secondRep.dP);
    TBigNum<H>::ModDouble(workReg, qMinus1, secondRep.dQ);
    statusP = ComputeQInv(secondRep);
    if (statusP == kOk) statusQ = BuildExponentiator(firstRep, exponentiatorOut);
  }
  if (statusP != kOk && *exponentiatorOut != nullptr) {
    delete *exponentiatorOut;
    *exponentiatorOut = nullptr;
  }
  return statusP != kOk ? statusP : statusQ;
}

template <int N, template <int> class T>
int32_t RSAKeyGenerator<N, T>::ComputeQInv(SecondRep& secondRep) {
  return InvertModPrime<H>(secondRep.p, secondRep.q, secondRep.qInv) ? kOk : kNoRandomElement;
}

template <int N, template <int> class T>
int32_t RSAKeyGenerator<N, T>::BuildExponentiator(const FirstRep& firstRep, Exponentiator** exponentiatorOut) {
  Exponentiator* ring = new Exponentiator(WordsAs<TN>(firstRep.n), firstRep.d);
  if (ring == nullptr) return kNotCreated;
  if (!ring->IsUsable()) {
    delete ring;
    return kNoRandomElement;
  }
  *exponentiatorOut = ring;
  return kOk;
}

}  // namespace cryptolib
