// The value of an RFC 8032 signature: R's encoding in r and S in s, held as
// the EC signature value holds them, and written as RFC 8032 writes a
// signature: each half exactly L bytes (32 for Ed25519, 57 for Ed448), so
// that a zero last byte of R (half of all Ed448 signatures) or of S is kept
// and every signature has the same length (64 or 114 bytes). The flags keep
// their meaning (order 1: S first; byte order 1: each half reversed). Reading
// takes every form the EC signature value takes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "cryptolib/bignum/big_num.h"
#include "cryptolib/common/mem_aligner.h"
#include "cryptolib/common/status.h"
#include "cryptolib/ec/ec_signature.h"
#include "cryptolib/front/isignature.h"
#include "cryptolib/rfc8032/eddsa_keys.h"

namespace cryptolib {

template <int N>
class TEdDSASignature final : public ISignature, public TMemAligner<16> {
  // Holds the components and reads every byte form the EC value reads.
  TECSignature<N> value_;

 public:
  using Number = TBigNum<N>;
  static constexpr uint32_t kHalf = TEdDSASizes<N>::kKeyBytes;

  Number& r = value_.r;
  Number& s = value_.s;

  TEdDSASignature() = default;
  TEdDSASignature(const TEdDSASignature&) = delete;
  TEdDSASignature& operator=(const TEdDSASignature&) = delete;

  void Clear() { value_.Clear(); }

  int32_t Release() override {
    delete this;
    return kOk;
  }

  int32_t SetEncoded(const uint8_t* data, uint32_t length, uint8_t order, uint8_t bigEndian) override {
    return value_.SetEncoded(data, length, order, bigEndian);
  }

  int32_t GetEncoded(uint8_t* out, uint32_t* length, uint8_t order, uint8_t bigEndian) const override {
    if (length == nullptr) return kNullPointer;
    if (out == nullptr) {
      *length = 2 * kHalf;
      return kNullPointer;
    }
    if (*length < 2 * kHalf) {
      *length = 2 * kHalf;
      return kBadLength;
    }
    const bool sFirst = order == 1;
    StoreHalf(out + (sFirst ? kHalf : 0), r, bigEndian);
    StoreHalf(out + (sFirst ? 0 : kHalf), s, bigEndian);
    *length = 2 * kHalf;
    return kOk;
  }

  uint32_t GetEncodedSize() const override { return 2 * kHalf; }

 private:
  // The low kHalf bytes of the number's little-endian words.
  static void StoreHalf(uint8_t* half, const Number& v, uint8_t bigEndian) {
    static_assert(sizeof v.w >= kHalf, "a component holds one half");
    const auto* bytes = reinterpret_cast<const uint8_t*>(v.w);
    if (bigEndian == 1)
      std::reverse_copy(bytes, bytes + kHalf, half);
    else
      std::memcpy(half, bytes, kHalf);
  }
};

}  // namespace cryptolib
