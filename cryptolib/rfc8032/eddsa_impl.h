// Definitions of the EdDSA signer and verifier; included by the instance
// files only.
#pragma once

#include <cstring>

#include "cryptolib/common/constant_time.h"
#include "cryptolib/common/create_into.h"
#include "cryptolib/common/declassify.h"
#include "cryptolib/common/masked_mod_arith.h"
#include "cryptolib/common/omp_nesting.h"
#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/ec/ec_signature.h"
#include "cryptolib/rfc8032/ed25519_fast.h"
#include "cryptolib/rfc8032/ed448_fast.h"
#include "cryptolib/rfc8032/ed448_order.h"
#include "cryptolib/rfc8032/eddsa_keys.h"
#include "cryptolib/rfc8032/eddsa_signature.h"

namespace cryptolib {

namespace eddsa_detail {

// r = the little-endian number of length bytes modulo the order n, bit by
// bit from the top with a masked subtraction: the same steps for every
// value (hashes of secrets). The 114-byte values modulo edwards448's own
// order take the folding by its special form (ed448_order.h).
template <int N>
void ReduceModOrder(const uint8_t* bytes, uint32_t length, const TBigNum<N>& n, TBigNum<N>& r) {
  constexpr int W = TBigNum<N>::kWords;
  if constexpr (N == 448) {
    // Only a full hash takes this path. Expand passes the 57-byte low half of its hash, so for
    // edwards448 too that scalar goes through the loop below, as does any value when the parameter
    // set has a different order.
    if (length == ed448_order::kWideBytes && ed448_order::IsOrder(n.w, W)) {
      std::memset(r.w, 0, sizeof r.w);
      ed448_order::ReduceWide(bytes, r.w);
      return;
    }
  }
  // acc stays below n after every round, so doubling it and adding a bit gives less than 2n, and
  // one subtraction per bit is enough. With n = 5 and the value 13 (bits 1101), acc runs 1, 3, 6 -
  // 5 = 1, 3, and 13 mod 5 is 3.
  uint32_t acc[W] = {}, diff[W];
  for (int bit = static_cast<int>(8 * length) - 1; bit >= 0; --bit) {
    uint32_t carry = (bytes[bit / 8] >> (bit % 8)) & 1u;
    for (int i = 0; i < W; ++i) {
      const uint32_t next = acc[i] >> 31;
      acc[i] = (acc[i] << 1) | carry;
      carry = next;
    }
    // The subtraction is done in every round and its result is kept only when it did not borrow,
    // that is when acc >= n. A branch here would make the timing depend on secret bits.
    const uint32_t borrow = SubtractWords(acc, n.w, diff, W);
    SelectWords(MaskFromBit(borrow ^ 1u), diff, acc, acc, W);
  }
  std::memset(r.w, 0, sizeof r.w);
  std::memcpy(r.w, acc, sizeof acc);
  SecureWipe(acc, sizeof acc);
  SecureWipe(diff, sizeof diff);
}

// H(...) mod L of the hash just fed.
template <int N>
int32_t FinishModOrder(TEdDSAHash& hash, const TBigNum<N>& order, TBigNum<N>& r) {
  uint8_t h[TEdDSASizes<N>::kHashBytes];
  const int32_t status = hash.Final(h, sizeof h);
  // On a failed hash r is left unwritten, so callers must test the status before they use it.
  if (status == kOk) ReduceModOrder<N>(h, sizeof h, order, r);
  SecureWipe(h, sizeof h);
  return status;
}

// The bytes of a number's low words, as a signature component holds R.
template <int N>
bool ComponentBytes(const TBigNum<N>& v, uint8_t* out) {
  constexpr uint32_t L = TEdDSASizes<N>::kKeyBytes;
  const auto* bytes = reinterpret_cast<const uint8_t*>(v.w);
  // Bits above the L encoded bytes are gathered rather than dropped. A component with anything up
  // there would otherwise be cut down to a different, possibly valid, R. The out buffer is filled
  // even when the result is false. The byte view relies on little-endian words.
  uint8_t extra = 0;
  for (uint32_t i = L; i < sizeof v.w; ++i) extra |= bytes[i];
  std::memcpy(out, bytes, L);
  return extra == 0;
}

// The inverse of ComponentBytes: the words above the encoding are cleared, so a component stored
// here reads back with a true result.
template <int N>
void SetComponent(TBigNum<N>& v, const uint8_t* bytes) {
  std::memset(v.w, 0, sizeof v.w);
  std::memcpy(v.w, bytes, TEdDSASizes<N>::kKeyBytes);
}

// True for edwards25519 or edwards448 with its own base point, which the
// limb field's table and joint multiplication serve.
template <int N, class Params>
bool OnLimbs(const Params& params) {
  // The base point is compared as well as p and d, because the fast tables hold multiples of one
  // fixed B. A parameter set with another generator has to use the general group code.
  const auto& b = *params.GetBasePoint();
  const uint32_t* p = params.GetField()->GetModulus()->w;
  const uint32_t* d = params.GetD()->w;
  if (N == 255) return ed25519_fast::IsCurve(p, d) && ed25519_fast::IsBasePoint(b.x.w, b.y.w);
  return N == 448 && ed448_fast::IsCurve(p, d) && ed448_fast::IsBasePoint(b.x.w, b.y.w);
}

// r = k B for a secret k reduced modulo the order.
template <int N, class Params, class Affine>
void MultiplyBase(const Params& params, const TBigNum<N>& k, Affine& r) {
  if (OnLimbs<N>(params)) {
    // The coordinates are cleared at full size first, so that any words the fast routine does not
    // fill are zero when the point is encoded or compared.
    std::memset(r.x.w, 0, sizeof r.x.w);
    std::memset(r.y.w, 0, sizeof r.y.w);
    (N == 255 ? ed25519_fast::MultiplyBase : ed448_fast::MultiplyBase)(k.w, r.x.w, r.y.w);
    return;
  }
  params.GetGroup()->MultiplyBase(k, r);
}

}  // namespace eddsa_detail

// Setters store the variant and context unchecked against each other, since they may arrive in
// either order. Sign and Verify call this before hashing, so an unusable pair is refused there.
template <int N>
int32_t TEdDSADomain<N>::Check() const {
  if (N == 255) {
    if (variant > 2) return kBadValue;
    if (variant == 0 && contextLength == 0) return kBadValue;
    return kOk;
  }
  return variant > 1 ? kBadValue : kOk;
}

// Must run before Start on the same hash object, because the prehash initialises it again and
// would discard a domain prefix already fed. After a prehash, message points into buffer, so
// buffer must live until the last Update of the message.
template <int N>
int32_t TEdDSADomain<N>::MessageToHash(TEdDSAHash& hash, uint8_t* buffer, const uint8_t*& message,
                                       uint32_t& length) const {
  if (!Prehash()) return kOk;
  hash.Init();
  hash.Update(message, length);
  const int32_t status = hash.Final(buffer, Sizes::kPrehashBytes);
  message = buffer;
  length = Sizes::kPrehashBytes;
  return status;
}

template <int N>
int32_t TEdDSADomain<N>::SetVariant(const uint8_t* data, uint32_t length) {
  // More than four bytes would shift past the 32-bit value. Shorter input is taken as
  // little-endian with zero high bytes: the single byte 2 gives variant 2, and no bytes give
  // variant 0.
  if (length > 4) return kBadLength;
  uint32_t v = 0;
  for (uint32_t i = 0; i < length; ++i) v |= static_cast<uint32_t>(data[i]) << (8 * i);
  variant = v;
  return kOk;
}

template <int N>
int32_t TEdDSADomain<N>::SetContext(const uint8_t* data, uint32_t length) {
  if (length > Sizes::kMaxContext) return kBadLength;
  // Clears the tail of a longer earlier context, so bytes beyond contextLength are zero.
  std::memset(context, 0, sizeof context);
  std::memcpy(context, data, length);
  contextLength = length;
  return kOk;
}

template <int N>
int32_t TEdDSADomain<N>::GetParam(uint32_t index, uint8_t* out, uint32_t* length) const {
  if (index != 1 && index != 2) return kParamOutOfRange;
  if (length == nullptr) return kNullPointer;
  const uint32_t need = index == 1 ? 4 : contextLength;
  // A size query with a null out answers kBadLength here, with the needed size in length: 4 for
  // the variant, the current context length for the context.
  if (out == nullptr || *length < need) {
    *length = need;
    return kBadLength;
  }
  *length = need;
  if (index == 1) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(variant >> (8 * i));
  } else {
    std::memcpy(out, context, contextLength);
  }
  return kOk;
}

