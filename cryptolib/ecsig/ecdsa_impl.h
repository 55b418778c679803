// Definitions of the ECDSA signer and verifier; included by the instance
// files only.
#pragma once

#include <cstring>

#include "cryptolib/common/constant_time.h"
#include "cryptolib/common/create_into.h"
#include "cryptolib/common/omp_nesting.h"
#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/ec/ec_signature.h"
#include "cryptolib/ec/public_point_encoding.h"
#include "cryptolib/ec/public_point_validation.h"
#include "cryptolib/ecsig/ecdsa_hash.h"
#include "cryptolib/ecsig/ecdsa_instances.h"
#include "cryptolib/ecsig/ecdsa_signer.h"
#include "cryptolib/ecsig/ecdsa_verifier.h"
#include "cryptolib/rings/constant_time_inverse.h"

namespace cryptolib {

namespace ecdsa_detail {

// e of the hash value reduced modulo n (words above cleared).
template <int N, class OrderField>
void HashNumber(const uint8_t* hash, uint32_t hashLength, const OrderField& orderField, TBigNum<N>& e) {
  uint8_t bytes[TBigNum<N>::kBytes];
  EcdsaHashToE(hash, hashLength, TBigNum<N>::kMaxLoadBytes, static_cast<uint32_t>(orderField.GetBitLength()),
               bytes, sizeof bytes);
  TBigNum<N> t;
  std::memset(t.w, 0, sizeof t.w);
  TBigNum<N>::FromBytes(t.w, bytes, sizeof bytes);
  // Cutting to the bit length of n still leaves values from n up to 2^nbits - 1, so the number has
  // to be reduced before it enters order-field arithmetic.
  orderField.Reduce(t, e);
  for (int i = TBigNum<N>::kWords; i < TBigNum<N>::kDoubleWords; ++i) e.w[i] = 0;
  SecureWipe(bytes, sizeof bytes);
  SecureWipe(t.w, sizeof t.w);
}

// x(R) mod n, with the point at infinity giving 0.
template <int N, class Affine, class OrderField>
void XModOrder(const Affine& R, const OrderField& orderField, TBigNum<N>& v) {
  // x(R) is an element of the curve's field, which can be larger than n, so it is moved to a
  // cleared register and reduced. Sign and Verify both take this path and so agree on the same
  // residue.
  TBigNum<N> x;
  std::memset(x.w, 0, sizeof x.w);
  if (!R.IsInfinity()) std::memcpy(x.w, R.x.w, sizeof(uint32_t) * TBigNum<N>::kValueWords);
  orderField.Reduce(x, v);
  for (int i = TBigNum<N>::kWords; i < TBigNum<N>::kDoubleWords; ++i) v.w[i] = 0;
  SecureWipe(x.w, sizeof x.w);
}

}  // namespace ecdsa_detail

template <int N, class E, class P>
TECDSASigner<N, E, P>::TECDSASigner(uint32_t code, IRNG* rng, std::shared_ptr<P> params)
    : code_(code), rng_(rng), params_(std::move(params)) {
  SecureWipe(d_.w, sizeof d_.w);
}

template <int N, class E, class P>
TECDSASigner<N, E, P>::~TECDSASigner() {
  SecureWipe(d_.w, sizeof d_.w);  // the whole double-length register
}

// The number is loaded straight into d_, so a failed range check also loses the key held before
// and leaves the signer without one. The two earlier returns keep the old key. The range is tested
// only when check is 1.
template <int N, class E, class P>
int32_t TECDSASigner<N, E, P>::SetPrivateKey(const uint8_t* data, uint32_t length, uint8_t check, uint32_t) {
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

template <int N, class E, class P>
int32_t TECDSASigner<N, E, P>::GetPrivateKey(uint8_t* out, uint32_t* length, uint32_t) const {
  if (length == nullptr) return kNullPointer;
  // A null out is the size query: it reports L with kNullPointer, and works before a key is set
  // because it comes ahead of the hasKey_ test.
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

// Rejection sampling: the draw is masked to the bit length of n and discarded when out of range,
// since reducing it modulo n would favour small values. The 225-bit order of secp224k1 lies just
// above 2^224, so there about half the draws are discarded. After kDraws misses it gives up, and k
// is wiped on each failure past the rng_ test.
template <int N, class E, class P>
int32_t TECDSASigner<N, E, P>::DrawInRange(Scalar& k) const {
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

// Draws into a local number, so a failed draw leaves the present key as it was. The public point
// is not computed here but in GetPublicKey.
template <int N, class E, class P>
int32_t TECDSASigner<N, E, P>::GenerateKeyPair() {
  Scalar d;
  const int32_t status = DrawInRange(d);
  if (status == kOk) {
    d_ = d;
    hasKey_ = true;
  }
  SecureWipe(d.w, sizeof d.w);
  return status;
}

// The verifier gets the code and parameters but no point from this signer; GetPublicKey is the
// call that derives one.
template <int N, class E, class P>
int32_t TECDSASigner<N, E, P>::CreatePublicKey(IDSPublicKey** out) const {
  return CreateInto<TECDSAVerifier<N, E, P>>(out, code_, params_);
}

template <int N, class E, class P>
int32_t TECDSASigner<N, E, P>::GetPublicKey(IDSPublicKey** out) const {
  if (out == nullptr) return kNullPointer;
  *out = nullptr;
  if (!hasKey_) return kMissingKey;
  auto* verifier = new TECDSAVerifier<N, E, P>(code_, params_);
  if (verifier == nullptr) return kNotCreated;
  Affine q;
  params_->GetGroup()->MultiplyBase(d_, q);
  // d G is infinity when d is a multiple of the base point's order, such as a 0 loaded without the
  // range check. The verifier is released first, and the caller's pointer stays null.
  if (q.IsInfinity()) {
    verifier->Release();
    return kResultNotAvailable;
  }
  verifier->SetDerivedPoint(q);
  *out = verifier;
  return kOk;
}

template <int N, class E, class P>
int32_t TECDSASigner<N, E, P>::CreateSignature(ISignature** out) const {
  return CreateInto<TECSignature<N>>(out);
}

// Nothing is precomputed and the argument is ignored; Sign draws its own k, so this only reports
// whether a random source is present.
template <int N, class E, class P>
int32_t TECDSASigner<N, E, P>::PreSign(const IPreSignature*) {
  return rng_ == nullptr ? kNotReady : kOk;
}

// Computes r = x(k G) mod n and s = (e + r d) / k mod n, with a new k for each attempt. The
// signature object is written only once both are nonzero, so a failed call leaves it untouched.
template <int N, class E, class P>
int32_t TECDSASigner<N, E, P>::Sign(const uint8_t* hash, uint32_t hashLength, ISignature* signature) {
  if (hash == nullptr || signature == nullptr) return kNullPointer;
  if (!hasKey_) return kMissingKey;
  if (rng_ == nullptr) return kNotReady;
  auto* sig = dynamic_cast<TECSignature<N>*>(signature);
  if (sig == nullptr) return kBadValue;
  const auto& orderField = *params_->GetOrderField();
  const auto& group = *params_->GetGroup();
  Scalar e, k, kInv, r, rd, s;
  ecdsa_detail::HashNumber<N>(hash, hashLength, orderField, e);
  int32_t status = kNoRandomElement;
  for (int attempt = 0; attempt < kDraws; ++attempt) {
    status = DrawInRange(k);
    if (status != kOk) break;
    Affine R;
    group.MultiplyBase(k, R);
    ecdsa_detail::XModOrder<N>(R, orderField, r);
    R.Clear();
    // DrawInRange has just set status to kOk. Without this reset, a last attempt ending in
    // continue would report success with no signature written.
    status = kNoRandomElement;
    if (Scalar::Words::IsZero(r.w)) continue;
    // k must stay secret, since d = (s k - e) / r follows from it and the signature; hence the
    // constant-time inversion.
    InverseConstantTime(orderField, k, kInv);
    // With n = 11, d = 3, e = 4, k = 2 and r = 5: r d = 4, adding e gives 8, the inverse of k is
    // 6, and s = 48 mod 11 = 4.
    orderField.Mul(r, d_, rd);
    orderField.AddInPlace(e, rd);
    orderField.Mul(rd, kInv, s);
    if (Scalar::Words::IsZero(s.w)) continue;
    sig->Clear();
    std::memcpy(sig->r.w, r.w, sizeof(uint32_t) * Scalar::kWords);
    std::memcpy(sig->s.w, s.w, sizeof(uint32_t) * Scalar::kWords);
    status = kOk;
    break;
  }
  // The loop leaves by break, not return, so success and failure both reach these wipes. r is left
  // out because it is published in the signature.
  SecureWipe(e.w, sizeof e.w);
  SecureWipe(k.w, sizeof k.w);
  SecureWipe(kInv.w, sizeof kInv.w);
  SecureWipe(rd.w, sizeof rd.w);
  SecureWipe(s.w, sizeof s.w);
  return status;
}

template <int N, class E, class P>
int32_t TECDSASigner<N, E, P>::GetParam(uint32_t index, uint8_t* out, uint32_t* length, uint32_t form) const {
  if (index != 0) return kParamOutOfRange;
  if (form > 1) return kUnsupportedForm;
  if (length == nullptr) return kNullPointer;
  return params_->GetBasePoint()->GetEncoded(out, length, static_cast<uint8_t>(form));
}

template <int N, class E, class P>
int32_t TECDSASigner<N, E, P>::GenerateParam(uint32_t index) {
  if (index != 0) return kParamOutOfRange;
  if (rng_ == nullptr) return kNotReady;
  return params_->GenerateBasePoint(rng_);
}

// Index 0, the base point, is the one parameter. It is decoded against the curve before the
// parameter object sees it. That object is shared with clones and with verifiers made by this
// signer, so a replacement reaches them too, while public points already derived stay as they
// were.
template <int N, class E, class P>
int32_t TECDSASigner<N, E, P>::SetParam(uint32_t index, const uint8_t* data, uint32_t length, uint32_t form) {
  if (index != 0) return kParamOutOfRange;
  if (data == nullptr) return kNullPointer;
  if (form > 1) return kBadEncoding;
  Affine p;
  const int32_t status = DecodePublicPoint(data, length, static_cast<uint8_t>(form), *params_->GetCurve(), p);
  if (status != kOk) return status;
  return params_->ReplaceBasePoint(p);
}

// The copy has its own d_ but shares the random source and the parameter object.
template <int N, class E, class P>
int32_t TECDSASigner<N, E, P>::Clone(IDSPrivateKey** out) const {
  if (out == nullptr) return kNullPointer;
  *out = nullptr;
  auto* copy = new TECDSASigner(code_, rng_, params_);
  if (copy == nullptr) return kNotCreated;
  if (hasKey_) copy->d_ = d_;
  copy->hasKey_ = hasKey_;
  *out = copy;
  return kOk;
}

template <int N, class E, class P>
int32_t TECDSAVerifier<N, E, P>::SetPublicKey(const uint8_t* data, uint32_t length, uint8_t, uint8_t tagged) {
  if (data == nullptr) return kNullPointer;
  Affine q;
  const int32_t status = ImportPublicPoint(data, length, tagged, *params_->GetCurve(), *params_->GetOrder(), q);
  // A rejected key also drops the one held before; other failures leave it usable, since q_ is
  // assigned only after a successful import.
  if (status == kPublicKeyRejected) hasKey_ = false;
  if (status != kOk) return status;
  q_ = q;
  hasKey_ = true;
  return kOk;
}

template <int N, class E, class P>
int32_t TECDSAVerifier<N, E, P>::GetPublicKey(uint8_t* out, uint32_t* length, uint32_t form) const {
  if (form > 3) return kUnsupportedForm;
  if (!hasKey_) return kMissingKey;
  return EncodePublicPoint(q_, out, length, *params_->GetCurve(), form);
}

template <int N, class E, class P>
int32_t TECDSAVerifier<N, E, P>::CreateSignature(ISignature** out) const {
  return CreateInto<TECSignature<N>>(out);
}

// Recomputes R = (e/s) G + (r/s) Q and accepts when x(R) mod n equals r. In the numbers used in
// Sign, w = 3, u1 = 1 and u2 = 4, and 1 + 4 * 3 = 13 = 2 mod 11, which is k again.
template <int N, class E, class P>
int32_t TECDSAVerifier<N, E, P>::Verify(const uint8_t* hash, uint32_t hashLength, const ISignature* signature) const {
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
  ecdsa_detail::HashNumber<N>(hash, hashLength, orderField, e);
  orderField.Inverse(sig->s, w);  // public value: the plain inversion
  Affine R1, R2, R;
  {
    // The parallel groups open regions of their own inside the sections.
    TNestedRegionScope nesting(params_->GetMode() != 0);
#pragma omp parallel sections num_threads(2) default(shared)
    {
#pragma omp section
      {
        // Each section writes only its own scalar and point (u1 and R1 here, u2 and R2 in the
        // other) and just reads e, w and the signature, so no lock is needed.
        orderField.Mul(e, w, u1);
        group.MultiplyBase(u1, R1);
      }
#pragma omp section
      {
        orderField.Mul(sig->r, w, u2);
        curve.MultiplyPublic(q_, u2, R2);
      }
    }
  }
  // The sections end with an implicit barrier, so both points are complete here.
  curve.AddAffine(R1, R2, R);
  Scalar v;
  ecdsa_detail::XModOrder<N>(R, orderField, v);
  return Scalar::Compare(v.w, sig->r.w) == 0 ? kOk : kCheckFailed;
}

template <int N, class E, class P>
int32_t TECDSAVerifier<N, E, P>::Clone(IDSPublicKey** out) const {
  if (out == nullptr) return kNullPointer;
  *out = nullptr;
  auto* copy = new TECDSAVerifier(code_, params_);
  if (copy == nullptr) return kNotCreated;
  copy->q_ = q_;
  copy->hasKey_ = hasKey_;
  *out = copy;
  return kOk;
}

}  // namespace cryptolib

namespace cryptolib {

// The signer keeps params as a shared pointer: a caller holding its own copy works on the same
// object, including any base point later set through the signer.
template <int N, class E, class P>
IDSPrivateKey* CreateECDSASigner(uint32_t code, IRNG* rng, std::shared_ptr<P> params) {
  return new TECDSASigner<N, E, P>(code, rng, std::move(params));
}

template <int N, class E, class P>
IDSPublicKey* CreateECDSAVerifier(uint32_t code, std::shared_ptr<P> params) {
  return new TECDSAVerifier<N, E, P>(code, std::move(params));
}

}  // namespace cryptolib
