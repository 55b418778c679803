// The RSA private key: loads, exports and generates keys, computes
// m = c^d mod n in constant time, and hands out public keys. A key with its
// CRT values and e computes by the Chinese remainder theorem and releases
// only results that pass the fault check (m^e = c); a key of (n, d) alone
// raises c to the full d.
//
// Key formats (little-endian numbers):
//   0: n | d, two halves of equal length (an odd last byte ignored);
//      n odd, above 1 and of at most N bits, d odd and below n;
//   1: n (L bytes) | e (4 bytes) | d (L) | p | q | dP | dQ | qInv, each of the
//      last five read from the first L/2 bytes of an L-byte field, with
//      L = (length - 4) / 7; exported with L = N/8.
// A key is checked and staged in full before it replaces the current one,
// so a refused key changes nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "cryptolib/common/constant_time.h"
#include "cryptolib/common/declassify.h"
#include "cryptolib/common/irng.h"
#include "cryptolib/common/status.h"
#include "cryptolib/common/wiped_scratch.h"
#include "cryptolib/front/asym_keys.h"
#include "cryptolib/rings/int_mont_ring.h"
#include "cryptolib/rsa/if_system_params.h"
#include "cryptolib/rsa/rsa_crt.h"
#include "cryptolib/rsa/rsa_encryptor.h"
#include "cryptolib/rsa/rsa_key_generator.h"
#include "cryptolib/rsa/rsa_key_math.h"
#include "cryptolib/rsa/rsa_numbers.h"

namespace cryptolib {

// The exponents SetParam offers for key generation; 0 asks for a random one.
inline bool IsOfferedRSAExponent(uint32_t e) {
  switch (e) {
    case 3:
    case 5:
    case 17:
    case 31:
    case 47:
    case 257:
    case 65537:
      return true;
    default:
      return false;
  }
}

template <int N, template <int> class T>
class TRSADecryptor final : public IEPrivateKey, public TMemAligner<16> {
 public:
  static constexpr int H = N / 2;
  static constexpr uint32_t kBytes = N / 8;
  static constexpr uint32_t kHalfBytes = N / 16;
  static constexpr uint32_t kPairLength = 2 * kBytes;
  static constexpr uint32_t kFullLength = 7 * kBytes + 4;
  using TN = T<N>;
  using RN = typename TRSABackEnd<T>::template Reducer<N>;
  // The private exponent is fixed in the ring and raised in constant time;
  // the ring keeps no recoding of it.
  using Exponentiator = TIntMontRing<N, TBigReg<N>, TN, RN>;
  using Params = TIFSystemParams<N>;
  using Generator = RSAKeyGenerator<N, T>;

  TRSADecryptor(uint32_t code, IRNG* rng, std::shared_ptr<Params> params)
      : algorithmCode_(code), rng_(rng), systemParams_(std::move(params)) {
    ClearReg(publicKey_.modulus);
    ClearReg(publicKey_.exponent);
    publicExponent_ = systemParams_ ? systemParams_->GetDefaultExponent() : 3;
    publicKey_.exponent.w[0] = publicExponent_;
  }

  int32_t Release() override {
    delete this;
    return kOk;
  }

  int32_t SetPrivateKey(const uint8_t* data, uint32_t length, uint32_t check, uint32_t format) override;
  int32_t GetPrivateKey(uint8_t* out, uint32_t* outLength, uint32_t format) override;
  uint32_t GetFlags() override { return algorithmCode_; }
  int32_t GenerateKeyPair() override;

  int32_t CreatePublicKey(IEPublicKey** out) override {
    if (out == nullptr) return kNullPointer;
    *out = nullptr;
    auto* key = new TRSAEncryptor<N, T>(algorithmCode_, systemParams_);
    if (key == nullptr) return kNotCreated;
    *out = key;
    return kOk;
  }

  int32_t GetPublicKey(IEPublicKey** out) override {
    if (out == nullptr) return kNullPointer;
    if (!keySet_) return kMissingKey;
    if (publicExponent_ == 0) return kResultNotAvailable;
    const int32_t created = CreatePublicKey(out);
    if (created != kOk) return created;
    uint8_t blob[kPairLength];
    StoreBytes(publicKey_.modulus, blob, kBytes);
    StoreBytes(publicKey_.exponent, blob + kBytes, kBytes);
    return (*out)->SetPublicKey(blob, kPairLength, 0, 0);
  }

  int32_t GetKeyBits() override { return N; }
  int32_t Decrypt(const uint8_t* input, uint32_t inputLength, uint8_t* output, uint32_t* outputLength) override;

