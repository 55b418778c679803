// Definitions of the key-agreement public-key object; included by the
// instance files only.
#pragma once

#include "cryptolib/ec/public_point_validation.h"
#include "cryptolib/eckas/eckas_public_key.h"
#include "cryptolib/ec/public_point_encoding.h"

namespace cryptolib {

template <int N, class E, class P, class C>
int32_t TECKASPublicKey<N, E, P, C>::SetPublicKey(const uint8_t* data, uint32_t length, uint8_t check,
                                                  uint8_t tagged) {
  if (data == nullptr) return kNullPointer;
  Affine q;
  int32_t status = DecodePublicPoint(data, length, tagged, *params_->GetCurve(), q);
  if (status == kOk && check == 1) status = ValidatePublicPoint(q, *params_->GetCurve(), *params_->GetOrder());
  if (status != kOk) {
    keySet_ = false;
    validated_ = false;
    return status;
  }
  q_ = q;
  keySet_ = true;
  validated_ = check == 1;
  return kOk;
}

template <int N, class E, class P, class C>
int32_t TECKASPublicKey<N, E, P, C>::GetPublicKey(uint8_t* out, uint32_t* length, uint32_t form) const {
  if (form > 3) return kUnsupportedForm;
  if (!keySet_) return kMissingKey;
  return EncodePublicPoint(q_, out, length, *params_->GetCurve(), form);
}

template <int N, class E, class P, class C>
int32_t TECKASPublicKey<N, E, P, C>::Clone(IKASPublicKey** out) const {
  *out = nullptr;
  TECKASPublicKey* copy = Create(code_, params_);
  if (copy == nullptr) return kNotCreated;
  if (keySet_) copy->q_ = q_;
  copy->keySet_ = keySet_;
  copy->validated_ = validated_;
  *out = copy;
  return kOk;
}

template <int N, class E, class P, class C>
void TECKASPublicKey<N, E, P, C>::SetOwnPoint(const Affine& q) {
  q_ = q;
  q_.SetUncompressed();
  keySet_ = true;
  validated_ = !q.IsInfinity();
}

template <int N, class E, class P, class C>
int32_t TECKASPublicKey<N, E, P, C>::PeerPoint(const P& params, Affine& q) const {
  if (!keySet_) return kMissingKey;
  // A validation on other parameters says nothing about these.
  if (!validated_ || &params != params_.get()) {
    const int32_t status = ValidatePublicPoint(q_, *params.GetCurve(), *params.GetOrder());
    if (status != kOk) return status;
    if (&params == params_.get()) validated_ = true;
  }
  q = q_;
  return kOk;
}

}  // namespace cryptolib