// rng is kept as a plain pointer and not deleted by the signer, so it must outlive the signer and
// its clones. It may be null: only GenerateKeyPair and GenerateParam need it, as signing derives
// its r from the key and the message.
template <int N>
TEdDSASigner<N>::TEdDSASigner(uint32_t code, IRNG* rng, std::shared_ptr<Params> params)
    : code_(code), rng_(rng), params_(std::move(params)) {
  std::memset(s_.w, 0, sizeof s_.w);
}

template <int N>
TEdDSASigner<N>::~TEdDSASigner() {
  WipeKey();
}

// The bytes of publicKey_ may remain, since they are public, but the flag drops them: Sign refuses
// to work until GetPublicKey has derived A for the next key.
template <int N>
void TEdDSASigner<N>::WipeKey() {
  SecureWipe(secret_, sizeof secret_);
  SecureWipe(s_.w, sizeof s_.w);
  SecureWipe(prefix_, sizeof prefix_);
  hasKey_ = false;
  hasPublicKey_ = false;
}

// h = H(secret); s = the clamped low half, reduced modulo L (B has order L,
// so [s]B and S are unchanged); prefix = the high half.
template <int N>
int32_t TEdDSASigner<N>::Expand() {
  constexpr uint32_t L = Sizes::kKeyBytes;
  uint8_t h[Sizes::kHashBytes];
  hash_.Init();
  hash_.Update(secret_, L);
  const int32_t status = hash_.Final(h, sizeof h);
  if (status == kOk) {
    // Clamping comes before the reduction because it fixes bits of the raw integer. For N = 255
    // the low three bits go, bit 255 is cleared and bit 254 set; for N = 448 the low two bits go,
    // the top byte is zeroed and bit 447 set.
    if (N == 255) {
      h[0] &= 0xF8;
      h[31] = static_cast<uint8_t>((h[31] & 0x7F) | 0x40);
    } else {
      h[0] &= 0xFC;
      h[56] = 0;
      h[55] |= 0x80;
    }
    eddsa_detail::ReduceModOrder<N>(h, L, *params_->GetOrder(), s_);
    std::memcpy(prefix_, h + L, L);
  }
  SecureWipe(h, sizeof h);
  return status;
}

