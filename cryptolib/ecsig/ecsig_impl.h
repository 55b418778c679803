// Definitions of the ECDSA and EC-GDSA signer and verifier; included by the
// instance files only.
#pragma once

#include <cstring>

#include "cryptolib/common/constant_time.h"
#include "cryptolib/common/create_into.h"
#include "cryptolib/common/omp_nesting.h"
#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/ec/ec_signature.h"
#include "cryptolib/ec/pcurve/fast_order_inverse.h"
#include "cryptolib/ec/public_point_encoding.h"
#include "cryptolib/ec/public_point_validation.h"
#include "cryptolib/ecsig/ecdsa_hash.h"
#include "cryptolib/ecsig/ecsig_instances.h"
#include "cryptolib/ecsig/ecsig_signer.h"
#include "cryptolib/ecsig/ecsig_verifier.h"
#include "cryptolib/rings/constant_time_inverse.h"

namespace cryptolib {

namespace ecdsa_detail {

// The named curves' arithmetic modulo n (pcurve), or null for any other
// order and for numbers wider than it takes (a word more than n's): the one
// the curve found when it was built where the curve's order field is this
// one, else looked up.
template <int N, class Curve, class OrderField>
const pcurve::IFastOrderInverse* FastOrder(const Curve& curve, const OrderField& orderField) {
  if (curve.GetOrderField() == &orderField) return curve.GetFastOrder();
  const pcurve::IFastOrderInverse* fast = pcurve::FindFastOrderInverse(*orderField.GetModulus(), TBigNum<N>::kWords);
  return fast != nullptr && TBigNum<N>::kWords <= fast->Words() + 1 ? fast : nullptr;
}

// v = x mod n (words above cleared) for x of kWords words: by the named
// curves' order field where there is one (fast), by the order field's own
// reduction otherwise. x's words above kWords must be zero.
template <int N, class OrderField>
void ReduceModOrder(const pcurve::IFastOrderInverse* fast, const OrderField& orderField, const TBigNum<N>& x,
                    TBigNum<N>& v) {
  if (fast != nullptr) {
    fast->Reduce(x.w, TBigNum<N>::kWords, v.w);
    for (int i = fast->Words(); i < TBigNum<N>::kDoubleWords; ++i) v.w[i] = 0;
    return;
  }
  orderField.Reduce(x, v);
  for (int i = TBigNum<N>::kWords; i < TBigNum<N>::kDoubleWords; ++i) v.w[i] = 0;
}

// e of the hash value reduced modulo n (words above cleared).
template <int N, class OrderField>
void HashNumber(const uint8_t* hash, uint32_t hashLength, const OrderField& orderField, TBigNum<N>& e,
                const pcurve::IFastOrderInverse* fast = nullptr) {
  uint8_t bytes[TBigNum<N>::kBytes];
  EcdsaHashToE(hash, hashLength, TBigNum<N>::kMaxLoadBytes, static_cast<uint32_t>(orderField.GetBitLength()),
               bytes, sizeof bytes);
  TBigNum<N> t;
  std::memset(t.w, 0, sizeof t.w);
  TBigNum<N>::FromBytes(t.w, bytes, sizeof bytes);
  ReduceModOrder<N>(fast, orderField, t, e);
  SecureWipe(bytes, sizeof bytes);
  SecureWipe(t.w, sizeof t.w);
}

// x(R) mod n, with the point at infinity giving 0.
template <int N, class Affine, class OrderField>
void XModOrder(const Affine& R, const OrderField& orderField, TBigNum<N>& v,
               const pcurve::IFastOrderInverse* fast = nullptr) {
  // The point at infinity has x = 0, so it needs no branch of its own.
  TBigNum<N> x;
  std::memset(x.w, 0, sizeof x.w);
  std::memcpy(x.w, R.x.w, sizeof(uint32_t) * TBigNum<N>::kValueWords);
  ReduceModOrder<N>(fast, orderField, x, v);
  SecureWipe(x.w, sizeof x.w);
}

// r = a^-1 mod n in steps that do not depend on a: the named curves' orders
// by Fermat's theorem in their Montgomery fields on limbs (pcurve), any
// other order by the constant-time Euclid. r may be a. `fast` is the
// order's arithmetic when the caller has it, else it is looked up.
template <int N>
void InvertModOrder(const IField<N, TBigNum<N>>& orderField, const TBigNum<N>& a, TBigNum<N>& r,
                    const pcurve::IFastOrderInverse* fast = nullptr) {
  constexpr int kWords = TBigNum<N>::kWords;
  if (fast == nullptr) fast = pcurve::FindFastOrderInverse(*orderField.GetModulus(), kWords);
  if (fast == nullptr) {
    InverseConstantTime(orderField, a, r);
    return;
  }
  fast->Invert(a.w, r.w);
  for (int i = fast->Words(); i < kWords; ++i) r.w[i] = 0;
}

// The byte length of the order n, ceil(bits(n) / 8): each half of the
// P1363 form of a signature.
template <class P>
uint32_t OrderBytes(const P& params) {
  return static_cast<uint32_t>(params.GetOrderField()->GetBitLength() + 7) / 8;
}

}  // namespace ecdsa_detail

template <int N, class E, class P, EcScheme S>
TECSigner<N, E, P, S>::TECSigner(uint32_t code, IRNG* rng, std::shared_ptr<P> params)
    : code_(code), rng_(rng), params_(std::move(params)) {
  SecureWipe(d_.w, sizeof d_.w);
}

template <int N, class E, class P, EcScheme S>
TECSigner<N, E, P, S>::~TECSigner() {
  SecureWipe(d_.w, sizeof d_.w);  // the whole double-length register
}

template <int N, class E, class P, EcScheme S>
int32_t TECSigner<N, E, P, S>::SetPrivateKey(const uint8_t* data, uint32_t length, uint8_t check, uint32_t) {
  if (data == nullptr) return kNullPointer;
  if (length > Scalar::kMaxLoadBytes) return kBadLength;
  Scalar::FromBytes(d_.w, data, length);
  hasKey_ = true;
  if (check == 1 && !InSignatureRange<TBigNum<N>>(d_, *params_->GetOrder())) {
    SecureWipe(d_.w, sizeof d_.w);
    hasKey_ = false;
    return kPrivateKeyOutOfRange;
  }
  // Only the number's own words take part in signing.
  for (int i = Scalar::kWords; i < Scalar::kDoubleWords; ++i) d_.w[i] = 0;
  return kOk;
}

template <int N, class E, class P, EcScheme S>
int32_t TECSigner<N, E, P, S>::GetPrivateKey(uint8_t* out, uint32_t* length, uint32_t) const {
  if (length == nullptr) return kNullPointer;
  if (out == nullptr) {
    *length = L;
    return kNullPointer;
  }
  if (!hasKey_) return kMissingKey;
  if (*length < L) {
    *length = L;
    return kBadLength;
  }
  *length = L;
  return Scalar::ToBytes(d_.w, out, length, 1);
}

template <int N, class E, class P, EcScheme S>
int32_t TECSigner<N, E, P, S>::DrawInRange(Scalar& k) const {
  if (rng_ == nullptr) return kNotReady;
  const Scalar& n = *params_->GetOrder();
  const uint32_t nbits = static_cast<uint32_t>(params_->GetOrderField()->GetBitLength());
  for (int draw = 0; draw < kDraws; ++draw) {
    std::memset(k.w, 0, sizeof k.w);
    const int32_t status = rng_->GenerateRandom(k.w, L);
    if (status != kOk) {
      SecureWipe(k.w, sizeof k.w);
      return status;
    }
    Scalar::ClearBitsAbove(k.w, nbits);
    if (InSignatureRange<TBigNum<N>>(k, n)) return kOk;
  }
  SecureWipe(k.w, sizeof k.w);
  return kNoRandomElement;
}

template <int N, class E, class P, EcScheme S>
int32_t TECSigner<N, E, P, S>::GenerateKeyPair() {
  Scalar d;
  const int32_t status = DrawInRange(d);
  if (status == kOk) {
    d_ = d;
    hasKey_ = true;
  }
  SecureWipe(d.w, sizeof d.w);
  return status;
}

template <int N, class E, class P, EcScheme S>
int32_t TECSigner<N, E, P, S>::CreatePublicKey(IDSPublicKey** out) const {
  return CreateInto<TECVerifier<N, E, P, S>>(out, code_, params_);
}

template <int N, class E, class P, EcScheme S>
int32_t TECSigner<N, E, P, S>::GetPublicKey(IDSPublicKey** out) const {
  if (out == nullptr) return kNullPointer;
  *out = nullptr;
  if (!hasKey_) return kMissingKey;
  auto* verifier = new TECVerifier<N, E, P, S>(code_, params_);
  if (verifier == nullptr) return kNotCreated;
  Affine q;
  if constexpr (S == EcScheme::kEcgdsa) {
    Scalar dInv;
    const auto& orderField = *params_->GetOrderField();
    ecdsa_detail::InvertModOrder<N>(orderField, d_, dInv,
                                    ecdsa_detail::FastOrder<N>(*params_->GetCurve(), orderField));
    params_->GetGroup()->MultiplyBase(dInv, q);
    SecureWipe(dInv.w, sizeof dInv.w);
  } else {
    params_->GetGroup()->MultiplyBase(d_, q);
  }
  if (q.IsInfinity()) {
    verifier->Release();
    return kResultNotAvailable;
  }
  verifier->SetDerivedPoint(q);
  *out = verifier;
  return kOk;
}

template <int N, class E, class P, EcScheme S>
int32_t TECSigner<N, E, P, S>::CreateSignature(ISignature** out) const {
  return CreateInto<TECSignature<N>>(out, ecdsa_detail::OrderBytes(*params_));
}

template <int N, class E, class P, EcScheme S>
int32_t TECSigner<N, E, P, S>::PreSign(const IPreSignature*) {
  return rng_ == nullptr ? kNotReady : kOk;
}

template <int N, class E, class P, EcScheme S>
int32_t TECSigner<N, E, P, S>::Sign(const uint8_t* hash, uint32_t hashLength, ISignature* signature) {
  if (hash == nullptr || signature == nullptr) return kNullPointer;
  if (!hasKey_) return kMissingKey;
  if (rng_ == nullptr) return kNotReady;
  auto* sig = dynamic_cast<TECSignature<N>*>(signature);
  if (sig == nullptr) return kBadValue;
  const auto& orderField = *params_->GetOrderField();
  const auto& group = *params_->GetGroup();
  Scalar e, k, kInv, r, rd, s;
  // The named curves' orders: the equations in the Montgomery field of n.
  const pcurve::IFastOrderInverse* fast = ecdsa_detail::FastOrder<N>(*params_->GetCurve(), orderField);
  ecdsa_detail::HashNumber<N>(hash, hashLength, orderField, e, fast);
  int32_t status = kNoRandomElement;
  for (int attempt = 0; attempt < kDraws; ++attempt) {
    status = DrawInRange(k);
    if (status != kOk) break;
    Affine R;
    group.MultiplyBase(k, R);
    ecdsa_detail::XModOrder<N>(R, orderField, r, fast);
    R.Clear();
    DeclassifyPublic(r.w, sizeof r.w);  // the signature's r
    status = kNoRandomElement;
    if (Scalar::Words::IsZero(r.w)) continue;
    if (fast != nullptr) {
      std::memset(s.w, 0, sizeof s.w);
      if constexpr (S == EcScheme::kEcgdsa) {
        fast->EcgdsaS(e.w, r.w, d_.w, Scalar::kWords, k.w, s.w);
      } else {
        fast->EcdsaS(e.w, r.w, d_.w, Scalar::kWords, k.w, s.w);
      }
    } else if constexpr (S == EcScheme::kEcgdsa) {
      orderField.Mul(k, r, rd);  // k*r - e, then times d
      orderField.SubInPlace(e, rd);
      orderField.Mul(rd, d_, s);
    } else {
      ecdsa_detail::InvertModOrder<N>(orderField, k, kInv);
      orderField.Mul(r, d_, rd);  // e + r*d, then times k^-1
      orderField.AddInPlace(e, rd);
      orderField.Mul(rd, kInv, s);
    }
    DeclassifyPublic(s.w, sizeof s.w);  // the signature's s
    if (Scalar::Words::IsZero(s.w)) continue;
    sig->Clear();
    std::memcpy(sig->r.w, r.w, sizeof(uint32_t) * Scalar::kWords);
    std::memcpy(sig->s.w, s.w, sizeof(uint32_t) * Scalar::kWords);
    status = kOk;
    break;
  }
  SecureWipe(e.w, sizeof e.w);
  SecureWipe(k.w, sizeof k.w);
  SecureWipe(kInv.w, sizeof kInv.w);
  SecureWipe(rd.w, sizeof rd.w);
  SecureWipe(s.w, sizeof s.w);
  return status;
}

template <int N, class E, class P, EcScheme S>
int32_t TECSigner<N, E, P, S>::GetParam(uint32_t index, uint8_t* out, uint32_t* length, uint32_t form) const {
  if (index != 0) return kParamOutOfRange;
  if (form > 1) return kUnsupportedForm;
  if (length == nullptr) return kNullPointer;
  return params_->GetBasePoint()->GetEncoded(out, length, static_cast<uint8_t>(form));
}

template <int N, class E, class P, EcScheme S>
int32_t TECSigner<N, E, P, S>::GenerateParam(uint32_t index) {
  if (index != 0) return kParamOutOfRange;
  if (rng_ == nullptr) return kNotReady;
  return params_->GenerateBasePoint(rng_);
}

template <int N, class E, class P, EcScheme S>
int32_t TECSigner<N, E, P, S>::SetParam(uint32_t index, const uint8_t* data, uint32_t length, uint32_t form) {
  if (index != 0) return kParamOutOfRange;
  if constexpr (S == EcScheme::kEcgdsa) {
    // The public key d^-1*G is tied to the base point the key was made with.
    (void)data;
    (void)length;
    return form > 1 ? kBadEncoding : kNotSupported;
  }
  if (data == nullptr) return kNullPointer;
  if (form > 1) return kBadEncoding;
  Affine p;
  const int32_t status = DecodePublicPoint(data, length, static_cast<uint8_t>(form), *params_->GetCurve(), p);
  if (status != kOk) return status;
  return params_->ReplaceBasePoint(p);
}

template <int N, class E, class P, EcScheme S>
int32_t TECSigner<N, E, P, S>::Clone(IDSPrivateKey** out) const {
  if (out == nullptr) return kNullPointer;
  *out = nullptr;
  auto* copy = new TECSigner(code_, rng_, params_);
  if (copy == nullptr) return kNotCreated;
  if (hasKey_) copy->d_ = d_;
  copy->hasKey_ = hasKey_;
  *out = copy;
  return kOk;
}

template <int N, class E, class P, EcScheme S>
int32_t TECVerifier<N, E, P, S>::SetPublicKey(const uint8_t* data, uint32_t length, uint8_t, uint8_t tagged) {
  if (data == nullptr) return kNullPointer;
  Affine q;
  const int32_t status = ImportPublicPoint(data, length, tagged, *params_->GetCurve(), *params_->GetOrder(), q);
  if (status == kPublicKeyRejected) hasKey_ = false;
  if (status != kOk) return status;
  q_ = q;
  hasKey_ = true;
  return kOk;
}

template <int N, class E, class P, EcScheme S>
int32_t TECVerifier<N, E, P, S>::GetPublicKey(uint8_t* out, uint32_t* length, uint32_t form) const {
  if (form > 3) return kUnsupportedForm;
  if (!hasKey_) return kMissingKey;
  return EncodePublicPoint(q_, out, length, *params_->GetCurve(), form);
}

template <int N, class E, class P, EcScheme S>
int32_t TECVerifier<N, E, P, S>::CreateSignature(ISignature** out) const {
  return CreateInto<TECSignature<N>>(out, ecdsa_detail::OrderBytes(*params_));
}

template <int N, class E, class P, EcScheme S>
int32_t TECVerifier<N, E, P, S>::Verify(const uint8_t* hash, uint32_t hashLength, const ISignature* signature) const {
  if (hash == nullptr || signature == nullptr) return kNullPointer;
  if (!hasKey_) return kMissingKey;
  const auto* sig = dynamic_cast<const TECSignature<N>*>(signature);
  if (sig == nullptr) return kBadValue;
  const Scalar& n = *params_->GetOrder();
  if (!InSignatureRange<TBigNum<N>>(sig->r, n) || !InSignatureRange<TBigNum<N>>(sig->s, n))
    return kBadLength;
  const auto& orderField = *params_->GetOrderField();
  const auto& curve = *params_->GetCurve();
  const auto& group = *params_->GetGroup();
  Scalar e, w, u1, u2;
  // The named curves' orders: the multipliers in the Montgomery field of n.
  const pcurve::IFastOrderInverse* fast = ecdsa_detail::FastOrder<N>(curve, orderField);
  ecdsa_detail::HashNumber<N>(hash, hashLength, orderField, e, fast);
  // ECDSA inverts s, EC-GDSA r; u2 is the other half times w.
  constexpr bool kGdsa = S == EcScheme::kEcgdsa;
  const Scalar& inverted = kGdsa ? sig->r : sig->s;
  const Scalar& second = kGdsa ? sig->s : sig->r;
  if (fast != nullptr) {
    std::memset(u1.w, 0, sizeof u1.w);
    std::memset(u2.w, 0, sizeof u2.w);
    fast->VerifierMultipliers(e.w, inverted.w, second.w, u1.w, u2.w);
  } else {
    ecdsa_detail::InvertModOrder<N>(orderField, inverted, w);
    orderField.Mul(e, w, u1);
    orderField.Mul(second, w, u2);
  }
  Affine R1, R2, R;
  // A named curve's joint multiplication, else the two halves side by side.
  if (!curve.MultiplyTwoPublic(*group.GetBasePoint(), u1, q_, u2, R)) {
    TNestedRegionScope nesting(params_->GetMode() != 0);
#pragma omp parallel sections num_threads(2) default(shared)
    {
#pragma omp section
      group.MultiplyBase(u1, R1);
#pragma omp section
      curve.MultiplyPublic(q_, u2, R2);
    }
    curve.AddAffine(R1, R2, R);
  }
  Scalar v;
  ecdsa_detail::XModOrder<N>(R, orderField, v, fast);
  return Scalar::Compare(v.w, sig->r.w) == 0 ? kOk : kCheckFailed;
}

template <int N, class E, class P, EcScheme S>
int32_t TECVerifier<N, E, P, S>::Clone(IDSPublicKey** out) const {
  if (out == nullptr) return kNullPointer;
  *out = nullptr;
  auto* copy = new TECVerifier(code_, params_);
  if (copy == nullptr) return kNotCreated;
  copy->q_ = q_;
  copy->hasKey_ = hasKey_;
  *out = copy;
  return kOk;
}

}  // namespace cryptolib
