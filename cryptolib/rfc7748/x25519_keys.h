// The folder rfc7748: X25519 and X448 key agreement (RFC 7748) on Montgomery
// curves: the curve equation and points, parameter sets, the keys (this header)
// and their fast paths. Relies on ec/edwards, ec, rings, bignum, front and
// common.
//
// X25519 (N = 255) and X448 (N = 448) of RFC 7748 as key-agreement objects:
// the private side (one clamped scalar, the agreement and its result) and a
// public key (a curve point, from its u alone or from u and v).
//
// Formats, little-endian as RFC 7748 writes them: a private key of L bytes
// (up to 2L accepted, the low bytes used), the public value u (L bytes) or
// u || v (2L bytes), the shared secret K = u of k P (L bytes). An X25519 u
// has its bit 255 masked and every u at or above p is reduced, as RFC 7748
// asks; a u on the quadratic twist has no v and is refused.
//
// The shared point comes from the ladder of RFC 7748 with a constant-time
// swap (the curve's Multiply); the public key from the group's comb. An
// all-zero K is refused. The key and the shared point are wiped on release.
#pragma once

#include <cstdint>
#include <memory>

#include "cryptolib/bignum/big_num.h"
#include "cryptolib/common/irng.h"
#include "cryptolib/common/mem_aligner.h"
#include "cryptolib/common/status.h"
#include "cryptolib/front/ikas_keys.h"
#include "cryptolib/rfc7748/rfc7748_system_params.h"

namespace cryptolib {

template <int N>
struct TX25519Sizes {
  static constexpr uint32_t kL = N == 255 ? 32 : 56;
  static constexpr uint32_t kMaxKey = 2 * kL;
};

template <int N>
class TEdCKASDH1PublicKey final : public IKASPublicKey, public TMemAligner<16> {
 public:
  using Params = IFpRFC7748MCSystemParams<N, TBigNum<N>>;
  using Affine = typename Params::Affine;
  using Sizes = TX25519Sizes<N>;

  TEdCKASDH1PublicKey(uint32_t code, std::shared_ptr<Params> params) : code_(code), params_(std::move(params)) {}

  int32_t Release() override {
    delete this;
    return kOk;
  }
  // u alone (below the point's split length) or u || v; a given v must fit
  // the curve. check 1 also refuses the point at infinity and every point
  // whose order is not n (kPublicKeyRejected, the key then gone).
  int32_t SetPublicKey(const uint8_t* data, uint32_t length, uint8_t check, uint8_t tagged) override;
  // Form 0 u || v, form 1 the RFC 7748 public value u.
  int32_t GetPublicKey(uint8_t* out, uint32_t* length, uint32_t form) const override;
  uint32_t GetAlgorithmCode() const override { return code_; }
  uint32_t GetKeyBits() const override { return 2 * N; }
  int32_t Clone(IKASPublicKey** out) const override;

 private:
  uint32_t code_;
  std::shared_ptr<Params> params_;
  Affine point_;
  bool hasKey_ = false;
};

template <int N>
class TEdCKASDH1Initiator final : public IKASPrivateKey, public TMemAligner<16> {
 public:
  using Params = IFpRFC7748MCSystemParams<N, TBigNum<N>>;
  using Affine = typename Params::Affine;
  using Scalar = TBigNum<N>;
  using Sizes = TX25519Sizes<N>;

  TEdCKASDH1Initiator(uint32_t code, IRNG* rng, std::shared_ptr<Params> params);
  ~TEdCKASDH1Initiator() override;

  int32_t Release() override {
    delete this;
    return kOk;
  }
  // Up to 2L bytes, clamped: X25519 clears bits 0, 1, 2 and 255 and sets bit
  // 254, X448 clears bits 0 and 1 and sets bit 447.
  int32_t SetPrivateKey(const uint8_t* key, uint32_t length, uint8_t check) override;
  int32_t GetPrivateKey(uint8_t* out, uint32_t* length) const override;
  uint32_t GetAlgorithmCode() const override { return code_; }
  // X25519: L random bytes, clamped. X448: the inverse modulo n of a random
  // nonzero element, clamped (so bit 446 is always 0).
  int32_t GeneratePrivateKey() override;
  int32_t NewPublicKey(IKASPublicKey** out) const override;
  int32_t ComputePublicKey(IKASPublicKey** out) const override;
  uint32_t GetKeyBits() const override { return N; }
  uint32_t GetParamCount() const override { return 1; }
  // The base point belongs to the curve: kNotSupported.
  int32_t SetParam(uint32_t option, const uint8_t* value, uint32_t length, uint32_t flag) override;
  int32_t Agree2(const IKASPrivateKey*, const IKASPublicKey*, const IKASPublicKey*, const IKASPublicKey*) override {
    return kWrongCategory;
  }
  // K = u of k P; kResultNotAvailable when K is zero (P of small order).
  int32_t Agree(const IKASPublicKey* peer) override;
  // Type 0 K (L bytes), 1 u || v, 2 u and v through the point's coordinates,
  // 3 K. kMissingKey before an agreement, kResultNotAvailable after a failed
  // one.
  int32_t GetKeyMaterial(uint32_t type, uint8_t* out, uint32_t* length) const override;
  int32_t NewInstance(IKASPrivateKey** out) const override {
    if (out != nullptr) *out = nullptr;
    return kWrongCategory;
  }
  // Option 0, flag 0: the base point u || v.
  int32_t GetParam(uint32_t option, uint8_t* out, uint32_t* length, uint32_t flag) const override;
  // Option 0: a random base point for the parameter object.
  int32_t GenerateParam(uint32_t option) override;
  int32_t Clone(IKASPrivateKey** out) const override;

 private:
  enum class Outcome { kNone, kAgreed, kFailed };
  void Clamp();
  void WipeResult();

  uint32_t code_;
  Scalar k_;  // the key register: up to 2L bytes, the value words used
  std::shared_ptr<Params> params_;
  IRNG* rng_;
  bool hasKey_ = false;
  Affine result_;
  Outcome outcome_ = Outcome::kNone;
};

}  // namespace cryptolib
