// The public-key object of every key-agreement scheme: one point Q on the
// shared domain parameters. The seven public-key classes of the schemes have
// the same layout and operations, so they are this one template under the
// schemes' names.
//
// N is the curve size, E the coordinate element (TBigNum for GF(p), TBigPoly
// for GF(2^m)), P the parameter interface and C the curve interface.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "cryptolib/common/mem_aligner.h"
#include "cryptolib/common/status.h"
#include "cryptolib/ec/ec_point.h"
#include "cryptolib/front/ikas_keys.h"

namespace cryptolib {

template <int N, class E, class P, class C>
class TECKASPublicKey final : public IKASPublicKey, public TMemAligner<16> {
 public:
  using Affine = TAffineECPoint<N, E>;

  // Null when memory is exhausted.
  static TECKASPublicKey* Create(uint32_t code, std::shared_ptr<P> params) {
    return new TECKASPublicKey(code, std::move(params));
  }

  int32_t Release() override {
    delete this;
    return kOk;
  }
  // 0; kNullPointer; the decoding's status (kBadLength; kPointRejected when
  // no point has a compressed x). With check 1: kPointRejected off the curve
  // or outside the field, kPublicKeyRejected for the point at infinity or an
  // order other than n. After a failure the object has no point.
  int32_t SetPublicKey(const uint8_t* data, uint32_t length, uint8_t check, uint8_t tagged) override;
  // kUnsupportedForm for a form above 3; kMissingKey without a point.
  int32_t GetPublicKey(uint8_t* out, uint32_t* length, uint32_t form) const override;
  uint32_t GetAlgorithmCode() const override { return code_; }
  uint32_t GetKeyBits() const override { return 2 * N; }
  int32_t Clone(IKASPublicKey** out) const override;

  // Sets a point computed from an own private key: a point of the group.
  void SetOwnPoint(const Affine& q);
  // The point for an agreement on `params`: 0 with q; kMissingKey without a
  // point; the validation's status for a point that is not in the group of
  // order n (on the key's own parameters the status found where the point was
  // set, on others a validation made now).
  int32_t PeerPoint(const P& params, Affine& q) const;

 private:
  TECKASPublicKey(uint32_t code, std::shared_ptr<P> params) : code_(code), params_(std::move(params)) {}
  ~TECKASPublicKey() override = default;

  uint32_t code_;
  Affine q_;
  bool keySet_ = false;
  // The validation's status of the point on params_, found once where the
  // point is set: agreements only read the object, so one key object may
  // serve agreements on several threads at once (the engine's key cache
  // shares them).
  int32_t pointStatus_ = kMissingKey;
  std::shared_ptr<P> params_;
};

// The public-key classes of the seven schemes.
template <int N, class E, class P, class C>
using TECKASDH1PublicKey = TECKASPublicKey<N, E, P, C>;
template <int N, class E, class P, class C>
using TECKASDH2PublicKey = TECKASPublicKey<N, E, P, C>;
template <int N, class E, class P, class C>
using TECKASDH2UPublicKey = TECKASPublicKey<N, E, P, C>;
template <int N, class E, class P, class C>
using TECKASEGUPublicKey = TECKASPublicKey<N, E, P, C>;
template <int N, class E, class P, class C>
using TECKASMQV1PublicKey = TECKASPublicKey<N, E, P, C>;
template <int N, class E, class P, class C>
using TECKASMQV1UPublicKey = TECKASPublicKey<N, E, P, C>;
template <int N, class E, class P, class C>
using TECKASMQV2UPublicKey = TECKASPublicKey<N, E, P, C>;

}  // namespace cryptolib
