// The private side of the IEEE 1363 elliptic-curve key-agreement schemes
// (DH1, DH2, DH2U, EGU, MQV1, MQV1U, MQV2U): one private scalar d, the
// option switches, and the result points of the last agreement.
//
// One template over the curve size N, the coordinate element E (TBigNum for
// GF(p), TBigPoly for GF(2^m)), the parameter interface P and the curve
// interface C holds every operation; the nine scheme classes derive from it
// and fix the scheme. The parameter object is shared (never copied) with
// every public key, clone and new instance made from the object; the
// generator is borrowed.
//
// Secret scalars (d, the MQV combination e, their products with the
// cofactor) are reduced modulo n by masked subtractions and multiplied by the
// group's fixed-base comb or the curve's constant-time ladder; every peer
// point is validated (curve, infinity, order n) before it is multiplied.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "cryptolib/bignum/big_num.h"
#include "cryptolib/common/irng.h"
#include "cryptolib/common/mem_aligner.h"
#include "cryptolib/common/status.h"
#include "cryptolib/ec/ec_point.h"
#include "cryptolib/eckas/eckas_public_key.h"
#include "cryptolib/eckas/eckas_scheme.h"
#include "cryptolib/front/ikas_keys.h"

namespace cryptolib {

template <int N, class E, class P, class C>
class TECKASPrivateKey : public IKASPrivateKey, public TMemAligner<16> {
 public:
  using Scalar = TBigNum<N>;
  using Affine = TAffineECPoint<N, E>;
  using PublicKey = TECKASPublicKey<N, E, P, C>;
  static constexpr uint32_t kL = (N + 7) / 8;

  int32_t Release() override {
    delete this;
    return kOk;
  }
  // kNullPointer; kBadLength above 8 (W - 1) bytes; kPrivateKeyOutOfRange
  // when the requested check fails (the object then has no key).
  int32_t SetPrivateKey(const uint8_t* key, uint32_t length, uint8_t check) override;
  int32_t GetPrivateKey(uint8_t* out, uint32_t* length) const override;
  uint32_t GetAlgorithmCode() const override { return code_; }
  // The generator's failure status, or kNoRandomElement, leaves the key as
  // it was.
  int32_t GeneratePrivateKey() override;
  int32_t NewPublicKey(IKASPublicKey** out) const override;
  int32_t ComputePublicKey(IKASPublicKey** out) const override;
  uint32_t GetKeyBits() const override { return N; }
  uint32_t GetParamCount() const override { return eckas::OptionCount(scheme_); }
  int32_t SetParam(uint32_t option, const uint8_t* value, uint32_t length, uint32_t flag) override;
  int32_t Agree2(const IKASPrivateKey* second, const IKASPublicKey* secondPublic, const IKASPublicKey* peer1,
                 const IKASPublicKey* peer2) override;
  int32_t Agree(const IKASPublicKey* peer) override;
  // kMissingKey before an agreement has given the points a type reads,
  // kResultNotAvailable after the agreement failed.
  int32_t GetKeyMaterial(uint32_t type, uint8_t* out, uint32_t* length) const override;
  int32_t NewInstance(IKASPrivateKey** out) const override;
  int32_t GetParam(uint32_t option, uint8_t* out, uint32_t* length, uint32_t flag) const override;
  int32_t GenerateParam(uint32_t option) override;
  int32_t Clone(IKASPrivateKey** out) const override;

  eckas::Scheme GetScheme() const { return scheme_; }

 protected:
  TECKASPrivateKey(eckas::Scheme scheme, uint32_t code, IRNG* rng, std::shared_ptr<P> params);
  ~TECKASPrivateKey() override;

  // A new object of the same class on the same code, generator and
  // parameters, without a key; null when memory is exhausted.
  virtual TECKASPrivateKey* NewEmpty() const = 0;
  IRNG* Generator() const { return rng_; }
  const std::shared_ptr<P>& Params() const { return params_; }

 private:
  // What a result point holds.
  enum class Result : uint8_t { kNone, kValid, kFailed };

  uint8_t* SwitchOf(uint32_t option);
  const uint8_t* SwitchOf(uint32_t option) const;

