// Definitions of the DSTU 4145 signer; included by the instance files only.
#pragma once

#include "cryptolib/common/constant_time.h"
#include "cryptolib/common/create_into.h"
#include "cryptolib/dstu4145/dstu4145_signature_math.h"
#include "cryptolib/dstu4145/dstu4145_signer.h"
#include "cryptolib/dstu4145/dstu4145_verifier.h"
#include "cryptolib/ec/ec_signature.h"

namespace cryptolib {

// A null pointer or an excessive length is refused before d_ is touched, so an earlier key
// survives those errors. With check other than 1 the value is taken without any range test.
template <int m>
int32_t TDSTU4145Signer<m>::SetPrivateKey(const uint8_t* data, uint32_t length, uint8_t check, uint32_t) {
  if (data == nullptr) return kNullPointer;
  if (length > Scalar::kMaxLoadBytes) return kBadLength;
  Scalar::FromBytes(d_.w, data, length);
  // Only the number's own words count.
  for (int i = Scalar::kWords; i < Scalar::kDoubleWords; ++i) d_.w[i] = 0;
  hasKey_ = true;
  if (check == 1) {
    const int32_t bits = Scalar::TopBit(d_.w) + 1;
    // bits is 0 for a zero key. With a 163-bit n, keys of 1 to 162 bits pass, which keeps d below
    // n without a comparison against n itself.
    if (bits < 1 || bits > params_->GetOrderField()->GetBitLength() - 1) {
      SecureWipe(d_.w, sizeof d_.w);
      hasKey_ = false;
      return kPrivateKeyOutOfRange;
    }
  }
  return kOk;
}

template <int m>
int32_t TDSTU4145Signer<m>::GetPrivateKey(uint8_t* out, uint32_t* length, uint32_t) const {
  if (length == nullptr) return kNullPointer;
  // The size query comes before the key test, so a caller learns L (21 bytes for m = 163) even
  // while no key is set.
  if (out == nullptr || *length < L) {
    const int32_t status = out == nullptr ? kNullPointer : kBadLength;
    *length = L;
    return status;
  }
  if (!hasKey_) return kMissingKey;
  *length = L;
  return Scalar::ToBytes(d_.w, out, length, 1);
}

template <int m>
int32_t TDSTU4145Signer<m>::GenerateKeyPair() {
  if (rng_ == nullptr) return kNotReady;
  // The highest bit index that is kept: for a 163-bit n it is 161, so d stays below 2^162.
  const uint32_t keep = static_cast<uint32_t>(params_->GetOrderField()->GetBitLength() - 2);
  // Drawn into a local, so a failing generator leaves the signer's present key as it was.
  Scalar d;
  for (int draw = 0; draw < kDraws; ++draw) {
    std::memset(d.w, 0, sizeof d.w);
    const int32_t status = rng_->GenerateRandom(d.w, L);
    if (status != kOk) {
      SecureWipe(d.w, sizeof d.w);
      return status;
    }
    // 0 < d < 2^(bitlen(n) - 1) <= n, as the range check asks.
    Scalar::ClearBitsAbove(d.w, keep);
    if (Scalar::Words::IsZero(d.w)) continue;
    d_ = d;
    SecureWipe(d.w, sizeof d.w);
    hasKey_ = true;
    return kOk;
  }
  SecureWipe(d.w, sizeof d.w);
  return kNoRandomElement;
}

template <int m>
int32_t TDSTU4145Signer<m>::CreatePublicKey(IDSPublicKey** out) const {
  return CreateInto<TDSTU4145Verifier<m>>(out, code_, params_);
}

// Q is computed afresh from d and the current base point on each call; nothing is cached, so the
// result follows a replaced base point.
template <int m>
int32_t TDSTU4145Signer<m>::GetPublicKey(IDSPublicKey** out) const {
  if (out == nullptr) return kNullPointer;
  *out = nullptr;
  if (!hasKey_) return kMissingKey;
  auto* verifier = new TDSTU4145Verifier<m>(code_, params_);
  if (verifier == nullptr) return kNotCreated;
  Affine q;
  params_->HoldGroup()->MultiplyBase(d_, q);
  params_->GetCurve()->NegateAffine(q);  // Q = -dP: (x, x + y)
  // Reached when d is a multiple of n, such as a zero key loaded without the range check.
  if (q.IsInfinity()) {
    verifier->Release();
    return kResultNotAvailable;
  }
  verifier->SetDerivedPoint(q);
  *out = verifier;
  return kOk;
}

template <int m>
int32_t TDSTU4145Signer<m>::CreateSignature(ISignature** out) const {
  return CreateInto<TECSignature<m>>(out);
}

template <int m>
int32_t TDSTU4145Signer<m>::CreatePreSignature(IPreSignature** out) const {
  return CreateInto<TDSTU4145PreSignature<m>>(out);
}

template <int m>
int32_t TDSTU4145Signer<m>::DrawBelowOrder(Scalar& k) const {
  const Scalar& n = *params_->GetOrder();
  std::memset(k.w, 0, sizeof k.w);
  const int32_t status = rng_->GenerateRandom(k.w, L);
  if (status != kOk) {
    SecureWipe(k.w, sizeof k.w);
    return status;
  }
  // Keeps bitlen(n) bits, so k < 2^bitlen(n) <= 2n and one subtraction is enough. With n = 13,
  // four bits are kept: k = 15 becomes 2, while k = 9 stays.
  Scalar::ClearBitsAbove(k.w, static_cast<uint32_t>(params_->GetOrderField()->GetBitLength() - 1));
  Scalar t;
  const uint32_t noBorrow = Scalar::Sub(t.w, k.w, n.w) & 1u;  // k >= n
  // Both candidates are read and a mask picks one, so no branch depends on the secret k. Zero can
  // come out and is left to the caller.
  SelectWords(MaskFromBit(noBorrow), t.w, k.w, k.w, Scalar::kWords);
  SecureWipe(t.w, sizeof t.w);
  return kOk;
}

template <int m>
int32_t TDSTU4145Signer<m>::GeneratePreSignature() {
  using Words = typename Element::Words;
  // Held for the whole draw: a replacement of the base point meanwhile
  // neither changes nor frees it.
  const std::shared_ptr<const typename Params::Group> held = params_->HoldGroup();
  const auto& group = *held;
  Affine R;
  // A caller may place e alone through GetPreSignature; then just Fe is computed and the generator
  // is not used. In every other case, a complete pair included, a new pair is drawn over the old
  // one.
  if (!Scalar::Words::IsZero(pre_.e.w) && Words::IsZero(pre_.fe.w)) {
    group.MultiplyBase(pre_.e, R);
    Words::Copy(pre_.fe.w, R.x.w);
    R.Clear();
    return kOk;
  }
  for (int draw = 0; draw < kDraws; ++draw) {
    const int32_t status = DrawBelowOrder(pre_.e);
    if (status != kOk) {
      pre_.Wipe();
      return status;
    }
    group.MultiplyBase(pre_.e, R);
    Words::Copy(pre_.fe.w, R.x.w);
    R.Clear();
    // e = 0 gives the point at infinity, x = 0: drawn again. Only that
    // verdict leaves the secret nonce.
    if (PublicVerdict(~ZeroMask(pre_.fe.w, Element::kWords))) return kOk;
  }
  pre_.Wipe();
  return kNoRandomElement;
}

// A given pair is copied in unchecked; null asks for one made in the signer's own slot. Either way
// ready_ follows the outcome, so a failed call also withdraws a pair that was ready before.
template <int m>
int32_t TDSTU4145Signer<m>::PreSign(const IPreSignature* preSignature) {
  if (preSignature != nullptr) {
    const int32_t status = pre_.Assign(*preSignature);
    ready_ = status == kOk;
    return status;
  }
  ready_ = false;
  if (rng_ == nullptr) return kNotReady;
  const int32_t status = GeneratePreSignature();
  ready_ = status == kOk;
  return status;
}

template <int m>
int32_t TDSTU4145Signer<m>::Sign(const uint8_t* hash, uint32_t hashLength, ISignature* signature) {
  if (hash == nullptr || signature == nullptr) return kNullPointer;
  if (!hasKey_) return kMissingKey;
  if (!ready_) return kNoPresignature;
  if (rng_ == nullptr) return kNotReady;
  auto* sig = dynamic_cast<TECSignature<m>*>(signature);
  if (sig == nullptr) return kBadValue;
  // The refusals above leave the pre-signature usable; from here on it is spent. Two signatures
  // with the same e would give away d, as s1 - s2 = (r1 - r2) * d mod n.
  ready_ = false;  // one pre-signature, one signature, whatever follows
  Element h, y;
  dstu4145_math::HashElement<m>(hash, hashLength, h);
  params_->GetField()->Mul(h, pre_.fe, y);
  sig->Clear();
  const auto& orderField = *params_->GetOrderField();
  dstu4145_math::ElementToR<m>(y, orderField.GetBitLength(), sig->r);
  DeclassifyPublic(sig->r.w, sizeof sig->r.w);  // the signature's r
  // Stays the result when r or s is zero: the signature is cleared and the caller has to call
  // PreSign again before another try.
  int32_t status = kNoPresignature;
  if (!Scalar::Words::IsZero(sig->r.w)) {
    // s = e + r * d mod n. With n = 13, d = 5, e = 4 and r = 3, the product 15 reduces to 2 and s
    // is 6.
    orderField.Mul(sig->r, d_, sig->s);
    orderField.AddInPlace(pre_.e, sig->s);
    for (int i = Scalar::kWords; i < Scalar::kDoubleWords; ++i) sig->s.w[i] = 0;
    DeclassifyPublic(sig->s.w, sizeof sig->s.w);  // the signature's s
    if (!Scalar::Words::IsZero(sig->s.w)) status = kOk;
  }
  if (status != kOk) sig->Clear();
  pre_.Wipe();
  // y is h times the secret Fe, and h follows from the hash, so y left behind would reveal Fe.
  SecureWipe(y.w, sizeof y.w);
  return status;
}

template <int m>
int32_t TDSTU4145Signer<m>::GetParam(uint32_t index, uint8_t* out, uint32_t* length, uint32_t form) const {
  if (index != 0) return kParamOutOfRange;
  if (form > 1) return kUnsupportedForm;
  if (length == nullptr) return kNullPointer;
  return params_->CopyBasePoint().GetEncoded(out, length, static_cast<uint8_t>(form));
}

template <int m>
int32_t TDSTU4145Signer<m>::GenerateParam(uint32_t index) {
  if (index != 0) return kParamOutOfRange;
  return params_->GenerateBasePoint(rng_);
}

template <int m>
int32_t TDSTU4145Signer<m>::SetParam(uint32_t index, const uint8_t* data, uint32_t length, uint32_t form) {
  if (index != 0) return kParamOutOfRange;
  if (data == nullptr) return kNullPointer;
  if (form > 1) return kBadEncoding;
  Affine p;
  const int32_t status = p.SetEncoded(data, length, static_cast<uint8_t>(form));
  if (status != kOk) return status;
  // Form 4 already has both coordinates. Otherwise y is recovered from x, which is copied first
  // because p is also the output of Decompress.
  if (p.GetForm() != 4) {
    const Element x = p.x;
    if (params_->GetCurve()->Decompress(x, p, static_cast<int32_t>(p.GetForm())) != kOk) return kPointRejected;
  }
  return params_->ReplaceBasePoint(p);
}

// The copy shares the parameter object and the generator but starts without a pre-signature, so
// the two signers cannot both spend the same e. It needs its own PreSign before it can sign.
template <int m>
int32_t TDSTU4145Signer<m>::Clone(IDSPrivateKey** out) const {
  if (out == nullptr) return kNullPointer;
  *out = nullptr;
  auto* copy = new TDSTU4145Signer(code_, rng_, params_);
  if (copy == nullptr) return kNotCreated;
  if (hasKey_) copy->d_ = d_;
  copy->hasKey_ = hasKey_;
  *out = copy;
  return kOk;
}

}  // namespace cryptolib
