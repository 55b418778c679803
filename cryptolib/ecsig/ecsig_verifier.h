// The public-key object of ECDSA and EC-GDSA of size N over the parameter
// interface P: the public point Q, validated on import (on the curve, not
// O, n*Q = O), and the check of a signature (r, s) against a hash value:
// x(u1*G + u2*Q) mod n = r with
//   ECDSA:   w = s^-1, u1 = e*w, u2 = r*w;
//   EC-GDSA: w = r^-1, u1 = e*w, u2 = s*w.
#pragma once

#include <cstdint>
#include <memory>

#include "cryptolib/bignum/big_num.h"
#include "cryptolib/common/mem_aligner.h"
#include "cryptolib/common/status.h"
#include "cryptolib/ecsig/ecsig_signer.h"
#include "cryptolib/front/ids_keys.h"

namespace cryptolib {

template <int N, class E, class P, EcScheme S>
class TECVerifier final : public IDSPublicKey, public TMemAligner<16> {
 public:
  using Params = P;
  using Affine = typename P::Affine;
  using Scalar = TBigNum<N>;

  TECVerifier(uint32_t code, std::shared_ptr<P> params) : code_(code), params_(std::move(params)) {}

  int32_t Release() override {
    delete this;
    return kOk;
  }
  // Every point is validated, whatever validate says: kPointRejected for
  // one off the curve, kPublicKeyRejected for O or a point not of order n.
  int32_t SetPublicKey(const uint8_t* data, uint32_t length, uint8_t validate, uint8_t tagged) override;
  int32_t GetPublicKey(uint8_t* out, uint32_t* length, uint32_t form) const override;
  uint32_t GetAlgorithmCode() const override { return code_; }
  uint32_t GetSignatureBits() const override { return 2 * N; }
  int32_t CreateSignature(ISignature** out) const override;
  uint32_t GetParamCount() const override { return 0; }
  // 0 valid; kCheckFailed not; kBadLength r or s outside [1, n - 1] over
  // every word a load fills; kNullPointer or kBadValue for a missing or
  // foreign signature object.
  int32_t Verify(const uint8_t* hash, uint32_t hashLength, const ISignature* signature) const override;
  int32_t Clone(IDSPublicKey** out) const override;
  int32_t GetParam(uint32_t, uint8_t*, uint32_t*, uint32_t) const override { return kParamOutOfRange; }

  // The point a signer derived from its own key: no check needed.
  void SetDerivedPoint(const Affine& q) {
    q_ = q;
    hasKey_ = true;
  }

 private:
  uint32_t code_;
  Affine q_;
  bool hasKey_ = false;
  std::shared_ptr<P> params_;
};

template <int N, class E, class P>
using TECDSAVerifier = TECVerifier<N, E, P, EcScheme::kEcdsa>;
template <int N, class E, class P>
using TECGDSAVerifier = TECVerifier<N, E, P, EcScheme::kEcgdsa>;

}  // namespace cryptolib