// The argument checks come before WipeKey, so a null or overlong input leaves the current key
// usable. From there on the old key is gone, even if the expansion fails. After success,
// GetPublicKey must be called before Sign.
template <int N>
int32_t TEdDSASigner<N>::SetPrivateKey(const uint8_t* data, uint32_t length, uint8_t, uint32_t) {
  if (data == nullptr) return kNullPointer;
  if (length > Sizes::kMaxSecret) return kBadLength;
  WipeKey();
  std::memcpy(secret_, data, length < Sizes::kKeyBytes ? length : Sizes::kKeyBytes);
  const int32_t status = Expand();
  if (status != kOk) {
    WipeKey();
    return status;
  }
  hasKey_ = true;
  return kOk;
}

template <int N>
int32_t TEdDSASigner<N>::GetPrivateKey(uint8_t* out, uint32_t* length, uint32_t) const {
  if (length == nullptr) return kNullPointer;
  if (out == nullptr) {
    *length = Sizes::kKeyBytes;
    return kNullPointer;
  }
  if (!hasKey_) return kMissingKey;
  if (*length < Sizes::kKeyBytes) {
    *length = Sizes::kKeyBytes;
    return kBadLength;
  }
  *length = Sizes::kKeyBytes;
  std::memcpy(out, secret_, Sizes::kKeyBytes);
  return kOk;
}

