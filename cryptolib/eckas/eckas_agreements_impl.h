// Definitions of the key-agreement secret values (DH1, DH2, DH2U, EGU, MQV1,
// MQV1U, MQV2U) and of their read-out; included by the instance files only.
//
// Every agreement tests all the arguments it needs (null, keys, classes,
// peer points) before its first product, so that a refused call changes no
// result. A secret scalar is d mod n, times the cofactor modulo n unless the
// object's switch says otherwise; peer points are never multiplied by the
// cofactor, and are validated instead.
#pragma once

#include <cstring>

#include "cryptolib/common/constant_time.h"
#include "cryptolib/common/declassify.h"
#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/ec/public_point_validation.h"
#include "cryptolib/ec/secret_scalar.h"
#include "cryptolib/eckas/eckas_private_key.h"

namespace cryptolib {

template <int N, class E, class P, class C>
void TECKASPrivateKey<N, E, P, C>::SecretScalar(const Scalar& d, bool noCofactor, Scalar& t) const {
  constexpr int W = Scalar::kWords;
  const uint32_t* n = params_->GetOrder()->w;
  uint32_t reduced[W];  // d and t may be the same number
  TSecretScalar<N>::Reduce(d.w, n, reduced);
  std::memset(t.w, 0, sizeof t.w);
  std::memcpy(t.w, reduced, sizeof reduced);
  SecureWipe(reduced, sizeof reduced);
  ApplyCofactor(noCofactor, t);
}

template <int N, class E, class P, class C>
void TECKASPrivateKey<N, E, P, C>::ApplyCofactor(bool noCofactor, Scalar& t) const {
  constexpr int W = Scalar::kWords;
  const uint32_t* n = params_->GetOrder()->w;
  if (noCofactor) return;
  // t * h fits in W words: t < 2^N and h < 2^32, and 32W >= N + 32.
  const uint64_t h = params_->GetCofactor();
  uint64_t carry = 0;
  for (int i = 0; i < W; ++i) {
    const uint64_t v = t.w[i] * h + carry;
    t.w[i] = static_cast<uint32_t>(v);
    carry = v >> 32;
  }
  TSecretScalar<N>::Reduce(t.w, n, t.w);
}

template <int N, class E, class P, class C>
int32_t TECKASPrivateKey<N, E, P, C>::SameClass(const IKASPrivateKey* other, const TECKASPrivateKey** out) const {
  const auto* same = dynamic_cast<const TECKASPrivateKey*>(other);
  if (same == nullptr || same->scheme_ != scheme_) return kBadValue;
  if (!same->keySet_) return kMissingKey;
  *out = same;
  return kOk;
}

template <int N, class E, class P, class C>
int32_t TECKASPrivateKey<N, E, P, C>::ReadPeer(const IKASPublicKey* key, Affine& q) const {
  if (const auto* own = dynamic_cast<const PublicKey*>(key)) return own->PeerPoint(*params_, q);
  uint8_t encoded[1024];
  uint32_t length = sizeof encoded;
  const int32_t status = key->GetPublicKey(encoded, &length, 0);
  if (status != kOk) return status;
  return ImportPublicPoint(encoded, length, 0, *params_->GetCurve(), *params_->GetOrder(), q);
}

// A failed agreement leaves no secret behind: the shared points of an
// earlier agreement are wiped and the object holds no result.
template <int N, class E, class P, class C>
int32_t TECKASPrivateKey<N, E, P, C>::DropShared(int32_t status) {
  for (int i = 0; i < 2; ++i) {
    SecureWipe(shared_[i].x.w, sizeof shared_[i].x.w);
    SecureWipe(shared_[i].y.w, sizeof shared_[i].y.w);
    shared_[i].SetInfinity();
    state_[i] = Result::kNone;
  }
  return status;
}

template <int N, class E, class P, class C>
int32_t TECKASPrivateKey<N, E, P, C>::StoreProduct(int i, const Scalar& t, const Affine& q) {
  params_->GetCurve()->Multiply(q, t, shared_[i]);
  // Meeting the point at infinity is reported, so only that verdict leaves
  // the secret product: taken by masks over every word, then made public.
  constexpr int kWords = TPointElement<E>::kCompareWords;
  const Affine& p = shared_[i];
  const bool atInfinity = PublicVerdict(ZeroMask(p.x.w, kWords) & ZeroMask(p.y.w, kWords));
  state_[i] = atInfinity ? Result::kFailed : Result::kValid;
  return state_[i] == Result::kValid ? kOk : kResultNotAvailable;
}

template <int N, class E, class P, class C>
void TECKASPrivateKey<N, E, P, C>::HalfLengthRepresentative(const Affine& p, bool full, Scalar& r) const {
  constexpr int kCopy = Scalar::kWords < TPointElement<E>::kWords ? Scalar::kWords : TPointElement<E>::kWords;
  const int h = (Scalar::TopBit(params_->GetOrder()->w) + 2) / 2;
  std::memset(r.w, 0, sizeof r.w);
  std::memcpy(r.w, p.x.w, sizeof(uint32_t) * kCopy);
  Scalar::ClearBitsAbove(r.w, static_cast<uint32_t>(h - 1));
  if (full) r.w[h / 32] |= 1u << (h % 32);
}

template <int N, class E, class P, class C>
int32_t TECKASPrivateKey<N, E, P, C>::Agree(const IKASPublicKey* peer) {
  if (scheme_ != eckas::kDH1) return kWrongCategory;
  if (peer == nullptr) return DropShared(kNullPointer);
  if (!keySet_) return DropShared(kMissingKey);
  Affine q;
  const int32_t status = ReadPeer(peer, q);
  if (status != kOk) return DropShared(status);
  Scalar t;
  std::memcpy(t.w, reduced_.w, sizeof t.w);
  ApplyCofactor(noCofactor_ != 0, t);
  const int32_t result = StoreProduct(0, t, q);
  SecureWipe(t.w, sizeof t.w);
  return result;
}

template <int N, class E, class P, class C>
int32_t TECKASPrivateKey<N, E, P, C>::Agree2(const IKASPrivateKey* second, const IKASPublicKey* secondPublic,
                                             const IKASPublicKey* peer1, const IKASPublicKey* peer2) {
  switch (scheme_) {
    case eckas::kDH1:
      return kWrongCategory;
    case eckas::kDH2:
    case eckas::kDH2U:
      return AgreeDH2(second, peer1, peer2);
    case eckas::kEGUInitiator:
    case eckas::kEGUResponder:
      return AgreeEGU(second, peer1, peer2);
    default:
      return AgreeMQV(second, secondPublic, peer1, peer2);
  }
}

// DH2: own key with peer1, then the second object's key with peer2. DH2U:
// the second object's key with peer1, then the own key with peer2. With
// singleSecret only the first value is computed.
template <int N, class E, class P, class C>
int32_t TECKASPrivateKey<N, E, P, C>::AgreeDH2(const IKASPrivateKey* second, const IKASPublicKey* peer1,
                                               const IKASPublicKey* peer2) {
  const bool swapped = scheme_ == eckas::kDH2U;
  const bool both = singleSecret_ == 0;
  const bool needsSecond = swapped || both;
  if (peer1 == nullptr || (needsSecond && second == nullptr) || (both && peer2 == nullptr)) return DropShared(kNullPointer);
  if (!keySet_) return DropShared(kMissingKey);
  const TECKASPrivateKey* other = this;
  int32_t status = needsSecond ? SameClass(second, &other) : kOk;
  Affine q1, q2;
  if (status == kOk) status = ReadPeer(peer1, q1);
  if (status == kOk && both) status = ReadPeer(peer2, q2);
  if (status != kOk) return DropShared(status);

  state_[1] = Result::kNone;
  Scalar t;
  SecretScalar(swapped ? other->d_ : d_, noCofactor_ != 0, t);
  status = StoreProduct(0, t, q1);
  if (status == kOk && both) {
    SecretScalar(swapped ? d_ : other->d_, noCofactor2_ != 0, t);
    status = StoreProduct(1, t, q2);
  }
  SecureWipe(t.w, sizeof t.w);
  // A run that fails part-way leaves no half result.
  if (status != kOk) {
    state_[0] = state_[1] = Result::kFailed;
    shared_[0].SetInfinity();
    shared_[1].SetInfinity();
  }
  return status;
}

// Initiator: the second object's key with peer1 (its own key is not used,
// but must be set). Responder: the own key with peer2.
template <int N, class E, class P, class C>
int32_t TECKASPrivateKey<N, E, P, C>::AgreeEGU(const IKASPrivateKey* second, const IKASPublicKey* peer1,
                                               const IKASPublicKey* peer2) {
  const bool initiator = scheme_ == eckas::kEGUInitiator;
  const IKASPublicKey* peer = initiator ? peer1 : peer2;
  if (peer == nullptr || (initiator && second == nullptr)) return DropShared(kNullPointer);
  if (!keySet_) return DropShared(kMissingKey);
  const TECKASPrivateKey* keyOwner = this;
  int32_t status = initiator ? SameClass(second, &keyOwner) : kOk;
  Affine q;
  if (status == kOk) status = ReadPeer(peer, q);
  if (status != kOk) return DropShared(status);
  Scalar t;
  SecretScalar(keyOwner->d_, noCofactor_ != 0, t);
  status = StoreProduct(0, t, q);
  SecureWipe(t.w, sizeof t.w);
  return status;
}

// e = x(V) s + u mod n (times the cofactor unless noCofactor), then
// R = e (x(V') W' + V'), with the half-length representative x of MQV1
// (full) or of the U schemes (truncated).
//
//   MQV1, MQV2U:      s own, u second's; V = secondPublic, W' = peer1, V' = peer2
//   MQV1U initiator:  s own, u second's; V = secondPublic, W' = V' = peer1
//   MQV1U responder:  s = u own;         V = secondPublic, W' = peer1, V' = peer2
template <int N, class E, class P, class C>
int32_t TECKASPrivateKey<N, E, P, C>::AgreeMQV(const IKASPrivateKey* second, const IKASPublicKey* secondPublic,
                                               const IKASPublicKey* peer1, const IKASPublicKey* peer2) {
  const bool responder = scheme_ == eckas::kMQV1UResponder;
  const bool onePass = scheme_ == eckas::kMQV1UInitiator;
  const bool full = scheme_ == eckas::kMQV1;
  if (secondPublic == nullptr || peer1 == nullptr) return DropShared(kNullPointer);
  if ((!responder && second == nullptr) || (!onePass && peer2 == nullptr)) return DropShared(kNullPointer);
  if (!keySet_) return DropShared(kMissingKey);
  const TECKASPrivateKey* ephemeral = this;
  int32_t status = responder ? kOk : SameClass(second, &ephemeral);
  Affine v, w, vPeer;
  if (status == kOk) status = ReadPeer(secondPublic, v);
  if (status == kOk) status = ReadPeer(peer1, w);
  if (status == kOk) status = onePass ? ReadPeer(peer1, vPeer) : ReadPeer(peer2, vPeer);
  if (status != kOk) return DropShared(status);

  const auto& orderField = *params_->GetOrderField();
  Scalar tv, tw, s, u, e;
  HalfLengthRepresentative(v, full, tv);
  HalfLengthRepresentative(onePass ? w : vPeer, full, tw);
  SecretScalar(d_, true, s);
  SecretScalar(ephemeral->d_, true, u);
  orderField.Mul(tv, s, e);
  orderField.AddInPlace(u, e);
  SecretScalar(e, noCofactor_ != 0, e);
  status = MQVResult(e, tw, w, vPeer, !responder);
  SecureWipe(s.w, sizeof s.w);
  SecureWipe(u.w, sizeof u.w);
  SecureWipe(e.w, sizeof e.w);
  SecureWipe(tv.w, sizeof tv.w);
  SecureWipe(tw.w, sizeof tw.w);
  return status;
}

template <int N, class E, class P, class C>
int32_t TECKASPrivateKey<N, E, P, C>::MQVResult(const Scalar& e, const Scalar& tw, const Affine& w, const Affine& v,
                                                bool checkFirst) {
  const auto& curve = *params_->GetCurve();
  Affine r, sum;
  curve.MultiplyPublic(w, tw, r);
  if (checkFirst && r.IsInfinity()) {
    shared_[0].SetInfinity();
    state_[0] = Result::kFailed;
    return kResultNotAvailable;
  }
  curve.AddAffine(r, v, sum);
  return StoreProduct(0, e, sum);
}

template <int N, class E, class P, class C>
int32_t TECKASPrivateKey<N, E, P, C>::ResultStatus(bool both) const {
  const int count = both ? 2 : 1;
  for (int i = 0; i < count; ++i)
    if (state_[i] == Result::kFailed) return kResultNotAvailable;
  for (int i = 0; i < count; ++i)
    if (state_[i] == Result::kNone) return kMissingKey;
  return kOk;
}

// Types of DH1: 0 x, 1 x y, 2 x y through GetCoordinates, 3 x through the
// curve, 4 form byte and x. One-value classes: 0 x, 1 x y, 2 x through the
// curve, 3 form byte and x. Two-value classes: types 0 to 4 over (Z1, Z2)
// and 5 to 9 over (Z2, Z1): 0 x x, 1 x y x y, 2 x x (room for 2L + 2), 3
// form byte and x twice, 4 x x y y. Coordinates are L bytes, least
// significant first; the form byte is 2 plus the curve's parity bit, 0 for
// x = 0.
template <int N, class E, class P, class C>
int32_t TECKASPrivateKey<N, E, P, C>::GetKeyMaterial(uint32_t type, uint8_t* out, uint32_t* length) const {
  constexpr uint32_t L = kL;
  if (length == nullptr) return kNullPointer;
  const bool two = eckas::HasTwoValues(scheme_);
  const uint32_t types = scheme_ == eckas::kDH1 ? 5 : two ? 10 : 4;
  if (type >= types) return kUnsupportedForm;
  const int32_t ready = ResultStatus(two);
  if (ready != kOk) return ready;
  const auto& curve = *params_->GetCurve();
  auto formByte = [&curve](const Affine& p) {
    E c;
    return static_cast<uint8_t>(curve.Compress(p, c, 1));
  };

  if (!two) {
    const Affine& z = shared_[0];
    enum { kValue, kEncoding, kCoordinates, kCompressed } kind;
    if (scheme_ == eckas::kDH1) {
      static constexpr decltype(kValue) kDh1[] = {kValue, kEncoding, kCoordinates, kValue, kCompressed};
      kind = kDh1[type];
    } else {
      static constexpr decltype(kValue) kOne[] = {kValue, kEncoding, kValue, kCompressed};
      kind = kOne[type];
    }
    switch (kind) {
      case kEncoding:
        return z.GetEncoded(out, length, 0);
      case kCoordinates: {
        if (*length < 2 * L) return kBadLength;
        uint32_t xLength = L, yLength = L;
        const int32_t status = z.GetCoordinates(out, &xLength, out == nullptr ? nullptr : out + L, &yLength);
        *length = 2 * L;
        return status;
      }
      case kCompressed:
        if (out == nullptr) {
          *length = L;
          return kNullPointer;
        }
        if (*length < L + 1) {
          *length = L + 1;
          return kBadLength;
        }
        out[0] = formByte(z);
        std::memcpy(out + 1, z.x.w, L);
        *length = L + 1;
        return kOk;
      case kValue:
        if (out == nullptr) {
          *length = L;
          return kNullPointer;
        }
        if (*length < L) {
          *length = L;
          return kBadLength;
        }
        std::memcpy(out, z.x.w, L);
        *length = L;
        return kOk;
    }
    return kUnsupportedForm;
  }

  const Affine& a = type < 5 ? shared_[0] : shared_[1];
  const Affine& b = type < 5 ? shared_[1] : shared_[0];
  static constexpr uint32_t kNeeds[] = {2 * L, 4 * L, 2 * L + 2, 2 * L + 2, 4 * L};
  const uint32_t kind = type % 5;
  if (*length < kNeeds[kind]) {
    *length = kNeeds[kind];
    return kBadLength;
  }
  if (kind == 1) {
    int32_t status = a.GetEncoded(out, length, 0);
    if (status != kOk) return status;
    uint32_t rest = *length;
    status = b.GetEncoded(out + *length, &rest, 0);
    if (status != kOk) return status;
    *length = 4 * L;
    return kOk;
  }
  if (out == nullptr) {
    *length = L;
    return kNullPointer;
  }
  switch (kind) {
    case 3:
      out[0] = formByte(a);
      std::memcpy(out + 1, a.x.w, L);
      out[L + 1] = formByte(b);
      std::memcpy(out + L + 2, b.x.w, L);
      *length = 2 * L + 2;
      return kOk;
    case 4:
      std::memcpy(out, a.x.w, L);
      std::memcpy(out + L, b.x.w, L);
      std::memcpy(out + 2 * L, a.y.w, L);
      std::memcpy(out + 3 * L, b.y.w, L);
      *length = 4 * L;
      return kOk;
    default:  // 0 and 2: the two x values
      std::memcpy(out, a.x.w, L);
      std::memcpy(out + L, b.x.w, L);
      *length = 2 * L;
      return kOk;
  }
}

}  // namespace cryptolib
