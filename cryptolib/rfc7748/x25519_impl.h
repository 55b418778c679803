// Definitions of the X25519 and X448 key objects; included by the instance
// files only.
#pragma once

#include <cstring>

#include "cryptolib/common/constant_time.h"
#include "cryptolib/common/create_into.h"
#include "cryptolib/common/declassify.h"
#include "cryptolib/common/masked_mod_arith.h"
#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/rfc7748/x25519_keys.h"
#include "cryptolib/rings/field25519.h"
#include "cryptolib/rfc7748/x25519_fast.h"
#include "cryptolib/rfc7748/x448_fast.h"
#include "cryptolib/rings/constant_time_inverse.h"

namespace cryptolib {


// Runs Diffie-Hellman over curve25519 and curve448: an initiator keeps a clamped secret scalar in
// k_, and a public key object keeps a decoded point. SetPrivateKey or GeneratePrivateKey has to
// succeed before ComputePublicKey or Agree, which otherwise return kMissingKey. ComputePublicKey
// sends its product through SetPublicKey, so a computed key meets the same range and curve tests
// as a received one. Agree multiplies the peer's point by k_ and leaves the product in result_ and
// its verdict in outcome_, the pair GetKeyMaterial reads.
template <int N>
int32_t TEdCKASDH1PublicKey<N>::SetPublicKey(const uint8_t* data, uint32_t length, uint8_t check, uint8_t) {
  if (data == nullptr) return kNullPointer;
  constexpr int W = TBigNum<N>::kWords;
  const auto& curve = *params_->GetCurve();
  const TBigNum<N>& p = *params_->GetPrime();
  Affine q;
  int32_t status = q.SetEncoded(data, length, 0);
  if (status != kOk) return status;
  const bool uAlone = q.GetForm() == 0;
  if (uAlone && length > Sizes::kL) return kBadLength;  // an RFC 7748 public value has L bytes
  if (uAlone && N == 255) q.x.w[7] &= 0x7FFFFFFFu;     // bit 255 of the public value
  // One subtraction reduces a u below 2p; larger coordinates name no point.
  SubModMasked(q.x, p, p, q.x, W);
  // For X25519 with u alone, bit 255 is already clear, so u is at most 2^255 - 1 = p + 18, which
  // the subtraction turns into 18.
  if (TBigNum<N>::Compare(q.x.w, p.w) >= 0) return kPointRejected;
  if (uAlone) {
    // Recovers v from u, so that the stored point has both coordinates; a u with no v on the curve
    // ends here with the curve's status.
    status = curve.Decompress(q.x, q);
    if (status != kOk) return status;
  } else {
    SubModMasked(q.y, p, p, q.y, W);
    // A v that came with the input is not derived from u, so the pair has to satisfy the curve
    // equation itself.
    if (TBigNum<N>::Compare(q.y.w, p.w) >= 0 || curve.IsOnCurve(q) != kOk || q.IsInfinity()) return kPointRejected;
  }
  // The order test runs only on request. u = 0 is refused before it, as that is the point (0, 0)
  // of order 2. This rejection also drops a key set earlier, while the returns above leave it in
  // place.
  if (check == 1 && (ed_detail::IsZero<W>(q.x.w) || !params_->GetGroup()->HasOrder(q))) {
    hasKey_ = false;
    return kPublicKeyRejected;
  }
  point_ = q;
  hasKey_ = true;
  return kOk;
}

// Form 0 gives the point's own encoding, form 1 the L bytes of u. For form 1 a null or short
// buffer fails but still reports the needed size in *length.
template <int N>
int32_t TEdCKASDH1PublicKey<N>::GetPublicKey(uint8_t* out, uint32_t* length, uint32_t form) const {
  if (form > 1) return kUnsupportedForm;
  if (length == nullptr) return kNullPointer;
  if (!hasKey_) return kMissingKey;
  if (form == 0) return point_.GetEncoded(out, length, 0);
  if (out == nullptr || *length < Sizes::kL) {
    const int32_t status = out == nullptr ? kNullPointer : kBadLength;
    *length = Sizes::kL;
    return status;
  }
  // The words are copied as they lie in memory, which yields little-endian bytes on a
  // little-endian host.
  std::memcpy(out, point_.x.w, Sizes::kL);
  *length = Sizes::kL;
  return kOk;
}

template <int N>
int32_t TEdCKASDH1PublicKey<N>::Clone(IKASPublicKey** out) const {
  if (out == nullptr) return kNullPointer;
  *out = nullptr;
  auto* copy = new TEdCKASDH1PublicKey(code_, params_);
  if (copy == nullptr) return kNotCreated;
  copy->point_ = point_;
  copy->hasKey_ = hasKey_;
  *out = copy;
  return kOk;
}

// rng may be null: only GeneratePrivateKey and GenerateParam need it, and they return kNotReady
// without it. The pointer is not owned, so the generator must outlive this object and its clones.
template <int N>
TEdCKASDH1Initiator<N>::TEdCKASDH1Initiator(uint32_t code, IRNG* rng, std::shared_ptr<Params> params)
    : code_(code), params_(std::move(params)), rng_(rng) {
  std::memset(k_.w, 0, sizeof k_.w);
}

template <int N>
TEdCKASDH1Initiator<N>::~TEdCKASDH1Initiator() {
  SecureWipe(k_.w, sizeof k_.w);
  WipeResult();
}

// Leaves outcome_ alone; a caller that goes on using the object must set it, or GetKeyMaterial
// would hand out the wiped point.
template <int N>
void TEdCKASDH1Initiator<N>::WipeResult() {
  SecureWipe(result_.x.w, sizeof result_.x.w);
  SecureWipe(result_.y.w, sizeof result_.y.w);
  result_.SetInfinity();
}

// Makes k_ a multiple of the cofactor (8 or 4) and fixes its top bit, 254 or 447. For X25519 a top
// word of 0 becomes 0x40000000 and 0xFFFFFFFF becomes 0x7FFFFFFF.
template <int N>
void TEdCKASDH1Initiator<N>::Clamp() {
  if constexpr (N == 255) {
    k_.w[0] &= ~7u;
    k_.w[7] = (k_.w[7] & 0x7FFFFFFFu) | 0x40000000u;
  } else {
    k_.w[0] &= ~3u;
    k_.w[13] |= 0x80000000u;
  }
}

// Both refusals come before the wipe, so a rejected input keeps the earlier key.
template <int N>
int32_t TEdCKASDH1Initiator<N>::SetPrivateKey(const uint8_t* key, uint32_t length, uint8_t) {
  if (key == nullptr) return kNullPointer;
  if (length > Sizes::kMaxKey) return kBadLength;
  // Clears the high bytes that a short key does not overwrite. The single byte 9 for X25519 thus
  // gives 2^254 + 8 after clamping, whatever key was held before.
  SecureWipe(k_.w, sizeof k_.w);
  std::memcpy(k_.w, key, length);
  Clamp();
  hasKey_ = true;
  return kOk;
}

// Returns the scalar as clamped, which can differ from the bytes given to SetPrivateKey.
template <int N>
int32_t TEdCKASDH1Initiator<N>::GetPrivateKey(uint8_t* out, uint32_t* length) const {
  if (length == nullptr) return kNullPointer;
  if (out == nullptr) {
    *length = Sizes::kL;
    return kNullPointer;
  }
  if (!hasKey_) return kMissingKey;
  if (*length < Sizes::kL) {
    *length = Sizes::kL;
    return kBadLength;
  }
  std::memcpy(out, k_.w, Sizes::kL);  // clamped: the top byte is never zero
  *length = Sizes::kL;
  return kOk;
}

// X25519 takes L random bytes directly; X448 takes the inverse of a random element modulo n. The
// result is built in fresh, so a failure leaves the earlier key untouched.
template <int N>
int32_t TEdCKASDH1Initiator<N>::GeneratePrivateKey() {
  if (rng_ == nullptr) return kNotReady;
  Scalar fresh{};
  int32_t status = kNoRandomElement;
  if constexpr (N == 255) {
    status = rng_->GenerateRandom(fresh.w, Sizes::kL);
  } else {
    const auto& orderField = *params_->GetOrderField();
    // curve448's own order takes the division-step inversion, any other
    // order the general one; both give the same inverse.
    const bool curveOrder = x448_fast::IsOrder(orderField.GetModulus()->w, Scalar::kWords);
    for (int draw = 0; draw < 8; ++draw) {
      Scalar r{};
      status = orderField.Random(*rng_, r);
      if (status == kOk && curveOrder) x448_fast::InvertOrder(r.w, fresh.w);
      if (status == kOk && !curveOrder) InverseConstantTime(orderField, r, fresh);
      SecureWipe(r.w, sizeof r.w);
      // Leaves the loop on an error or on a usable scalar; only a zero result draws again, and an
      // eighth zero ends with kNoRandomElement.
      if (status != kOk || !Scalar::Words::IsZero(fresh.w)) break;
      status = kNoRandomElement;
    }
  }
  if (status == kOk) {
    SecureWipe(k_.w, sizeof k_.w);
    std::memcpy(k_.w, fresh.w, sizeof(uint32_t) * Scalar::kValueWords);
    Clamp();
    hasKey_ = true;
  }
  SecureWipe(fresh.w, sizeof fresh.w);
  return status;
}

// Makes a key object on the same parameters, to be filled through SetPublicKey.
template <int N>
int32_t TEdCKASDH1Initiator<N>::NewPublicKey(IKASPublicKey** out) const {
  if (out != nullptr) *out = nullptr;
  return CreateInto<TEdCKASDH1PublicKey<N>>(out, code_, params_);
}

template <int N>
int32_t TEdCKASDH1Initiator<N>::ComputePublicKey(IKASPublicKey** out) const {
  if (out == nullptr) return kNullPointer;
  *out = nullptr;
  if (!hasKey_) return kMissingKey;
  auto* key = new TEdCKASDH1PublicKey<N>(code_, params_);
  if (key == nullptr) return kNotCreated;
  // k G: curve25519 from edwards25519's base table, curve448 by the limb
  // field's ladder; the group's comb otherwise.
  Affine q;
  const auto& group = *params_->GetGroup();
  // This is the group's base point, which GenerateParam does not change, so public keys stay on
  // the curve's original generator.
  const Affine& g = *group.GetBasePoint();
  // The edwards25519 table holds multiples of one fixed point, so both the prime and the base
  // point must match before it can stand in for the comb.
  if (N == 255 && f25519::IsPrime(params_->GetPrime()->w) && x25519_fast::IsBasePoint(g.x.w, g.y.w)) {
    x25519_fast::MultiplyBase(k_.w, q.x.w, q.y.w);  // clamped: below 2^255
  } else if (N == 448) {
    params_->GetCurve()->Multiply(g, k_, q);
  } else {
    group.MultiplyBase(k_, q);
  }
  // Comes before the encoding because SetPublicKey branches on these coordinates in its range and
  // curve tests.
  DeclassifyPublic(q.x.w, sizeof q.x.w);  // the public value
  DeclassifyPublic(q.y.w, sizeof q.y.w);
  // Room for both coordinates, 64 or 112 bytes; SetEncoded splits input from 63 or 112 bytes up
  // into two halves.
  uint8_t encoded[2 * Sizes::kL];
  uint32_t length = sizeof encoded;
  int32_t status = q.GetEncoded(encoded, &length, 0);
  if (status == kOk) status = key->SetPublicKey(encoded, length, 0, 0);
  if (status != kOk) {
    // The unfinished key is released here, and *out is still null.
    key->Release();
    return kResultNotAvailable;
  }
  *out = key;
  return kOk;
}

// Stores nothing: even option 0 with flag 0 and a value ends in kNotSupported.
template <int N>
int32_t TEdCKASDH1Initiator<N>::SetParam(uint32_t option, const uint8_t* value, uint32_t, uint32_t flag) {
  if (option != 0) return kParamOutOfRange;
  if (value == nullptr) return kNullPointer;
  if (flag != 0) return kUnsupportedForm;
  return kNotSupported;
}

template <int N>
int32_t TEdCKASDH1Initiator<N>::Agree(const IKASPublicKey* peer) {
  // A failed agreement leaves no secret of an earlier one: the object then
  // holds no result.
  auto fail = [this](int32_t status) {
    WipeResult();
    outcome_ = Outcome::kNone;
    return status;
  };
  if (peer == nullptr) return fail(kNullPointer);
  if (!hasKey_) return fail(kMissingKey);
  uint8_t encoded[256];
  uint32_t length = sizeof encoded;
  // The peer is read through its interface as bytes, so its concrete class does not matter here.
  int32_t status = peer->GetPublicKey(encoded, &length, 0);
  if (status != kOk) return fail(status);
  const auto& curve = *params_->GetCurve();
  Affine q;
  status = q.SetEncoded(encoded, length, 0);
  if (status == kOk && q.GetForm() == 0) status = curve.Decompress(q.x, q);
  if (status != kOk) return fail(status);
  // k_ is a multiple of the cofactor, so a peer point whose order divides 8 (or 4) goes to
  // infinity, written (0, 1); the test below sees its u of 0.
  curve.Multiply(q, k_, result_);
  // K = 0: the peer's point has small order. Only that verdict leaves the
  // secret product.
  if (PublicVerdict(ZeroMask(result_.x.w, TBigNum<N>::kWords))) {
    WipeResult();
    // Kept apart from kNone so that GetKeyMaterial answers kResultNotAvailable, not kMissingKey.
    outcome_ = Outcome::kFailed;
    return kResultNotAvailable;
  }
  outcome_ = Outcome::kAgreed;
  return kOk;
}

template <int N>
int32_t TEdCKASDH1Initiator<N>::GetKeyMaterial(uint32_t type, uint8_t* out, uint32_t* length) const {
  if (type > 3) return kUnsupportedForm;
  if (length == nullptr) return kNullPointer;
  if (outcome_ == Outcome::kNone) return kMissingKey;
  if (outcome_ == Outcome::kFailed) return kResultNotAvailable;
  constexpr uint32_t L = Sizes::kL;
  switch (type) {
    case 1:
      return result_.GetEncoded(out, length, 0);
    case 2: {
      if (*length < 2 * L) return kBadLength;
      uint32_t uLength = L, vLength = L;
      const int32_t status = result_.GetCoordinates(out, &uLength, out == nullptr ? nullptr : out + L, &vLength);
      if (status == kOk) *length = 2 * L;
      return status;
    }
    // Types 0 and 3 both arrive here and give u alone, the RFC 7748 shared value.
    default:
      if (out == nullptr || *length < L) {
        const int32_t status = out == nullptr ? kNullPointer : kBadLength;
        *length = L;
        return status;
      }
      std::memcpy(out, result_.x.w, L);
      *length = L;
      return kOk;
  }
}

template <int N>
int32_t TEdCKASDH1Initiator<N>::GetParam(uint32_t option, uint8_t* out, uint32_t* length, uint32_t flag) const {
  if (option != 0) return kParamOutOfRange;
  if (flag != 0) return kBadEncoding;
  return params_->GetBasePoint()->GetEncoded(out, length, 0);
}

// Replaces the base point in params_, which clones share, so GetParam on a clone shows the new
// point too.
template <int N>
int32_t TEdCKASDH1Initiator<N>::GenerateParam(uint32_t option) {
  if (option != 0) return kParamOutOfRange;
  if (rng_ == nullptr) return kNotReady;
  return params_->RandomPoint(*rng_);
}

// Copies the scalar but neither result_ nor outcome_, so the clone must run its own Agree.
template <int N>
int32_t TEdCKASDH1Initiator<N>::Clone(IKASPrivateKey** out) const {
  if (out == nullptr) return kNullPointer;
  *out = nullptr;
  auto* copy = new TEdCKASDH1Initiator(code_, rng_, params_);
  if (copy == nullptr) return kNotCreated;
  std::memcpy(copy->k_.w, k_.w, sizeof k_.w);
  copy->hasKey_ = hasKey_;
  *out = copy;
  return kOk;
}

}  // namespace cryptolib