// kKeyBytes from the generator, drawn again while all are zero; every draw's
// status is checked.
template <int N>
int32_t TEdDSASigner<N>::GenerateKeyPair() {
  if (rng_ == nullptr) return kNotReady;
  uint8_t fresh[Sizes::kKeyBytes];
  // This start value and the reset at the end of the loop body make eight all-zero draws end in
  // kNoRandomElement instead of in a zero secret.
  int32_t status = kNoRandomElement;
  for (int draw = 0; draw < 8; ++draw) {
    status = rng_->GenerateRandom(fresh, sizeof fresh);
    if (status != kOk) break;
    uint8_t any = 0;
    for (uint8_t b : fresh) any |= b;
    if (any != 0) break;
    status = kNoRandomElement;
  }
  // The current key is replaced only once a usable draw exists; a generator failure leaves it as
  // it was.
  if (status == kOk) status = SetPrivateKey(fresh, sizeof fresh, 0, 0);
  SecureWipe(fresh, sizeof fresh);
  return status;
}

// Gives a verifier without a key, carrying the signer's variant and context; GetPublicKey gives
// one that already holds A.
template <int N>
int32_t TEdDSASigner<N>::CreatePublicKey(IDSPublicKey** out) const {
  return CreateInto<TEdDSAVerifier<N>>(out, code_, params_, domain_);
}

template <int N>
int32_t TEdDSASigner<N>::GetPublicKey(IDSPublicKey** out) const {
  if (out == nullptr) return kNullPointer;
  *out = nullptr;
  if (!hasKey_) return kMissingKey;
  // The verifier keeps its own copy of the domain, so a later SetParam on the signer does not
  // reach it. The two must agree for signatures to verify.
  auto* verifier = new TEdDSAVerifier<N>(code_, params_, domain_);
  if (verifier == nullptr) return kNotCreated;
  Affine a;
  eddsa_detail::MultiplyBase<N>(*params_, s_, a);
  // The encoding is stored in the signer as well as passed on, because Sign hashes it into k.
  params_->GetCurve()->Encode(a, publicKey_);
  DeclassifyPublic(publicKey_, sizeof publicKey_);
  hasPublicKey_ = true;
  verifier->SetDerivedKey(a, publicKey_);
  *out = verifier;
  return kOk;
}

template <int N>
int32_t TEdDSASigner<N>::CreateSignature(ISignature** out) const {
  return CreateInto<TEdDSASignature<N>>(out);
}

template <int N>
int32_t TEdDSASigner<N>::Sign(const uint8_t* message, uint32_t length, ISignature* signature) {
  if ((message == nullptr && length != 0) || signature == nullptr) return kNullPointer;
  // A enters the hash that gives k, so a key whose A has not been derived yet counts as missing.
  if (!hasKey_ || !hasPublicKey_) return kMissingKey;
  auto* sig = dynamic_cast<TEdDSASignature<N>*>(signature);
  if (sig == nullptr) return kBadValue;
  int32_t status = domain_.Check();
  if (status != kOk) return status;
  constexpr uint32_t L = Sizes::kKeyBytes;
  uint8_t prehashed[Sizes::kPrehashBytes];
  const uint8_t* m = message;
  uint32_t mLength = length;
  // Done once for both hashes below, so r and k are bound to the same M'.
  status = domain_.MessageToHash(hash_, prehashed, m, mLength);
  if (status != kOk) return status;
  const Scalar& order = *params_->GetOrder();
  Scalar r, k, ks, s;
  // r = H(dom, prefix, M') mod L. It depends on the secret prefix and on the message, so equal
  // inputs give equal signatures and no random number is drawn. Two different k under one r would
  // reveal s.
  domain_.Start(hash_);
  hash_.Update(prefix_, L);
  hash_.Update(m, mLength);
  status = eddsa_detail::FinishModOrder<N>(hash_, order, r);
  uint8_t rBytes[L];
  if (status == kOk) {
    Affine R;
    eddsa_detail::MultiplyBase<N>(*params_, r, R);
    params_->GetCurve()->Encode(R, rBytes);
    R.Clear();
    DeclassifyPublic(rBytes, sizeof rBytes);  // the signature's R
    domain_.Start(hash_);
    hash_.Update(rBytes, L);
    hash_.Update(publicKey_, L);
    hash_.Update(m, mLength);
    status = eddsa_detail::FinishModOrder<N>(hash_, order, k);
  }
  // From here on failures fall through instead of returning, so that the wipes at the end run for
  // every outcome.
  if (status == kOk) {
    params_->GetOrderField()->Mul(k, s_, ks);
    // S = r + k s mod L. In a toy group with L = 13, r = 5, k = 4 and s = 6, k s = 24 is 11, and
    // 11 + 5 = 16 gives S = 3. Verify then compares 3 B with 5 B + 4 (6 B) = 29 B = 3 B.
    AddModMasked(ks, r, order, s, Scalar::kWords);
    DeclassifyPublic(s.w, sizeof s.w);  // the signature's S
    // The caller's object is touched only after everything has succeeded; a failed Sign leaves its
    // earlier value in place.
    sig->Clear();
    eddsa_detail::SetComponent<N>(sig->r, rBytes);
    std::memcpy(sig->s.w, s.w, sizeof(uint32_t) * Scalar::kWords);
  }
  SecureWipe(r.w, sizeof r.w);
  SecureWipe(ks.w, sizeof ks.w);
  SecureWipe(s.w, sizeof s.w);
  return status;
}

