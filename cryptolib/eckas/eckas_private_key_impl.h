// Definitions of the key-agreement private side outside the agreements:
// construction, keys, options, copies; included by the instance files only.
#pragma once

#include <cstring>
#include <new>

#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/ec/public_point_validation.h"
#include "cryptolib/ec/secret_scalar.h"
#include "cryptolib/eckas/eckas_private_key.h"
#include "cryptolib/rings/constant_time_inverse.h"

namespace cryptolib {

// Holds one private scalar in two forms, d_ as it was given or drawn and reduced_ as the same
// value modulo n: export reads the first, the public-key computation the second. SetPrivateKey and
// GeneratePrivateKey write d_ and then call KeepReduced, and keySet_ gates the calls that hand out
// or use the scalar. SetParam and GetParam treat an option either as a switch byte of this object
// or as the base point of the shared parameters. Clone and NewInstance both build on NewEmpty,
// which passes on the code, the generator and the parameters.
template <int N, class E, class P, class C>
TECKASPrivateKey<N, E, P, C>::TECKASPrivateKey(eckas::Scheme scheme, uint32_t code, IRNG* rng,
                                               std::shared_ptr<P> params)
    : scheme_(scheme), code_(code), params_(std::move(params)), rng_(rng) {
  std::memset(d_.w, 0, sizeof d_.w);
  std::memset(reduced_.w, 0, sizeof reduced_.w);
  // The other switches start at 0 through their member initializers; this one depends on the
  // scheme and the code's family, so it is set here.
  dstuKeys_ = eckas::DstuKeysByDefault(scheme, code) ? 1 : 0;
}

template <int N, class E, class P, class C>
TECKASPrivateKey<N, E, P, C>::~TECKASPrivateKey() {
  SecureWipe(d_.w, sizeof d_.w);
  SecureWipe(reduced_.w, sizeof reduced_.w);
  // The result points are the agreed secrets themselves, so they are wiped like the key.
  for (Affine& p : shared_) {
    SecureWipe(p.x.w, sizeof p.x.w);
    SecureWipe(p.y.w, sizeof p.y.w);
  }
}

template <int N, class E, class P, class C>
int32_t TECKASPrivateKey<N, E, P, C>::SetPrivateKey(const uint8_t* key, uint32_t length, uint8_t check) {
  if (key == nullptr) return kNullPointer;
  if (length > Scalar::kMaxLoadBytes) return kBadLength;
  Scalar t;
  Scalar::FromBytes(t.w, key, length);
  // Only the value words are the key; longer input beyond them is dropped.
  std::memset(t.w + Scalar::kWords, 0, sizeof t.w - sizeof(uint32_t) * Scalar::kWords);
  int32_t status = kOk;
  // Without a requested check a zero key or one not below n is stored as it is; reduced_ then
  // carries the value the arithmetic uses.
  if (eckas::CheckRequested(scheme_, check)) {
    const Scalar& n = *params_->GetOrder();
    // TopBit is a bit index, so adding 1 gives a length, and bits > 0 refuses a zero key. With n =
    // 13 (4 bits) the bit-length rule accepts 1 to 7, the comparison 1 to 12.
    const int bits = Scalar::TopBit(t.w) + 1;
    const bool inRange = eckas::ChecksBitLength(scheme_) && dstuKeys_ != 0
                             ? bits > 0 && bits < Scalar::TopBit(n.w) + 1
                             : bits > 0 && Scalar::Compare(t.w, n.w) < 0;
    if (!inRange) status = kPrivateKeyOutOfRange;
  }
  if (status == kOk) {
    std::memcpy(d_.w, t.w, sizeof d_.w);
  } else {
    SecureWipe(d_.w, sizeof d_.w);
  }
  // Runs on the failure path too: d_ has just been wiped, and reducing it again keeps the former
  // key from surviving in reduced_.
  KeepReduced();
  keySet_ = status == kOk;
  SecureWipe(t.w, sizeof t.w);
  return status;
}

template <int N, class E, class P, class C>
void TECKASPrivateKey<N, E, P, C>::KeepReduced() {
  TSecretScalar<N>::Reduce(d_.w, params_->GetOrder()->w, reduced_.w);
}

template <int N, class E, class P, class C>
int32_t TECKASPrivateKey<N, E, P, C>::GetPrivateKey(uint8_t* out, uint32_t* length) const {
  if (length == nullptr) return kNullPointer;
  // A null out is a size query: it stores kL, 21 for N = 163, and still answers kNullPointer. It
  // comes before the key test, so it works on an object without a key.
  if (out == nullptr) {
    *length = kL;
    return kNullPointer;
  }
  if (!keySet_) return kMissingKey;
  if (*length < kL) {
    *length = kL;
    return kBadLength;
  }
  // DH1 and DH2 may write fewer than kL bytes, though the test above demands room for kL from them
  // as well.
  return Scalar::ToBytes(d_.w, out, length, eckas::ExportsSignificantBytes(scheme_) ? 0 : 1);
}

template <int N, class E, class P, class C>
int32_t TECKASPrivateKey<N, E, P, C>::GeneratePrivateKey() {
  constexpr int kDraws = 64;
  if (rng_ == nullptr) return kNotReady;
  const auto& field = *params_->GetOrderField();
  const int nBits = Scalar::TopBit(params_->GetOrder()->w) + 1;
  Scalar t;
  std::memset(t.w, 0, sizeof t.w);
  int32_t status = kNoRandomElement;
  for (int draw = 0; draw < kDraws; ++draw) {
    // Draws go into t and reach d_ only once one is accepted, so a generator failure leaves the
    // former key in place.
    status = field.Random(*rng_, t);
    if (status != kOk) break;
    // The key is the inverse of the drawn value, shortened to bitlen(n) - 1
    // bits under the DSTU 4145 convention.
    InverseConstantTime(field, t, t);
    // Bit nBits - 2 is the highest one kept: for a 163-bit n that is bit 161, leaving at most 162
    // bits, which the bit-length check of SetPrivateKey accepts.
    if (dstuKeys_ != 0 && eckas::TrimsGeneratedKeys(scheme_)) Scalar::ClearBitsAbove(t.w, nBits - 2);
    // Trimming can turn a non-zero value into zero, for example 2^162 under a 163-bit n, so the
    // test has to follow it; a zero costs one of the 64 draws.
    if (!Scalar::Words::IsZero(t.w)) {
      std::memcpy(d_.w, t.w, sizeof d_.w);
      KeepReduced();
      keySet_ = true;
      break;
    }
    status = kNoRandomElement;
  }
  SecureWipe(t.w, sizeof t.w);
  return status;
}

template <int N, class E, class P, class C>
int32_t TECKASPrivateKey<N, E, P, C>::NewPublicKey(IKASPublicKey** out) const {
  if (out == nullptr) return kNullPointer;
  *out = PublicKey::Create(code_, params_);
  return *out == nullptr ? kNotCreated : kOk;
}

template <int N, class E, class P, class C>
int32_t TECKASPrivateKey<N, E, P, C>::ComputePublicKey(IKASPublicKey** out) const {
  if (out == nullptr) return kNullPointer;
  if (!keySet_) return kMissingKey;
  Scalar k;
  // Works on a copy because the inversion below is done in place and reduced_ must keep matching
  // d_.
  std::memcpy(k.w, reduced_.w, sizeof k.w);
  if (inverseKey_ != 0) InverseConstantTime(*params_->GetOrderField(), k, k);
  Affine q;
  params_->GetGroup()->MultiplyBase(k, q);
  SecureWipe(k.w, sizeof k.w);
  // Under the DSTU 4145 convention the public key is the negated point, so the sign is changed
  // after the multiplication and the scalar stays as it is.
  if (dstuKeys_ != 0) params_->GetCurve()->NegateAffine(q);
  PublicKey* key = PublicKey::Create(code_, params_);
  *out = key;
  if (key == nullptr) return kNotCreated;
  key->SetOwnPoint(q);
  return kOk;
}

template <int N, class E, class P, class C>
uint8_t* TECKASPrivateKey<N, E, P, C>::SwitchOf(uint32_t option) {
  // Casting const away is sound here because this overload is chosen only for a non-const object.
  return const_cast<uint8_t*>(static_cast<const TECKASPrivateKey*>(this)->SwitchOf(option));
}

template <int N, class E, class P, class C>
const uint8_t* TECKASPrivateKey<N, E, P, C>::SwitchOf(uint32_t option) const {
  // The numbering follows OptionCount and BasePointOption: of seven options number 3 has no
  // switch, of five number 1. For an option in range, null therefore means the base point.
  if (eckas::HasTwoValues(scheme_)) {
    switch (option) {
      case 0: return &singleSecret_;
      case 1: return &noCofactor_;
      case 2: return &noCofactor2_;
      case 4: return &inverseKey_;
      case 5:
      case 6: return &dstuKeys_;
      default: return nullptr;
    }
  }
  switch (option) {
    case 0: return &noCofactor_;
    case 2: return &inverseKey_;
    case 3:
    case 4: return &dstuKeys_;
    default: return nullptr;
  }
}

template <int N, class E, class P, class C>
int32_t TECKASPrivateKey<N, E, P, C>::SetParam(uint32_t option, const uint8_t* value, uint32_t length,
                                               uint32_t flag) {
  // The range test must come first, since SwitchOf also answers null for unknown numbers and these
  // would otherwise be taken for the base point.
  if (option >= GetParamCount()) return kParamOutOfRange;
  if (value == nullptr) return kNullPointer;
  if (uint8_t* field = SwitchOf(option)) {
    if (length != 4) return kBadValue;
    uint32_t v;
    // The four bytes are read in the machine's own byte order, and memcpy allows an unaligned
    // value.
    std::memcpy(&v, value, 4);
    *field = v != 0 ? 1 : 0;
    return kOk;
  }
  if (flag > 1) return eckas::SetBasePointFlagStatus(scheme_);
  // A new base point must be a point of order n; the parameters rebuild
  // their group over it, for every object that shares them.
  Affine g;
  // The point is decoded and validated in a local, so a refused one leaves the shared parameters
  // untouched.
  int32_t status = DecodePublicPoint(value, length, static_cast<uint8_t>(flag), *params_->GetCurve(), g);
  if (status == kOk) status = ValidatePublicPoint(g, *params_->GetCurve(), *params_->GetOrder());
  if (status != kOk) return status;
  return params_->ReplaceBasePoint(g);
}

template <int N, class E, class P, class C>
int32_t TECKASPrivateKey<N, E, P, C>::GetParam(uint32_t option, uint8_t* out, uint32_t* length,
                                               uint32_t flag) const {
  if (option >= GetParamCount()) return kParamOutOfRange;
  if (length == nullptr) return kNullPointer;
  if (const uint8_t* field = SwitchOf(option)) {
    if (*length < 4) return kBadLength;
    if (out == nullptr) return kNullPointer;
    const uint32_t v = *field;
    std::memcpy(out, &v, 4);
    *length = 4;
    return kOk;
  }
  if (flag > 1) return eckas::GetBasePointFlagStatus(scheme_, flag);
  return params_->GetBasePoint()->GetEncoded(out, length, static_cast<uint8_t>(flag));
}

template <int N, class E, class P, class C>
int32_t TECKASPrivateKey<N, E, P, C>::GenerateParam(uint32_t option) {
  if (option != eckas::BasePointOption(scheme_)) return eckas::GenerateOptionStatus(scheme_, option);
  if (rng_ == nullptr) return kNotReady;
  return params_->GenerateBasePoint(rng_);
}

template <int N, class E, class P, class C>
int32_t TECKASPrivateKey<N, E, P, C>::Clone(IKASPrivateKey** out) const {
  if (out == nullptr) return kNullPointer;
  *out = nullptr;
  TECKASPrivateKey* copy = NewEmpty();
  if (copy == nullptr) return kNotCreated;
  if (keySet_) {
    // Both forms are copied together, which keeps them matched without another reduction.
    std::memcpy(copy->d_.w, d_.w, sizeof d_.w);
    std::memcpy(copy->reduced_.w, reduced_.w, sizeof reduced_.w);
  }
  copy->keySet_ = keySet_;
  *out = copy;
  return kOk;
}

template <int N, class E, class P, class C>
int32_t TECKASPrivateKey<N, E, P, C>::NewInstance(IKASPrivateKey** out) const {
  if (out == nullptr) return kNullPointer;
  *out = nullptr;
  // Refused after out is cleared, so the caller finds null there; Clone has no such restriction.
  if (!eckas::OffersNewInstance(scheme_)) return kWrongCategory;
  *out = NewEmpty();
  return *out == nullptr ? kNotCreated : kOk;
}

template <int N, class E, class P, class C, eckas::Scheme S>
TECKASPrivateKey<N, E, P, C>* TECKASScheme<N, E, P, C, S>::NewEmpty() const {
  // The base class depends on the template parameters, so its members are found only through
  // this->. Params() is copied into the argument, which makes the new object a further owner of
  // the parameters.
  return Create(this->GetAlgorithmCode(), this->Generator(), this->Params());
}

}  // namespace cryptolib
