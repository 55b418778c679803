// The operations of the DSTU 9041 encryptor and decryptor.
#pragma once

#include "cryptolib/dstu9041/dstu9041_crypt.h"

namespace cryptolib {

template <int N, class KW>
int32_t TDSTU9041Encryptor<N, KW>::GetPublicKey(uint8_t* out, uint32_t* outLength, uint32_t format) {
  if (format > 3) return kUnsupportedForm;
  if (!keySet_) return kMissingKey;
  if (outLength == nullptr) return kNullPointer;
  if (format <= 1) return publicKey_.GetEncoded(out, outLength, static_cast<uint8_t>(format));
  if (out == nullptr) {
    *outLength = L + 1;
    return kNullPointer;
  }
  if (*outLength <= L) {
    *outLength = L + 1;
    return kBadLength;
  }
  T value;
  const int32_t form = params_->GetCurveEquation()->Compress(publicKey_, value, format == 3 ? 1 : 0);
  if (format == 2) {
    for (uint32_t i = 0; i <= L; ++i) out[i] = static_cast<uint8_t>(value.w[i / 4] >> (8 * (i % 4)));
  } else {
    out[0] = static_cast<uint8_t>(form);
    for (uint32_t i = 0; i < L; ++i) out[1 + i] = static_cast<uint8_t>(value.w[i / 4] >> (8 * (i % 4)));
  }
  *outLength = L + 1;
  return kOk;
}

// x(R) and the wrap key come from two sections: k G through the group, k Q
// through the curve; both products take the same steps for every k.
template <int N, class KW>
int32_t TDSTU9041Encryptor<N, KW>::Encrypt(const uint8_t* input, uint32_t inputLength, uint8_t* output,
                                           uint32_t* outputLength) {
  if (input == nullptr || outputLength == nullptr) return kNullPointer;
  if (!keySet_) return kMissingKey;
  if (inputLength != L) return kBadLength;
  if (output == nullptr) {
    *outputLength = Layout::C;
    return kNullPointer;
  }
  if (*outputLength < Layout::C) {
    *outputLength = Layout::C;
    return kBadLength;
  }
  // k = the inverse of a uniform draw from [1, n): the draw is secret, so
  // the inversion takes the same steps for every value.
  const auto& orderField = *params_->GetOrderField();
  const T& n = *params_->GetOrder();
  T k;
  bool drawn = false;
  for (int draw = 0; draw < 16 && !drawn; ++draw) {
    const int32_t status = orderField.Random(*rng_, k);
    if (status != kOk) {
      SecureWipe(k.w, sizeof k.w);
      return status;
    }
    TConstantTimeInverse<N>::Run(n.w, orderField.GetBitLength(), k.w, k.w);
    // Only whether the draw is usable leaves the secret, not k itself.
    drawn = PublicVerdict(~ZeroMask(k.w, T::kWords));
  }
  if (!drawn) return kNoRandomElement;
  Affine r, s;
  const auto& group = *params_->GetGroup();
  const auto& curve = *params_->GetCurveEquation();
  {
    const TNestedRegionScope nested(true);
#pragma omp parallel sections num_threads(2)
    {
#pragma omp section
      group.MultiplyBase(k, r);
#pragma omp section
      curve.Multiply(publicKey_, k, s);
    }
  }
  SecureWipe(k.w, sizeof k.w);
  alignas(16) uint8_t key[Layout::K];
  alignas(16) uint8_t blocks[Layout::kWrapped];
  Layout::WrapKey(s, key);
  s.Clear();
  Layout::Frame(input, blocks);
  KW keyWrap;
  int32_t status = keyWrap.SetKey(key, 8 * Layout::K, true);
  SecureWipe(key, sizeof key);
  if (status == kOk) {
    keyWrap.Wrap(blocks, Layout::kBlocks);
    for (uint32_t i = 0; i < L; ++i) output[L - 1 - i] = static_cast<uint8_t>(r.x.w[i / 4] >> (8 * (i % 4)));
    std::memcpy(output + L, blocks, Layout::kWrapped);
    *outputLength = Layout::C;
  }
  SecureWipe(blocks, sizeof blocks);
  return status;
}

template <int N, class KW>
int32_t TDSTU9041Encryptor<N, KW>::Clone(IEPublicKey** out) {
  if (out == nullptr) return kNullPointer;
  *out = nullptr;
  auto* copy = new TDSTU9041Encryptor(code_, rng_, params_);
  if (copy == nullptr) return kNotCreated;
  copy->publicKey_ = publicKey_;
  copy->keySet_ = keySet_;
  *out = copy;
  return kOk;
}

template <int N, class KW>
int32_t TDSTU9041Decryptor<N, KW>::SetPrivateKey(const uint8_t* data, uint32_t length, uint32_t check, uint32_t) {
  if (data == nullptr) return kNullPointer;
  if (length == 0 || length > L) return kBadLength;
  keySet_ = false;
  T z;
  std::memset(z.w, 0, sizeof z.w);
  for (uint32_t i = 0; i < length; ++i) z.w[i / 4] |= static_cast<uint32_t>(data[i]) << (8 * (i % 4));
  // Refused when z is 0 modulo n or, with check 1, when z has a bit at
  // bits(n) - 1 or above. Both are masks; only the verdict leaves the key.
  T reduced;
  TSecretScalar<N>::Reduce(z.w, params_->GetOrder()->w, reduced.w);
  uint32_t refused = ZeroMask(reduced.w, T::kWords);
  std::memcpy(reduced.w, z.w, sizeof z.w);
  T::ClearBitsAbove(reduced.w, static_cast<uint32_t>(params_->GetOrderField()->GetBitLength() - 2));
  for (int i = 0; i < T::kWords; ++i) reduced.w[i] ^= z.w[i];
  refused |= MaskFromBit(check == 1 ? 1u : 0u) & ~ZeroMask(reduced.w, T::kWords);
  SecureWipe(reduced.w, sizeof reduced.w);
  if (PublicVerdict(refused)) {
    SecureWipe(z.w, sizeof z.w);
    return kPrivateKeyOutOfRange;
  }
  privateKey_ = z;
  SecureWipe(z.w, sizeof z.w);
  keySet_ = true;
  return kOk;
}

template <int N, class KW>
int32_t TDSTU9041Decryptor<N, KW>::GetPrivateKey(uint8_t* out, uint32_t* outLength, uint32_t) {
  if (outLength == nullptr) return kNullPointer;
  if (out == nullptr) {
    *outLength = L;
    return kNullPointer;
  }
  if (!keySet_) return kMissingKey;
  if (*outLength < L) {
    *outLength = L;
    return kBadLength;
  }
  for (uint32_t i = 0; i < L; ++i) out[i] = static_cast<uint8_t>(privateKey_.w[i / 4] >> (8 * (i % 4)));
  *outLength = L;
  return kOk;
}

// z = the inverse modulo n of L random bytes, cut below 2^(bits(n) - 1),
// drawn again while zero; a failing generator fails the call.
template <int N, class KW>
int32_t TDSTU9041Decryptor<N, KW>::GenerateKeyPair() {
  const auto& orderField = *params_->GetOrderField();
  const T& n = *params_->GetOrder();
  const int32_t keep = orderField.GetBitLength() - 2;
  T z;
  for (int draw = 0; draw < 16; ++draw) {
    std::memset(z.w, 0, sizeof z.w);
    const int32_t status = rng_->GenerateRandom(z.w, L);
    if (status != kOk) {
      SecureWipe(z.w, sizeof z.w);
      return status;
    }
    TConstantTimeInverse<N>::Run(n.w, orderField.GetBitLength(), z.w, z.w);
    T::ClearBitsAbove(z.w, static_cast<uint32_t>(keep));
    if (PublicVerdict(~ZeroMask(z.w, T::kWords))) {
      privateKey_ = z;
      SecureWipe(z.w, sizeof z.w);
      keySet_ = true;
      return kOk;
    }
  }
  SecureWipe(z.w, sizeof z.w);
  return kNoRandomElement;
}

template <int N, class KW>
int32_t TDSTU9041Decryptor<N, KW>::CreatePublicKey(IEPublicKey** out) {
  if (out == nullptr) return kNullPointer;
  *out = new Encryptor(code_, rng_, params_);
  return *out == nullptr ? kNotCreated : kOk;
}

template <int N, class KW>
int32_t TDSTU9041Decryptor<N, KW>::GetPublicKey(IEPublicKey** out) {
  if (out == nullptr) return kNullPointer;
  *out = nullptr;
  if (!keySet_) return kMissingKey;
  auto* encryptor = new Encryptor(code_, rng_, params_);
  if (encryptor == nullptr) return kNotCreated;
  Affine q;
  params_->GetGroup()->MultiplyBase(privateKey_, q);
  q.SetUncompressed();
  encryptor->SetTrustedKey(q);
  *out = encryptor;
  return kOk;
}

// R = (u, v) from x(R) = u: refused (-20) when u is not below p, is 0, 1 or
// p - 1 (y = 0), makes d u^2 - a zero, has no curve point, or gives a point
// of an order other than n. The order test and z R run in two sections; the
// unwrapped blocks stay in a private buffer until their framing, checked in
// constant time, passes (-15); nothing is written on failure.
template <int N, class KW>
int32_t TDSTU9041Decryptor<N, KW>::Decrypt(const uint8_t* input, uint32_t inputLength, uint8_t* output,
                                           uint32_t* outputLength) {
  if (outputLength == nullptr) return kNullPointer;
  if (input == nullptr || output == nullptr) {
    *outputLength = L;
    return kNullPointer;
  }
  if (!keySet_) return kMissingKey;
  if (inputLength != Layout::C || *outputLength < L) return kBadLength;
  const auto& field = *params_->GetField();
  const T& p = *params_->GetPrime();
  Affine r;
  r.Clear();
  for (uint32_t i = 0; i < L; ++i) r.x.w[i / 4] |= static_cast<uint32_t>(input[L - 1 - i]) << (8 * (i % 4));
  T pMinusOne;
  field.SubWord(p, 1, pMinusOne);
  if (T::Compare(r.x.w, p.w) >= 0 || T::TopBit(r.x.w) <= 0 || T::Compare(r.x.w, pMinusOne.w) == 0)
    return kInputOutOfRange;
  // y^2 = (u^2 - 1) / (d u^2 - a).
  T u2, num, den;
  field.Sqr(r.x, u2);
  field.SubWord(u2, 1, num);
  field.MulWord(u2, params_->GetD(), den);
  field.SubWord(den, params_->GetA(), den);
  if (ZeroMask(den.w, T::kWords) != 0) return kInputOutOfRange;
  field.Inverse(den, den);
  field.Mul(num, den, num);
  if (!field.Sqrt(num, r.y)) return kInputOutOfRange;
  Affine s;
  bool ordered = false;
  const auto& group = *params_->GetGroup();
  const auto& curve = *params_->GetCurveEquation();
  {
    const TNestedRegionScope nested(true);
#pragma omp parallel sections num_threads(2)
    {
#pragma omp section
      ordered = group.HasOrder(r);
#pragma omp section
      curve.Multiply(r, privateKey_, s);
    }
  }
  if (!ordered) {
    s.Clear();
    return kInputOutOfRange;
  }
  alignas(16) uint8_t key[Layout::K];
  alignas(16) uint8_t blocks[Layout::kWrapped];
  alignas(16) uint8_t framing[Layout::kWrapped];
  Layout::WrapKey(s, key);
  s.Clear();
  KW keyWrap;
  int32_t status = keyWrap.SetKey(key, 8 * Layout::K, false);
  SecureWipe(key, sizeof key);
  if (status == kOk) {
    std::memcpy(blocks, input + L, Layout::kWrapped);
    keyWrap.Unwrap(blocks, Layout::kBlocks);
    Layout::Frame(blocks, framing);
    // Whether the frame checks is the caller's answer, not a secret.
    status = Declassified(ConstantTimeEqual(blocks + L, framing + L, Layout::kWrapped - L)) ? kOk : kCheckFailed;
    if (status == kOk) {
      std::memcpy(output, blocks, L);
      *outputLength = L;
    }
  }
  SecureWipe(blocks, sizeof blocks);
  SecureWipe(framing, sizeof framing);
  return status;
}

template <int N, class KW>
int32_t TDSTU9041Decryptor<N, KW>::GetParam(uint32_t index, void* out, uint32_t* outLength, uint32_t prefix) {
  if (index != 0) return kParamOutOfRange;
  if (prefix > 1) return kUnsupportedForm;
  Affine base;
  params_->CopyBasePoint(base);
  return base.GetEncoded(static_cast<uint8_t*>(out), outLength, static_cast<uint8_t>(prefix));
}

template <int N, class KW>
int32_t TDSTU9041Decryptor<N, KW>::GenerateParam(uint32_t index) {
  if (index != 0) return kParamOutOfRange;
  return params_->GenerateBasePoint(*rng_);
}

// The base point from an encoding, validated before the parameter object
// takes it under its lock.
template <int N, class KW>
int32_t TDSTU9041Decryptor<N, KW>::SetParam(uint32_t index, const void* value, uint32_t length, uint32_t prefix) {
  if (index != 0) return kParamOutOfRange;
  if (value == nullptr) return kNullPointer;
  if (prefix > 1) return kBadEncoding;
  Affine base;
  const int32_t status =
      Layout::Decode(*params_, static_cast<const uint8_t*>(value), length, static_cast<uint8_t>(prefix), base);
  if (status != kOk) return status;
  return params_->SetBasePoint(base);
}

template <int N, class KW>
int32_t TDSTU9041Decryptor<N, KW>::Clone(IEPrivateKey** out) {
  if (out == nullptr) return kNullPointer;
  *out = nullptr;
  auto* copy = new TDSTU9041Decryptor(code_, rng_, params_);
  if (copy == nullptr) return kNotCreated;
  if (keySet_) copy->privateKey_ = privateKey_;
  copy->keySet_ = keySet_;
  *out = copy;
  return kOk;
}

}  // namespace cryptolib