template <int N>
int32_t TEdDSASigner<N>::GetParam(uint32_t index, uint8_t* out, uint32_t* length, uint32_t form) const {
  if (length == nullptr) return kNullPointer;
  switch (index) {
    case 0:
      if (form > 1) return kUnsupportedForm;
      return params_->GetBasePoint()->GetEncoded(out, length, static_cast<uint8_t>(form));
    case 1:
    case 2:
      return domain_.GetParam(index, out, length);
    case 3: {
      // The buffer must have room for the whole encoding, even though fewer bytes may be written.
      if (*length < Sizes::kKeyBytes) return kBadLength;
      if (form > 3) return kUnsupportedForm;
      if (form != 2) return kNotSupported;
      if (!hasPublicKey_) return kMissingKey;
      // An Ed448 encoding with x even ends in a zero byte, so at most 56 of its 57 bytes are
      // returned. At least one byte is kept.
      uint32_t used = Sizes::kKeyBytes;
      while (used > 1 && publicKey_[used - 1] == 0) --used;
      if (out == nullptr) return kNullPointer;
      std::memcpy(out, publicKey_, used);
      *length = used;
      return kOk;
    }
    default:
      return kParamOutOfRange;
  }
}

template <int N>
int32_t TEdDSASigner<N>::GenerateParam(uint32_t index) {
  if (index != 0 && index != 2) return kParamOutOfRange;
  if (rng_ == nullptr) return kNotReady;
  if (index == 0) return params_->GenerateBasePoint(*rng_);
  // Replaces the bytes of the context but not its length, so the length has to be set through
  // SetParam first; with an empty context nothing is requested.
  return rng_->GenerateRandom(domain_.context, domain_.contextLength);
}

template <int N>
int32_t TEdDSASigner<N>::SetParam(uint32_t index, const uint8_t* data, uint32_t length, uint32_t) {
  if (index > 3) return kParamOutOfRange;
  if (data == nullptr) return kNullPointer;
  if (index == 1) return domain_.SetVariant(data, length);
  if (index == 2) return domain_.SetContext(data, length);
  // A base point or an A chosen from outside would let signatures reveal s.
  return kNotSupported;
}

template <int N>
int32_t TEdDSASigner<N>::Clone(IDSPrivateKey** out) const {
  if (out == nullptr) return kNullPointer;
  *out = nullptr;
  auto* copy = new TEdDSASigner(code_, rng_, params_);
  if (copy == nullptr) return kNotCreated;
  if (hasKey_) {
    // The copy expands the secret again and so builds its own s and prefix. Its A is not carried
    // over: GetPublicKey must be called on the copy before it can sign. The parameter object is
    // shared.
    const int32_t status = copy->SetPrivateKey(secret_, Sizes::kKeyBytes, 0, 0);
    if (status != kOk) {
      copy->Release();
      return status;
    }
  }
  *out = copy;
  return kOk;
}

