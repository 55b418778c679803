// The DSTU 4145 public-key object of degree m: one public point Q of the
// curve of its parameter object, its import and export in four forms, and
// signature verification, R = s*P + r*Q with the two multiplications on two
// threads.
//
// Every imported point is validated (on the curve, not the point at infinity,
// of order n), whatever the caller's flag says: a peer's or a certificate's
// key is outside data. The signer hands over its own derived key directly.
#pragma once

#include <cstdint>
#include <memory>

#include "cryptolib/common/mem_aligner.h"
#include "cryptolib/dstu4145/dstu4145_system_params.h"
#include "cryptolib/front/ids_keys.h"

namespace cryptolib {

template <int m>
class TDSTU4145Verifier final : public IDSPublicKey, public TMemAligner<16> {
 public:
  using Params = TDSTU4145SystemParamsBase<m>;
  using Affine = typename Params::Affine;
  using Element = typename Params::Element;
  using Scalar = typename Params::Scalar;

  TDSTU4145Verifier(uint32_t code, std::shared_ptr<Params> params) : code_(code), params_(std::move(params)) {}
  ~TDSTU4145Verifier() override = default;

  int32_t Release() override {
    delete this;
    return kOk;
  }
  // data: tagged = 1 reads a leading 2, 3 or 4 as the form byte; otherwise
  // (or for any other first byte) 2L bytes are x then y and L bytes the DSTU
  // 4145 compressed x. 0, kNullPointer, kBadLength, kPointRejected (no point
  // or off the curve), kPublicKeyRejected (infinity, or an order other than
  // n); after a failure the object has no key. validate is not needed: every
  // point is validated.
  int32_t SetPublicKey(const uint8_t* data, uint32_t length, uint8_t validate, uint8_t tagged) override;
  // Forms 0 (x y), 1 (4 x y), 2 (DSTU 4145 compressed x), 3 (prefix and x).
  int32_t GetPublicKey(uint8_t* out, uint32_t* length, uint32_t form) const override;
  uint32_t GetAlgorithmCode() const override { return code_; }
  uint32_t GetSignatureBits() const override { return 2 * m; }
  int32_t CreateSignature(ISignature** out) const override;
  uint32_t GetParamCount() const override { return 0; }
  // 0, kCheckFailed; kBadLength unless 0 < r, s < n over every word the
  // signature loaded; kBadValue for a signature object of another class or
  // size; kNullPointer, kMissingKey.
  int32_t Verify(const uint8_t* hash, uint32_t hashLength, const ISignature* signature) const override;
  int32_t Clone(IDSPublicKey** out) const override;
  int32_t GetParam(uint32_t, uint8_t*, uint32_t*, uint32_t) const override { return kNotSupported; }

  // The signer's own derived point, trusted as it is.
  void SetDerivedPoint(const Affine& q) {
    q_ = q;
    q_.SetUncompressed();
    hasKey_ = true;
  }
  const Affine& GetPoint() const { return q_; }
  bool HasKey() const { return hasKey_; }

 private:
  uint32_t code_;
  bool hasKey_ = false;
  Affine q_;
  std::shared_ptr<Params> params_;
};

}  // namespace cryptolib
