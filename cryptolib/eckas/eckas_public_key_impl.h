// Definitions of the key-agreement public-key object; included by the
// instance files only.
#pragma once

#include "cryptolib/ec/public_point_validation.h"
#include "cryptolib/eckas/eckas_public_key.h"
#include "cryptolib/ec/public_point_encoding.h"

namespace cryptolib {

// Keeps a public point together with the validation status found when it was set, so that
// PeerPoint can usually answer an agreement without validating again. SetPublicKey decodes and
// validates foreign input, while SetOwnPoint takes a computed point and mostly skips that work.
// keySet_ must be true before q_ is read.
template <int N, class E, class P, class C>
int32_t TECKASPublicKey<N, E, P, C>::SetPublicKey(const uint8_t* data, uint32_t length, uint8_t check,
                                                  uint8_t tagged) {
  if (data == nullptr) return kNullPointer;
  Affine q;
  int32_t status = DecodePublicPoint(data, length, tagged, *params_->GetCurve(), q);
  // Without the check a point that is not in the group is still taken; the
  // agreements refuse it with this status.
  const int32_t validation =
      status == kOk ? ValidatePublicPoint(q, *params_->GetCurve(), *params_->GetOrder()) : status;
  if (status == kOk && check == 1) status = validation;
  if (status != kOk) {
    // A failed call also drops the point held before; q_ keeps its old coordinates, but keySet_
    // bars their use.
    keySet_ = false;
    pointStatus_ = kMissingKey;
    return status;
  }
  q_ = q;
  keySet_ = true;
  pointStatus_ = validation;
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
  // The status stays valid in the copy because it shares the same parameter object.
  copy->pointStatus_ = pointStatus_;
  *out = copy;
  return kOk;
}

template <int N, class E, class P, class C>
void TECKASPublicKey<N, E, P, C>::SetOwnPoint(const Affine& q) {
  q_ = q;
  q_.SetUncompressed();
  keySet_ = true;
  // A multiple of the generator lies in its group, so only infinity needs the validation. It
  // arises when the scalar is 0 modulo n, for example from an unchecked private key d = n.
  pointStatus_ = q.IsInfinity() ? ValidatePublicPoint(q_, *params_->GetCurve(), *params_->GetOrder()) : kOk;
}

template <int N, class E, class P, class C>
int32_t TECKASPublicKey<N, E, P, C>::PeerPoint(const P& params, Affine& q) const {
  if (!keySet_) return kMissingKey;
  // A validation on other parameters says nothing about these.
  const int32_t status = &params == params_.get() ? pointStatus_
                                                  : ValidatePublicPoint(q_, *params.GetCurve(), *params.GetOrder());
  if (status != kOk) return status;
  q = q_;
  return kOk;
}

}  // namespace cryptolib