// Nothing is checked here. Both arguments must describe the same point, because Verify hashes
// encoding_ but computes with a_.
template <int N>
void TEdDSAVerifier<N>::SetDerivedKey(const Affine& a, const uint8_t* encoding) {
  a_ = a;
  a_.SetUncompressed();
  std::memcpy(encoding_, encoding, Sizes::kKeyBytes);
  hasKey_ = true;
}

template <int N>
int32_t TEdDSAVerifier<N>::Accept(const Affine& a, uint8_t validate) {
  const auto& curve = *params_->GetCurve();
  // Validation refuses the neutral point and every point of small or mixed
  // order: L A must really be computed to be the neutral point.
  if (validate == 1 && (a.IsInfinity() || !params_->GetGroup()->HasOrder(a))) {
    // A refused key also disables the one held before, so Verify cannot go on with the old A.
    hasKey_ = false;
    return kPublicKeyRejected;
  }
  // The encoding is computed afresh from the point, whatever form the input had, so every input
  // form of one point leads to the same k.
  uint8_t encoding[Sizes::kKeyBytes];
  curve.Encode(a, encoding);
  SetDerivedKey(a, encoding);
  return kOk;
}

template <int N>
int32_t TEdDSAVerifier<N>::SetPublicKey(const uint8_t* data, uint32_t length, uint8_t validate, uint8_t tagged) {
  if (data == nullptr) return kNullPointer;
  constexpr uint32_t L = Sizes::kKeyBytes;
  const auto& curve = *params_->GetCurve();
  Affine a;
  uint8_t encoding[L] = {};
  // With tagged 1, a first byte of 2, 3 or 4 is read as a form byte. A plain encoding can begin
  // with those values too, so it should be passed with tagged 0.
  const bool formByte = tagged == 1 && length > 0 && data[0] >= 2 && data[0] <= 4;
  if (!formByte && length <= Affine::kSplitAbove) {  // the RFC 8032 encoding
    if (length < L) return kPointRejected;
    std::memcpy(encoding, data, L);
    const int32_t status = curve.Decode(encoding, a);
    return status == kOk ? Accept(a, validate) : status;
  }
  int32_t status = a.SetEncoded(data, length, tagged);
  if (status != kOk) return status;
  const uint8_t form = static_cast<uint8_t>(a.GetForm());
  if (form == 4) {
    // Coordinates must be below p: x and x + p are the same field element but different numbers,
    // and only reduced ones are accepted.
    const auto* p = curve.GetField()->GetModulus();
    if (TBigNum<N>::Compare(a.x.w, p->w) >= 0 || TBigNum<N>::Compare(a.y.w, p->w) >= 0 ||
        curve.IsOnCurveAffine(a) != kOk)
      return kPointRejected;
    return Accept(a, validate);
  }
  // y with the parity of x
  if (form != 2 && form != 3) return kPointRejected;
  // The top bit of the last byte must be free, since the next step puts the parity of x there:
  // form 3 sets 0x80, form 2 leaves it clear. Decode then recovers x from y and that bit.
  if (!eddsa_detail::ComponentBytes<N>(a.y, encoding) || (encoding[L - 1] & 0x80) != 0) return kPointRejected;
  encoding[L - 1] |= static_cast<uint8_t>((form & 1u) << 7);
  status = curve.Decode(encoding, a);
  if (status != kOk) return status;
  return Accept(a, validate);
}

template <int N>
int32_t TEdDSAVerifier<N>::GetPublicKey(uint8_t* out, uint32_t* length, uint32_t form) const {
  if (form > 3) return kUnsupportedForm;
  if (length == nullptr) return kNullPointer;
  if (!hasKey_) return kMissingKey;
  if (form <= 1) return a_.GetEncoded(out, length, static_cast<uint8_t>(form));
  // Form 3 needs one byte more than form 2: 33 against 32 for N = 255, 58 against 57 for N = 448.
  const uint32_t lead = form == 3 ? 1 : 0;
  const uint32_t need = Sizes::kKeyBytes + lead;
  if (out == nullptr) {
    *length = need;
    return kNullPointer;
  }
  if (*length < need) {
    *length = need;
    return kBadLength;
  }
  if (lead == 1) out[0] = 0;
  std::memcpy(out + lead, encoding_, Sizes::kKeyBytes);
  *length = need;
  return kOk;
}