  // t = (d mod n), times the cofactor modulo n unless noCofactor, in steps
  // that do not depend on d.
  void SecretScalar(const Scalar& d, bool noCofactor, Scalar& t) const;
  // t (reduced modulo n) times the cofactor modulo n unless noCofactor.
  void ApplyCofactor(bool noCofactor, Scalar& t) const;
  // reduced_ = d_ mod n, after every change of d_.
  void KeepReduced();
  // The other object of an agreement, of this same class: kBadValue for
  // another class or size.
  int32_t SameClass(const IKASPrivateKey* other, const TECKASPrivateKey** out) const;
  // r = t * q into result i, with its state; kResultNotAvailable at infinity.
  int32_t StoreProduct(int i, const Scalar& t, const Affine& q);
  // Wipes both results (the object then holds none) and answers status.
  int32_t DropShared(int32_t status);
  // x(p) mod 2^h, plus 2^h when full (h = ceil(bitlen(n) / 2)).
  void HalfLengthRepresentative(const Affine& p, bool full, Scalar& r) const;

  int32_t AgreeDH2(const IKASPrivateKey* second, const IKASPublicKey* peer1, const IKASPublicKey* peer2);
  int32_t AgreeEGU(const IKASPrivateKey* second, const IKASPublicKey* peer1, const IKASPublicKey* peer2);
  int32_t AgreeMQV(const IKASPrivateKey* second, const IKASPublicKey* secondPublic, const IKASPublicKey* peer1,
                   const IKASPublicKey* peer2);
  // R = e * (t' * W + V) into result 0 for the MQV schemes; tw is public, e
  // secret. kResultNotAvailable when t' * W (checked unless the responder
  // skips it) or R is the point at infinity.
  int32_t MQVResult(const Scalar& e, const Scalar& tw, const Affine& w, const Affine& v, bool checkFirst);

  // A peer point: the public key's own validated point, or any other
  // public-key class's export in form 0, decoded and validated.
  int32_t ReadPeer(const IKASPublicKey* key, Affine& q) const;

  // Whether the points a key-material type reads hold a result.
  int32_t ResultStatus(bool both) const;

  const eckas::Scheme scheme_;
  uint32_t code_;
  Scalar d_;
  Scalar reduced_;  // d_ mod n, kept with it: an agreement does not reduce d_ again
  std::shared_ptr<P> params_;
  IRNG* rng_;
  uint8_t inverseKey_ = 0;
  uint8_t dstuKeys_ = 0;
  uint8_t noCofactor_ = 0;
  uint8_t noCofactor2_ = 0;
  uint8_t singleSecret_ = 0;
  bool keySet_ = false;
  Affine shared_[2];
  Result state_[2] = {Result::kNone, Result::kNone};
};

// One class per scheme: S fixes the scheme of the template above.
template <int N, class E, class P, class C, eckas::Scheme S>
class TECKASScheme final : public TECKASPrivateKey<N, E, P, C> {
  using Base = TECKASPrivateKey<N, E, P, C>;

 public:
  // The passed reference is released in every case; null when memory is
  // exhausted.
  static TECKASScheme* Create(uint32_t code, IRNG* rng, std::shared_ptr<P> params) {
    return new TECKASScheme(code, rng, std::move(params));
  }

 private:
  TECKASScheme(uint32_t code, IRNG* rng, std::shared_ptr<P> params) : Base(S, code, rng, std::move(params)) {}
  Base* NewEmpty() const override;
};

template <int N, class E, class P, class C>
using TECKASDH1Initiator = TECKASScheme<N, E, P, C, eckas::kDH1>;
template <int N, class E, class P, class C>
using TECKASDH2Initiator = TECKASScheme<N, E, P, C, eckas::kDH2>;
template <int N, class E, class P, class C>
using TECKASDH2UInitiator = TECKASScheme<N, E, P, C, eckas::kDH2U>;
template <int N, class E, class P, class C>
using TECKASEGUInitiator = TECKASScheme<N, E, P, C, eckas::kEGUInitiator>;
template <int N, class E, class P, class C>
using TECKASEGUResponder = TECKASScheme<N, E, P, C, eckas::kEGUResponder>;
template <int N, class E, class P, class C>
using TECKASMQV1Initiator = TECKASScheme<N, E, P, C, eckas::kMQV1>;
template <int N, class E, class P, class C>
using TECKASMQV1UInitiator = TECKASScheme<N, E, P, C, eckas::kMQV1UInitiator>;
template <int N, class E, class P, class C>
using TECKASMQV1UResponder = TECKASScheme<N, E, P, C, eckas::kMQV1UResponder>;
template <int N, class E, class P, class C>
using TECKASMQV2UInitiator = TECKASScheme<N, E, P, C, eckas::kMQV2U>;

}  // namespace cryptolib
