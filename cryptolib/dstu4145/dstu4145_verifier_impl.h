// Definitions of the DSTU 4145 verifier; included by the instance files only.
#pragma once

#include "cryptolib/common/create_into.h"
#include "cryptolib/common/omp_nesting.h"
#include "cryptolib/dstu4145/dstu4145_signature_math.h"
#include "cryptolib/dstu4145/dstu4145_verifier.h"
#include "cryptolib/ec/ec_signature.h"
#include "cryptolib/ec/public_point_encoding.h"
#include "cryptolib/ec/public_point_validation.h"

namespace cryptolib {

template <int m>
int32_t TDSTU4145Verifier<m>::SetPublicKey(const uint8_t* data, uint32_t length, uint8_t, uint8_t tagged) {
  if (data == nullptr) return kNullPointer;
  // The old key is disabled before the import, so a refused encoding cannot leave the previous
  // point in use.
  hasKey_ = false;
  Affine q;
  // The import goes into a local point, and q_ is overwritten only after it has succeeded.
  const int32_t status = ImportPublicPoint(data, length, tagged, *params_->GetCurve(), *params_->GetOrder(), q);
  if (status != kOk) return status;
  q_ = q;
  hasKey_ = true;
  return kOk;
}

template <int m>
int32_t TDSTU4145Verifier<m>::GetPublicKey(uint8_t* out, uint32_t* length, uint32_t form) const {
  if (form > 3) return kUnsupportedForm;
  if (!hasKey_) return kMissingKey;
  return EncodePublicPoint(q_, out, length, *params_->GetCurve(), form);
}

template <int m>
int32_t TDSTU4145Verifier<m>::CreateSignature(ISignature** out) const {
  // This is the class Verify casts to, so a signature made here has the matching type and size.
  return CreateInto<TECSignature<m>>(out);
}

template <int m>
int32_t TDSTU4145Verifier<m>::Verify(const uint8_t* hash, uint32_t hashLength, const ISignature* signature) const {
  if (hash == nullptr || signature == nullptr) return kNullPointer;
  if (!hasKey_) return kMissingKey;
  // The cast gives null for a signature of another degree too, since each m is a separate class.
  const auto* sig = dynamic_cast<const TECSignature<m>*>(signature);
  if (sig == nullptr) return kBadValue;
  const Scalar& n = *params_->GetOrder();
  if (!InSignatureRange(sig->r, n) || !InSignatureRange(sig->s, n)) return kBadLength;

  const auto& curve = *params_->GetCurve();
  // This reference keeps the group alive until the end of the call, even if ReplaceBasePoint swaps
  // it meanwhile. P is used only through this group, so no separate copy of the point is needed.
  const std::shared_ptr<const typename Params::Group> held = params_->HoldGroup();
  const auto& group = *held;
  Affine sP, rQ, R;
  {
    // The parallel groups open regions of their own inside the sections.
    TNestedRegionScope nesting(params_->GetMode() != 0);
#pragma omp parallel sections num_threads(2) default(shared)
    {
#pragma omp section
      // The sections write to different points, sP and rQ, and share only inputs they read, so
      // they need no lock.
      group.MultiplyBase(sig->s, sP);
#pragma omp section
      curve.MultiplyPublic(q_, sig->r, rQ);
    }
  }
  // The parallel region ends with a barrier, so both products are complete here.
  curve.AddAffine(sP, rQ, R);
  Element h, y;
  dstu4145_math::HashElement<m>(hash, hashLength, h);
  // The hash element times the x-coordinate of R gives the field element from which r is
  // recomputed and compared with the signature's.
  params_->GetField()->Mul(h, R.x, y);
  Scalar r;
  dstu4145_math::ElementToR<m>(y, params_->GetOrderField()->GetBitLength(), r);
  return Scalar::Compare(r.w, sig->r.w) == 0 ? kOk : kCheckFailed;
}

template <int m>
int32_t TDSTU4145Verifier<m>::Clone(IDSPublicKey** out) const {
  if (out == nullptr) return kNullPointer;
  *out = nullptr;
  // The clone shares the parameter object, so a later base-point replacement affects both.
  auto* copy = new TDSTU4145Verifier(code_, params_);
  if (copy == nullptr) return kNotCreated;
  // The point was checked or derived when it was set, so it is copied without another validation;
  // an object without a key gives a clone without one.
  copy->q_ = q_;
  copy->hasKey_ = hasKey_;
  *out = copy;
  return kOk;
}

}  // namespace cryptolib