template <int N>
int32_t TEdDSAVerifier<N>::CreateSignature(ISignature** out) const {
  return CreateInto<TEdDSASignature<N>>(out);
}

// [S]B = R + [k]A without the cofactor, k = H(dom, R, A, M') mod L.
template <int N>
int32_t TEdDSAVerifier<N>::Verify(const uint8_t* message, uint32_t length, const ISignature* signature) const {
  if ((message == nullptr && length != 0) || signature == nullptr) return kNullPointer;
  if (!hasKey_) return kMissingKey;
  const auto* sig = dynamic_cast<const TEdDSASignature<N>*>(signature);
  if (sig == nullptr) return kBadValue;
  const Scalar& order = *params_->GetOrder();
  // S and S + L give the same [S]B. Without this bound a valid signature could be turned into a
  // second one for the same message.
  if (!InSignatureRange<Scalar>(sig->s, order)) return kBadLength;
  int32_t status = domain_.Check();
  if (status != kOk) return status;
  constexpr uint32_t L = Sizes::kKeyBytes;
  const auto& curve = *params_->GetCurve();
  uint8_t rBytes[L];
  Affine R;
  // R is hashed from these bytes and used as the point decoded from them, so both uses refer to
  // one value.
  if (!eddsa_detail::ComponentBytes<N>(sig->r, rBytes)) return kPointRejected;
  status = curve.Decode(rBytes, R);
  if (status != kOk) return status;
  uint8_t prehashed[Sizes::kPrehashBytes];
  const uint8_t* m = message;
  uint32_t mLength = length;
  // The same steps as in Sign, in the same order; any difference in domain, R, A or M' yields
  // another k.
  status = domain_.MessageToHash(hash_, prehashed, m, mLength);
  if (status != kOk) return status;
  Scalar k;
  domain_.Start(hash_);
  hash_.Update(rBytes, L);
  hash_.Update(encoding_, L);
  hash_.Update(m, mLength);
  status = eddsa_detail::FinishModOrder<N>(hash_, order, k);
  if (status != kOk) return status;
  // The fast check covers the whole equation for the standard curves; other parameter sets go on
  // to the group code below.
  if (eddsa_detail::OnLimbs<N>(*params_)) {
    const auto check = N == 255 ? ed25519_fast::CheckSignature : ed448_fast::CheckSignature;
    return check(sig->s.w, k.w, a_.x.w, a_.y.w, R.x.w, R.y.w) ? kOk : kCheckFailed;
  }
  const auto& group = *params_->GetGroup();
  Affine sB, kA, sum;
  {
    // The two multiplications are independent and write separate results, so they can run in
    // parallel. The scope has to enclose the region, and the sum is formed only after both
    // sections have finished.
    TNestedRegionScope nesting(params_->GetMode() != 0);
#pragma omp parallel sections num_threads(2) default(shared)
    {
#pragma omp section
      group.MultiplyBase(sig->s, sB);
#pragma omp section
      curve.MultiplyPublic(a_, k, kA);
    }
  }
  curve.AddAffine(R, kA, sum);
  return sum.IsEqual(sB) ? kOk : kCheckFailed;
}

template <int N>
int32_t TEdDSAVerifier<N>::Clone(IDSPublicKey** out) const {
  if (out == nullptr) return kNullPointer;
  *out = nullptr;
  auto* copy = new TEdDSAVerifier(code_, params_, domain_);
  if (copy == nullptr) return kNotCreated;
  // Point and encoding are copied as a pair, with no new validation. The domain goes along through
  // the constructor, so the copy accepts the same signatures.
  if (hasKey_) copy->SetDerivedKey(a_, encoding_);
  *out = copy;
  return kOk;
}

}  // namespace cryptolib
