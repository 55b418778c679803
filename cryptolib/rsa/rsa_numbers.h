// Registers, byte strings and back-end pairs of the RSA templates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cryptolib/bignum/big_num.h"
#include "cryptolib/bignum/reducers/barrett_reducer.h"
#include "cryptolib/common/mem_aligner.h"
#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/common/status.h"

namespace cryptolib {

// The Barrett reducer that belongs to each large-number back-end.
template <template <int> class T>
struct TRSABackEnd;
template <>
struct TRSABackEnd<TLargeNum> {
  template <int M>
  using Reducer = TBarrettReducer<M, TLargeNum<M>>;
};
template <>
struct TRSABackEnd<TLargeNum2x> {
  template <int M>
  using Reducer = TBarrettReducer2x<M, TLargeNum2x<M>>;
};
template <>
struct TRSABackEnd<TLargeNumMx> {
  template <int M>
  using Reducer = TBarrettReducerMx<M, TLargeNumMx<M>>;
};

// The registers, the back-ends' numbers and TBigNum share one layout; the
// rings take their own number type, the key state keeps registers.
template <class To, class From>
To& WordsAs(From& x) {
  static_assert(sizeof(To) == sizeof(From), "same words");
  return *reinterpret_cast<To*>(&x);
}
template <class To, class From>
const To& WordsAs(const From& x) {
  static_assert(sizeof(To) == sizeof(From), "same words");
  return *reinterpret_cast<const To*>(&x);
}

template <class Reg>
void ClearReg(Reg& r) {
  std::memset(&r, 0, sizeof r);
}

// Loads `length` little-endian bytes into the low bytes of a register and
// clears the rest; the register must hold them.
template <class Reg>
void LoadBytes(Reg& r, const uint8_t* bytes, size_t length) {
  ClearReg(r);
  for (size_t i = 0; i < length; ++i) r.w[i / 4] |= static_cast<uint32_t>(bytes[i]) << (8 * (i % 4));
}

// Writes the low `length` bytes of a register, least significant first.
template <class Reg>
void StoreBytes(const Reg& r, uint8_t* out, size_t length) {
  for (size_t i = 0; i < length; ++i) out[i] = static_cast<uint8_t>(r.w[i / 4] >> (8 * (i % 4)));
}

// Index of the highest set bit over all words of the register, -1 for zero.
template <class Reg>
int32_t TopBitOfReg(const Reg& r) {
  constexpr int kAll = static_cast<int>(sizeof r.w / sizeof r.w[0]);
  for (int i = kAll - 1; i >= 0; --i) {
    if (r.w[i] != 0) return 32 * i + 31 - __builtin_clz(r.w[i]);
  }
  return -1;
}

// True for an odd value above 1 of at most `bits` bits: a modulus that a
// Montgomery ring of that size can serve.
template <class Reg>
bool IsOddModulus(const Reg& m, int32_t bits) {
  const int32_t top = TopBitOfReg(m);
  return (m.w[0] & 1u) != 0 && top >= 1 && top < bits;
}

// The checks of raw RSA in both directions before it computes: the pointers
// (-14, with the output size), a key (-11), at most N/8 input bytes and a
// value below n (-6). On success x holds the input value.
template <int N, class Num>
int32_t LoadRepresentative(const uint8_t* input, uint32_t inputLength, const uint8_t* output,
                           uint32_t* outputLength, bool keySet, const TBigReg<N>& n, Num& x) {
  if (outputLength == nullptr) return kNullPointer;
  if (input == nullptr || output == nullptr) {
    *outputLength = N / 8;
    return kNullPointer;
  }
  if (!keySet) return kMissingKey;
  if (inputLength > N / 8) return kBadLength;
  LoadBytes(x, input, inputLength);
  if (TBigNum<N>::Compare(x, n) >= 0) return kBadLength;
  return kOk;
}

// Writes the N/8 low bytes of a result if the output holds them (-6
// otherwise); the length becomes N/8 either way.
template <int N, class Num>
int32_t StoreResult(const Num& x, uint8_t* output, uint32_t* outputLength) {
  const bool fits = *outputLength >= N / 8;
  if (fits) StoreBytes(x, output, N / 8);
  *outputLength = N / 8;
  return fits ? kOk : kBadLength;
}

// The private key as (n, d); both registers are wiped when it ends.
template <int N>
struct TRSAPrivateKeyFirstRep : TMemAligner<16> {
  TBigReg<N> n;
  TBigReg<N> d;

  TRSAPrivateKeyFirstRep() { Clear(); }
  TRSAPrivateKeyFirstRep(const TRSAPrivateKeyFirstRep&) = default;
  TRSAPrivateKeyFirstRep& operator=(const TRSAPrivateKeyFirstRep&) = default;
  virtual ~TRSAPrivateKeyFirstRep() { Clear(); }
  void Clear() {
    SecureWipe(&n, sizeof n);
    SecureWipe(&d, sizeof d);
  }
};

// The private key as (p, q, dP, dQ, qInv) of H bits each; wiped when it ends.
template <int H>
struct TRSAPrivateKeySecondRep : TMemAligner<16> {
  TBigReg<H> p;
  TBigReg<H> q;
  TBigReg<H> dP;
  TBigReg<H> dQ;
  TBigReg<H> qInv;

  TRSAPrivateKeySecondRep() { Clear(); }
  TRSAPrivateKeySecondRep(const TRSAPrivateKeySecondRep&) = default;
  TRSAPrivateKeySecondRep& operator=(const TRSAPrivateKeySecondRep&) = default;
  virtual ~TRSAPrivateKeySecondRep() { Clear(); }
  void Clear() {
    SecureWipe(&p, sizeof p);
    SecureWipe(&q, sizeof q);
    SecureWipe(&dP, sizeof dP);
    SecureWipe(&dQ, sizeof dQ);
    SecureWipe(&qInv, sizeof qInv);
  }
  // The fields in key-format order: p, q, dP, dQ, qInv.
  static constexpr int kFields = 5;
  TBigReg<H>& Field(int i) {
    TBigReg<H>* fields[kFields] = {&p, &q, &dP, &dQ, &qInv};
    return *fields[i];
  }
  const TBigReg<H>& Field(int i) const { return const_cast<TRSAPrivateKeySecondRep*>(this)->Field(i); }
};

// The public key beside a private one: n, then e in word 0 of its register.
template <int N>
struct TRSAPublicRegs {
  TBigReg<N> modulus;
  TBigReg<N> exponent;
};

}  // namespace cryptolib