  int32_t GetParam(uint32_t index, void* out, uint32_t* outLength, uint32_t) override {
    if (index != 0) return kParamOutOfRange;
    if (out == nullptr || outLength == nullptr) return kNullPointer;
    if (*outLength < sizeof(uint32_t)) return kBadLength;
    std::memcpy(out, &publicExponent_, sizeof(uint32_t));
    *outLength = sizeof(uint32_t);
    return kOk;
  }

  uint32_t GetParamCount() override { return 1; }
  // The exponent is chosen, never drawn on its own.
  int32_t GenerateParam(uint32_t index) override { return index == 0 ? kNotSupported : kParamOutOfRange; }

  // Parameter 0: the public exponent of the next key generation (0 for a
  // random one). On a keyed object it also becomes the e that is exported.
  int32_t SetParam(uint32_t index, const void* value, uint32_t, uint32_t) override {
    if (index != 0) return kParamOutOfRange;
    if (value == nullptr) return kNullPointer;
    uint32_t v = 0;
    std::memcpy(&v, value, sizeof v);
    if (v != 0 && !IsOfferedRSAExponent(v)) return kBadValue;
    publicExponent_ = v;
    ClearReg(publicKey_.exponent);
    publicKey_.exponent.w[0] = v;
    return kOk;
  }

  int32_t Clone(IEPrivateKey** out) override;

  // What the signers over this key body read: whether a key is held, its
  // modulus, and x^d mod n in constant time for an x below n. False, with
  // the result zero, when the CRT result fails the fault check.
  bool HasKey() const { return keySet_; }
  const TBigReg<N>& Modulus() const { return firstRep_.n; }
  bool PowPrivate(const TN& x, TN& result) const {
    if (!crt_.IsSet()) {
      exponentiator_->PowFixed(x, result);
      return true;
    }
    ClearReg(result);
    return crt_.Power(x.w, result.w);
  }

 private:
  // A key as loaded, checked before it is taken; wiped with its scratch.
  static constexpr int kCrtFields = TRSAPrivateKeySecondRep<H>::kFields;
  struct Staged {
    TBigReg<N> n;
    TBigReg<N> d;
    TBigReg<H> crt[kCrtFields];  // p, q, dP, dQ, qInv
    uint32_t exponent;
  };

  ~TRSADecryptor() override {
    delete exponentiator_;
  }

  // The CRT form of the key held, when its values make one of n.
  void LoadCrt(uint32_t e) {
    crt_.Load(firstRep_.n, e, secondRep_.p, secondRep_.q, secondRep_.dP, secondRep_.dQ, secondRep_.qInv);
  }

  int32_t LoadPair(const uint8_t* data, uint32_t length, TBigReg<N>& n, TBigReg<N>& d) const;
  // n odd, above 1, of at most N bits; d odd and below n.
  static int32_t CheckPair(const TBigReg<N>& n, const TBigReg<N>& d);
  int32_t LoadFull(const uint8_t* data, uint32_t length, bool check, Staged& key) const;
  static bool PassesConsistencyTest(const Staged& key);
  // Builds the exponentiator for (n, d) and takes the key, with its CRT
  // values when crt is not null (cleared otherwise); nothing changes on failure.
  int32_t Install(const TBigReg<N>& n, const TBigReg<N>& d, uint32_t e, const TBigReg<H>* crt);
  // The new key's ring and e; the previous ring is released.
  void TakeExponentiator(Exponentiator* ring, uint32_t e) {
    publicExponent_ = e;
    delete exponentiator_;
    exponentiator_ = ring;
    keySet_ = true;
  }
  void DropKey();

