// A DSTU 4145 pre-signature of degree m: the per-signature secret e and
// Fe = x(e*P), which a signer prepares ahead of the message. Values cross as
// little-endian strings of L = ceil(m/8) bytes: e then Fe. The object checks
// nothing about the pair; it wipes both when it is released.
#pragma once

#include <cstdint>
#include <cstring>

#include "cryptolib/bignum/big_num.h"
#include "cryptolib/common/mem_aligner.h"
#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/common/status.h"
#include "cryptolib/dstu4145/dstu4145_domain.h"
#include "cryptolib/f2m/big_poly.h"
#include "cryptolib/front/ids_keys.h"

namespace cryptolib {

template <int m>
class TDSTU4145PreSignature final : public IPreSignature, public TMemAligner<16> {
 public:
  using Scalar = TBigNum<m>;
  using Element = TBigPoly<m>;
  static constexpr uint32_t L = Scalar::kBytes;

  Scalar e;
  Element fe;

  TDSTU4145PreSignature() { Wipe(); }
  ~TDSTU4145PreSignature() override { Wipe(); }

  void Wipe() {
    SecureWipe(e.w, sizeof e.w);
    SecureWipe(fe.w, sizeof fe.w);
  }

  int32_t Release() override {
    delete this;
    return kOk;
  }

  int32_t SetValue(const uint8_t* data, uint32_t length) override {
    if (data == nullptr) return kNullPointer;
    if (length % 2 != 0 || length > 2 * L) return kNoPresignature;
    const uint32_t half = length / 2;
    Scalar::FromBytes(e.w, data, half);
    LoadElement(data + half, half);
    return kOk;
  }

  int32_t GetValue(uint8_t* out, uint32_t* length) const override {
    if (length == nullptr) return kNullPointer;
    if (out == nullptr || *length < 2 * L) {
      const int32_t status = out == nullptr ? kNullPointer : kBadLength;
      *length = 2 * L;
      return status;
    }
    std::memset(out, 0, *length);
    StoreWords(e.w, out);
    StoreWords(fe.w, out + L);
    *length = 2 * L;
    return kOk;
  }

  uint32_t GetComponentCount() const override { return 2; }

  int32_t GetComponent(uint32_t index, uint8_t* out, uint32_t* length, uint32_t) const override {
    if (index > 1) return kParamOutOfRange;
    if (length == nullptr) return kNullPointer;
    if (out == nullptr || *length < L) {
      *length = L;
      return kBadLength;
    }
    StoreWords(index == 0 ? e.w : fe.w, out);
    *length = L;
    return kOk;
  }

  // e takes at most L bytes. Fe takes up to the load limit of the number
  // type, but only a field element: a set bit at m or above is refused.
  int32_t SetComponent(uint32_t index, const uint8_t* data, uint32_t length, uint32_t) override {
    if (index > 1) return kParamOutOfRange;
    if (data == nullptr || length == 0) {
      if (index == 0) SecureWipe(e.w, sizeof e.w);
      if (index == 1) SecureWipe(fe.w, sizeof fe.w);
      return kOk;
    }
    if (index == 0) {
      if (length > L) return kBadLength;
      return Scalar::FromBytes(e.w, data, length);
    }
    if (length > Scalar::kMaxLoadBytes) return kBadLength;
    Scalar wide;
    Scalar::FromBytes(wide.w, data, length);
    for (uint32_t bit = m; bit < 32u * Scalar::kDoubleWords; ++bit) {
      if ((wide.w[bit / 32] >> (bit % 32)) & 1u) {
        SecureWipe(wide.w, sizeof wide.w);
        return kBadValue;
      }
    }
    LoadElement(data, length < L ? length : L);
    SecureWipe(wide.w, sizeof wide.w);
    return kOk;
  }

  int32_t Assign(const IPreSignature& other) override {
    const auto* same = dynamic_cast<const TDSTU4145PreSignature*>(&other);
    if (same == nullptr) return kBadValue;
    if (same != this) {
      e = same->e;
      fe = same->fe;
    }
    return kOk;
  }

 private:
  void LoadElement(const uint8_t* data, uint32_t length) {
    std::memset(fe.w, 0, sizeof fe.w);
    LoadLittleEndian(fe.w, Element::kWords, data, length);
  }
  // The L low bytes of a number or field element.
  static void StoreWords(const uint32_t* words, uint8_t* out) {
    uint32_t length = L;
    Scalar::ToBytes(words, out, &length, 1);
  }
};

}  // namespace cryptolib
