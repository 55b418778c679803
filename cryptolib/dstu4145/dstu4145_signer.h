// The folder dstu4145: the DSTU 4145 digital signature over binary curves: the
// named curves and their domain (TDSTU4145Domain, TDSTU4145SystemParams), the
// signer (TDSTU4145Signer, this header), the verifier and the pre-signature.
// Relies on ec and ec/f2m for the curves, f2m, bignum, rings, front and common.
//
// The DSTU 4145 private-key object of degree m: the private key d, the
// public key Q = -d*P it derives, the pre-signature (e, x(e*P)) it prepares
// and consumes, and the signature (r, s) of a hash value.
//
// Secrets are handled in constant time: d*P and e*P go through the group's
// secret multiplication (the ladder, or the comb with masked table reads),
// and neither d nor e decides a branch. Every draw checks the generator's
// status. d is wiped on release, e and x(e*P) once a signature has used them.
// One signer is used by one thread at a time; the parameter object is shared.
#pragma once

#include <cstdint>
#include <memory>

#include "cryptolib/common/irng.h"
#include "cryptolib/common/mem_aligner.h"
#include "cryptolib/dstu4145/dstu4145_presignature.h"
#include "cryptolib/dstu4145/dstu4145_system_params.h"
#include "cryptolib/front/ids_keys.h"

namespace cryptolib {

template <int m>
class TDSTU4145Signer final : public IDSPrivateKey, public TMemAligner<16> {
 public:
  using Params = TDSTU4145SystemParamsBase<m>;
  using Affine = typename Params::Affine;
  using Element = typename Params::Element;
  using Scalar = typename Params::Scalar;
  static constexpr uint32_t L = Scalar::kBytes;
  // Draws of a key or a pre-signature before the generator is given up on.
  static constexpr int kDraws = 64;

  // rng may be null (then nothing random can be done); the caller keeps it
  // alive as long as the signer.
  TDSTU4145Signer(uint32_t code, IRNG* rng, std::shared_ptr<Params> params)
      : code_(code), rng_(rng), params_(std::move(params)) {
    SecureWipe(d_.w, sizeof d_.w);
  }
  ~TDSTU4145Signer() override { SecureWipe(d_.w, sizeof d_.w); }

  int32_t Release() override {
    delete this;
    return kOk;
  }
  // check = 1 accepts only 0 < d < 2^(bitlen(n) - 1) (kPrivateKeyOutOfRange
  // otherwise, the key then absent and wiped).
  int32_t SetPrivateKey(const uint8_t* data, uint32_t length, uint8_t check, uint32_t reserved) override;
  int32_t GetPrivateKey(uint8_t* out, uint32_t* length, uint32_t reserved) const override;
  uint32_t GetAlgorithmCode() const override { return code_; }
  int32_t GenerateKeyPair() override;
  int32_t CreatePublicKey(IDSPublicKey** out) const override;
  int32_t GetPublicKey(IDSPublicKey** out) const override;
  uint32_t GetKeyBits() const override { return m; }
  int32_t CreateSignature(ISignature** out) const override;
  int32_t CreatePreSignature(IPreSignature** out) const override;
  int32_t PreSign(const IPreSignature* preSignature) override;
  IPreSignature* GetPreSignature() override { return &pre_; }
  int32_t Sign(const uint8_t* hash, uint32_t hashLength, ISignature* signature) override;
  // Parameter 0: the base point, form 0 (x y) or 1 (4 x y).
  int32_t GetParam(uint32_t index, uint8_t* out, uint32_t* length, uint32_t form) const override;
  uint32_t GetParamCount() const override { return 1; }
  int32_t GenerateParam(uint32_t index) override;
  // A new base point, validated; the shared parameter object rebuilds its
  // group over it, so every object over it signs with the point it exports.
  int32_t SetParam(uint32_t index, const uint8_t* data, uint32_t length, uint32_t form) override;
  int32_t Clone(IDSPrivateKey** out) const override;

  const std::shared_ptr<Params>& GetSystemParams() const { return params_; }

 private:
  // e and Fe in the signer's own slot: Fe from a placed e, or a new pair.
  int32_t GeneratePreSignature();
  // k = a random element of [0, n) from L bytes of the generator, the bits
  // at bitlen(n) and above cleared and n subtracted once by a mask.
  int32_t DrawBelowOrder(Scalar& k) const;

  uint32_t code_;
  Scalar d_;
  TDSTU4145PreSignature<m> pre_;
  IRNG* rng_;
  bool hasKey_ = false;
  std::shared_ptr<Params> params_;
  bool ready_ = false;
};

}  // namespace cryptolib