  uint32_t algorithmCode_;
  IRNG* rng_;
  TRSAPrivateKeyFirstRep<N> firstRep_;
  TRSAPrivateKeySecondRep<H> secondRep_;
  TRSAPublicRegs<N> publicKey_;
  bool keySet_ = false;
  std::shared_ptr<Params> systemParams_;
  uint32_t publicExponent_;
  Exponentiator* exponentiator_ = nullptr;
  TRSACrtKey<N> crt_;
};

template <int N, template <int> class T>
int32_t TRSADecryptor<N, T>::LoadPair(const uint8_t* data, uint32_t length, TBigReg<N>& n, TBigReg<N>& d) const {
  const uint32_t half = length / 2;
  if (half > 2 * kBytes) return kBadLength;
  LoadBytes(n, data, half);
  LoadBytes(d, data + half, half);
  return CheckPair(n, d);
}

template <int N, template <int> class T>
int32_t TRSADecryptor<N, T>::CheckPair(const TBigReg<N>& n, const TBigReg<N>& d) {
  if (!IsOddModulus(n, N)) return kBadLength;
  // d below n keeps every exponentiation on the constant-time path. d is
  // judged by the borrow of d - n over the whole register and by its low
  // bit, without a branch on its words; only the verdicts are public.
  constexpr int kRegWords = static_cast<int>(sizeof d.w / sizeof d.w[0]);
  TBigReg<N> difference;
  const uint32_t below = SubtractWords(d.w, n.w, difference.w, kRegWords);
  SecureWipe(&difference, sizeof difference);
  if (!Declassified(below == 1)) return kBadLength;
  if (!Declassified((d.w[0] & 1u) == 1)) return kPrivateKeyOutOfRange;
  return kOk;
}

template <int N, template <int> class T>
int32_t TRSADecryptor<N, T>::LoadFull(const uint8_t* data, uint32_t length, bool check, Staged& key) const {
  if (length > kFullLength || length < 4) return kBadLength;
  const uint32_t field = (length - 4) / 7;
  const uint32_t half = field / 2;
  LoadBytes(key.n, data, field);
  key.exponent = static_cast<uint32_t>(data[field]) | static_cast<uint32_t>(data[field + 1]) << 8 |
      static_cast<uint32_t>(data[field + 2]) << 16 | static_cast<uint32_t>(data[field + 3]) << 24;
  LoadBytes(key.d, data + field + 4, field);
  for (int i = 0; i < kCrtFields; ++i) LoadBytes(key.crt[i], data + (2 + i) * field + 4, half);
  const int32_t pair = CheckPair(key.n, key.d);
  if (pair != kOk) return pair;
  if (check && !PassesConsistencyTest(key)) return kPrivateKeyOutOfRange;
  return kOk;
}

// d e ≡ 1 mod lcm(p - 1, q - 1), dP e ≡ 1 mod p - 1, dQ e ≡ 1 mod q - 1.
template <int N, template <int> class T>
bool TRSADecryptor<N, T>::PassesConsistencyTest(const Staged& key) {
  const TBigReg<H>& p = key.crt[0];
  const TBigReg<H>& q = key.crt[1];
  if (!IsOddModulus(p, H) || !IsOddModulus(q, H)) return false;
  TBigReg<H> pMinus1;
  TBigReg<H> qMinus1;
  TBigReg<N> lambda;
  MinusOne<H>(p, pMinus1);
  MinusOne<H>(q, qMinus1);
  ComputeLambda<H>(pMinus1, qMinus1, lambda);
  const uint32_t e = key.exponent;
  const bool ok = MulWordModIsOne<N>(key.d, e, lambda) && MulWordModIsOne<H>(key.crt[2], e, pMinus1) &&
                  MulWordModIsOne<H>(key.crt[3], e, qMinus1);
  SecureWipe(&pMinus1, sizeof pMinus1);
  SecureWipe(&qMinus1, sizeof qMinus1);
  SecureWipe(&lambda, sizeof lambda);
  return ok;
}

template <int N, template <int> class T>
int32_t TRSADecryptor<N, T>::SetPrivateKey(const uint8_t* data, uint32_t length, uint32_t check, uint32_t format) {
  if (data == nullptr) return kNullPointer;
  if (format > 1) return kUnsupportedForm;
  TWipedScratch<Staged> staged;
  if (!staged) return kNotCreated;
  std::memset(&*staged, 0, sizeof(Staged));
  // A pair carries neither e nor a CRT form: none stays from an earlier key.
  const int32_t loaded = format == 0 ? LoadPair(data, length, staged->n, staged->d)
                                     : LoadFull(data, length, (check & 0xFFu) == 1, *staged);
  if (loaded != kOk) return loaded;
  return Install(staged->n, staged->d, staged->exponent, format == 0 ? nullptr : staged->crt);
}

template <int N, template <int> class T>
int32_t TRSADecryptor<N, T>::Install(const TBigReg<N>& n, const TBigReg<N>& d, uint32_t e,
                                     const TBigReg<H>* crt) {
  Exponentiator* ring = new Exponentiator(WordsAs<TN>(n), d);
  if (ring == nullptr) return kNotCreated;
  if (!ring->IsUsable()) {
    delete ring;
    return kBadLength;
  }
  firstRep_.n = n;
  firstRep_.d = d;
  secondRep_.Clear();
  for (int i = 0; crt != nullptr && i < kCrtFields; ++i) secondRep_.Field(i) = crt[i];
  publicKey_.modulus = n;
  ClearReg(publicKey_.exponent);
  publicKey_.exponent.w[0] = e;
  TakeExponentiator(ring, e);
  crt_.Clear();
  if (crt != nullptr) LoadCrt(e);
  return kOk;
}

template <int N, template <int> class T>
void TRSADecryptor<N, T>::DropKey() {
  delete exponentiator_;
  exponentiator_ = nullptr;
  firstRep_.Clear();
  secondRep_.Clear();
  crt_.Clear();
  keySet_ = false;
}

template <int N, template <int> class T>
int32_t TRSADecryptor<N, T>::GetPrivateKey(uint8_t* out, uint32_t* outLength, uint32_t format) {
  if (format > 1) return kUnsupportedForm;
  if (outLength == nullptr) return kNullPointer;
  const uint32_t needed = format == 0 ? kPairLength : kFullLength;
  if (out == nullptr) {
    *outLength = needed;
    return kNullPointer;
  }
  if (!keySet_) return kMissingKey;
  if (*outLength < needed) {
    *outLength = needed;
    return kBadLength;
  }
  std::memset(out, 0, needed);
  *outLength = 0;
  if (format == 0) {
    StoreBytes(firstRep_.n, out, kBytes);
    StoreBytes(firstRep_.d, out + kBytes, kBytes);
    *outLength = needed;
    return kOk;
  }
  StoreBytes(firstRep_.n, out, kBytes);
  for (int i = 0; i < 4; ++i) out[kBytes + i] = static_cast<uint8_t>(publicExponent_ >> (8 * i));
  StoreBytes(firstRep_.d, out + kBytes + 4, kBytes);
  *outLength = 2 * kBytes + 4;
  // A key loaded as (n, d) has no CRT form to export.
  for (int i = 0; i < kCrtFields; ++i) {
    const TBigReg<H>& value = secondRep_.Field(i);
    if (TBigNum<H>::Words::IsZero(value)) return kBadEncoding;
    StoreBytes(value, out + (2 + i) * kBytes + 4, kHalfBytes);
    *outLength += kBytes;
  }
  return kOk;
}

template <int N, template <int> class T>
int32_t TRSADecryptor<N, T>::GenerateKeyPair() {
  // A failed generation leaves no key, whatever it failed on.
  Generator* generator = new Generator();
  if (generator == nullptr) {
    DropKey();
    return kNotCreated;
  }
  Exponentiator* ring = nullptr;
  uint32_t e = publicExponent_;
  const int32_t status = generator->GenerateForMode(systemParams_->GetMode(), rng_, &e, firstRep_, secondRep_,
                                                    publicKey_, &ring);
  delete generator;
  if (status != kOk) {
    DropKey();
    return status;
  }
  TakeExponentiator(ring, e);
  LoadCrt(e);
  return kOk;
}

template <int N, template <int> class T>
int32_t TRSADecryptor<N, T>::Decrypt(const uint8_t* input, uint32_t inputLength, uint8_t* output,
                                     uint32_t* outputLength) {
  alignas(16) TN c;
  const int32_t loaded = LoadRepresentative<N>(input, inputLength, output, outputLength, keySet_, firstRep_.n, c);
  if (loaded != kOk) {
    SecureWipe(&c, sizeof c);
    return loaded;
  }
  alignas(16) TN m;
  ClearReg(m);
  // A result that fails the fault check is not released.
  const int32_t status = PowPrivate(c, m) ? StoreResult<N>(m, output, outputLength) : kResultNotAvailable;
  SecureWipe(&m, sizeof m);
  SecureWipe(&c, sizeof c);
  return status;
}

template <int N, template <int> class T>
int32_t TRSADecryptor<N, T>::Clone(IEPrivateKey** out) {
  if (out == nullptr) return kNullPointer;
  *out = nullptr;
  auto* copy = new TRSADecryptor(algorithmCode_, rng_, systemParams_);
  if (copy == nullptr) return kNotCreated;
  if (keySet_) {
    const int32_t status = copy->Install(firstRep_.n, firstRep_.d, publicExponent_, nullptr);
    if (status != kOk) {
      copy->Release();
      return status;
    }
    copy->secondRep_ = secondRep_;
    copy->crt_ = crt_;
  }
  copy->publicExponent_ = publicExponent_;
  copy->publicKey_.exponent = publicKey_.exponent;
  *out = copy;
  return kOk;
}

}  // namespace cryptolib
