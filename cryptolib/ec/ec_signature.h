// The value of an elliptic-curve signature: the numbers r and s, and their
// byte form: two halves of equal length, r first unless the order flag is 1,
// each least significant byte first (padded with zeros at its end) unless the
// byte-order flag is 1 (most significant first, padded at its front).
//
// N is the size of the key objects the value serves. A new value is r = s =
// 0; nothing bounds r and s here: the verifiers check them against the order.
//
// ECDSA and EC-GDSA values are made with the byte length of their order n:
// their byte form is then the IEEE P1363 one, exactly 2 * ceil(bits(n) / 8)
// bytes both ways, so that one signature has one encoding. Values made
// without it (DSTU 4145, whose callers lay out field-sized halves, and
// EdDSA) take any even length up to Emax and write halves as long as the
// longer number.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "cryptolib/bignum/big_num.h"
#include "cryptolib/common/constant_time.h"
#include "cryptolib/common/declassify.h"
#include "cryptolib/common/mem_aligner.h"
#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/common/status.h"
#include "cryptolib/front/isignature.h"

namespace cryptolib {

template <int N>
class TECSignature final : public ISignature, public TMemAligner<16> {
 public:
  using Number = TBigNum<N>;
  // L: bytes of one component; S: the encoded size; Emax: the longest byte
  // form SetEncoded takes from a value made without the order's length. The
  // 448-bit size carries the 57-byte encoding of an Ed448 point in its first
  // half.
  static constexpr uint32_t kComponentBytes = Number::kBytes;
  static constexpr uint32_t kEncodedSize = N == 448 ? 128 : 2 * kComponentBytes;
  static constexpr uint32_t kMaxEncodedLength = N == 448 ? 256 : 2 * ((N + 3) / 4);

  Number r;
  Number s;

  TECSignature() { Clear(); }
  // halfLength: the byte length of each half, from 1 to L.
  explicit TECSignature(uint32_t halfLength) : exactHalf_(std::min(halfLength, kComponentBytes)) { Clear(); }
  ~TECSignature() override { Clear(); }

  void Clear() {
    std::memset(r.w, 0, sizeof r.w);
    std::memset(s.w, 0, sizeof s.w);
  }

  int32_t Release() override {
    delete this;
    return kOk;
  }

  int32_t SetEncoded(const uint8_t* data, uint32_t length, uint8_t order, uint8_t bigEndian) override {
    if (data == nullptr) return kNullPointer;
    if (length > kMaxEncodedLength) return kBadLength;
    if (length % 2 != 0) return kBadEncoding;
    if (exactHalf_ != 0 && length != 2 * exactHalf_) return kBadLength;
    const uint32_t half = length / 2;
    if (half > Number::kMaxLoadBytes) return kBadLength;  // only reachable at N = 448
    uint8_t scratch[kMaxEncodedLength / 2 + 1];
    Number* first = order == 1 ? &s : &r;
    Number* second = order == 1 ? &r : &s;
    LoadHalf(*first, data, half, bigEndian, scratch);
    LoadHalf(*second, data + half, half, bigEndian, scratch);
    return kOk;
  }

  int32_t GetEncoded(uint8_t* out, uint32_t* length, uint8_t order, uint8_t bigEndian) const override {
    if (length == nullptr) return kNullPointer;
    if (out == nullptr) {
      *length = GetEncodedSize();
      return kNullPointer;
    }
    if (*length < GetEncodedSize()) {
      *length = GetEncodedSize();
      return kBadLength;
    }
    uint8_t rBytes[kEncodedSize / 2], sBytes[kEncodedSize / 2];
    uint32_t rLength = sizeof rBytes, sLength = sizeof sBytes;
    int32_t status = Number::ToBytes(r.w, rBytes, &rLength, 0);
    if (status == kOk) status = Number::ToBytes(s.w, sBytes, &sLength, 0);
    const uint32_t half = exactHalf_ != 0 ? exactHalf_ : std::max(rLength, sLength);
    // A number longer than the order's bytes has no P1363 form.
    if (status == kOk && (rLength > half || sLength > half)) status = kBadLength;
    if (status == kOk) {
      std::memset(out, 0, 2 * half);
      const bool sFirst = order == 1;
      StoreHalf(out + (sFirst ? half : 0), half, rBytes, rLength, bigEndian);
      StoreHalf(out + (sFirst ? 0 : half), half, sBytes, sLength, bigEndian);
      *length = 2 * half;
    }
    SecureWipe(rBytes, sizeof rBytes);
    SecureWipe(sBytes, sizeof sBytes);
    return status;
  }

  uint32_t GetEncodedSize() const override { return exactHalf_ != 0 ? 2 * exactHalf_ : kEncodedSize; }

 private:
  static void LoadHalf(Number& n, const uint8_t* half, uint32_t length, uint8_t bigEndian, uint8_t* scratch) {
    if (bigEndian == 1) {
      std::reverse_copy(half, half + length, scratch);
      Number::FromBytes(n.w, scratch, length);
    } else {
      Number::FromBytes(n.w, half, length);
    }
  }

  static void StoreHalf(uint8_t* half, uint32_t halfLength, const uint8_t* bytes, uint32_t length,
                        uint8_t bigEndian) {
    if (bigEndian == 1) {
      std::reverse_copy(bytes, bytes + length, half + (halfLength - length));
    } else {
      std::memcpy(half, bytes, length);
    }
  }

  uint32_t exactHalf_ = 0;  // 0: any even length
};

// 1 <= v <= n - 1 over every word a load can fill (SetEncoded accepts
// halves longer than the order), so that r + j*2^(32W) is never taken for r.
// Decided by masks over every word, so that a secret (a drawn nonce or key)
// may be checked: only the verdict is public.
template <class Scalar>
bool InSignatureRange(const Scalar& v, const Scalar& n) {
  const uint32_t spareZero = ZeroMask(v.w + Scalar::kWords, Scalar::kDoubleWords - Scalar::kWords);
  const uint32_t inRange = spareZero & ~ZeroMask(v.w, Scalar::kWords) & LessMask(v.w, n.w, Scalar::kWords);
  return PublicVerdict(inRange);
}

}  // namespace cryptolib

#include "cryptolib/ec/ec_signature_instances.h"
