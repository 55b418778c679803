// The ECDSA private-key object of size N over the parameter interface P
// (coordinates of type E): the private scalar d, the public key Q = d*G it
// derives, and the signature (r, s) of a hash value (FIPS 186-3, ANSI X9.62):
// r = x(k*G) mod n, s = k^-1 (e + r*d) mod n.
//
// Secrets are handled in constant time: k*G goes through the group's secret
// multiplication, k^-1 through the constant-time inversion, and no branch
// depends on d or k except the rejection of a draw outside [1, n - 1].
// Every draw checks the generator's status; d is wiped on release, k, k^-1,
// e and the intermediates when a signature is done. One signer is used by
// one thread at a time; the parameter object is shared.
#pragma once

#include <cstdint>
#include <memory>

#include "cryptolib/bignum/big_num.h"
#include "cryptolib/common/ids_keys.h"
#include "cryptolib/common/irng.h"
#include "cryptolib/common/mem_aligner.h"
#include "cryptolib/common/status.h"

namespace cryptolib {

template <int N, class E, class P>
class TECDSASigner final : public IDSPrivateKey, public TMemAligner<16> {
 public:
  using Params = P;
  using Affine = typename P::Affine;
  using Scalar = TBigNum<N>;
  static constexpr uint32_t L = Scalar::kBytes;
  // Draws of a key or a nonce outside [1, n - 1] before the generator is
  // given up on: each is refused with probability below 1/2.
  static constexpr int kDraws = 64;

  // rng may be null (then nothing random can be done); the caller keeps it
  // alive as long as the signer.
  TECDSASigner(uint32_t code, IRNG* rng, std::shared_ptr<P> params);
  ~TECDSASigner() override;

  int32_t Release() override {
    delete this;
    return kOk;
  }
  // check = 1 accepts only 1 <= d <= n - 1 (kPrivateKeyOutOfRange, the key
  // then absent and wiped).
  int32_t SetPrivateKey(const uint8_t* data, uint32_t length, uint8_t check, uint32_t reserved) override;
  int32_t GetPrivateKey(uint8_t* out, uint32_t* length, uint32_t reserved) const override;
  uint32_t GetAlgorithmCode() const override { return code_; }
  int32_t GenerateKeyPair() override;
  int32_t CreatePublicKey(IDSPublicKey** out) const override;
  int32_t GetPublicKey(IDSPublicKey** out) const override;
  uint32_t GetKeyBits() const override { return N; }
  int32_t CreateSignature(ISignature** out) const override;
  // No pre-signatures in this scheme: nothing is created.
  int32_t CreatePreSignature(IPreSignature**) const override { return kOk; }
  int32_t PreSign(const IPreSignature*) override;
  IPreSignature* GetPreSignature() override { return nullptr; }
  int32_t Sign(const uint8_t* hash, uint32_t hashLength, ISignature* signature) override;
  // Parameter 0: the base point, form 0 (x y) or 1 (4 x y).
  int32_t GetParam(uint32_t index, uint8_t* out, uint32_t* length, uint32_t form) const override;
  uint32_t GetParamCount() const override { return 1; }
  int32_t GenerateParam(uint32_t index) override;
  // A new base point, validated; the shared parameter object rebuilds its
  // group over it.
  int32_t SetParam(uint32_t index, const uint8_t* data, uint32_t length, uint32_t form) override;
  int32_t Clone(IDSPrivateKey** out) const override;

 private:
  // k uniform in [1, n - 1]: L bytes of the generator, the bits at bitlen(n)
  // and above cleared, drawn again while outside the range.
  int32_t DrawInRange(Scalar& k) const;

  uint32_t code_;
  Scalar d_;  // double length: a load takes up to Lmax bytes
  IRNG* rng_;
  bool hasKey_ = false;
  std::shared_ptr<P> params_;
};

}  // namespace cryptolib
