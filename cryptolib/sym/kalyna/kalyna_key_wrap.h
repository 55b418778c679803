// The DSTU 7624 key wraps over Kalyna: ProcessBlocks only collects whole
// blocks; Final frames the message and runs the wrap transformation over
// everything collected, writing the result from the start of out. KW frames
// by the block padding (and an all-zero check block for padding types 6 and
// 14); KW_P (kalyna_key_wrap_padded.h) by its length field and marker.
//
// The wrap transformation over n half-blocks A, R1..R(n-1) takes 6(n - 1)
// steps: X = E(A || R1); A = second half of X with the step number XORed into
// its first four bytes (little-endian); R shifts forward and R(n-1) = first
// half of X. Unwrapping runs the steps backwards with the inverse cipher.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/common/status.h"
#include "cryptolib/common/wiped_bytes.h"
#include "cryptolib/sym/kalyna/kalyna_block_cipher.h"
#include "cryptolib/sym/modes/block_modes.h"
#include "cryptolib/sym/modes/padding.h"

namespace cryptolib {

// What both key wraps share: the collection, the wrap transformation and
// its inverse. Derived frames the message in FinishCollected.
template <class C, class Derived>
class TDSTU7624WrapBase : public TModeBase<C, Derived> {
 public:
  static constexpr uint32_t N = C::kBlockSize;
  static constexpr uint32_t H = N / 2;
  static constexpr bool kTraitB = true;

  TDSTU7624WrapBase() { this->routine_ = &TDSTU7624WrapBase::Collect; }
  ~TDSTU7624WrapBase() { Clear(); }

  // Empties the collection; the decryption keys are prepared by the cipher's
  // SetKey, once per key.
  int32_t SetKey(const uint8_t* key, uint32_t bits, bool encrypt) {
    const int32_t status =
        this->KeyCipher(key, bits, encrypt, encrypt, &TDSTU7624WrapBase::Collect, &TDSTU7624WrapBase::Collect);
    if (status == kOk) Clear();
    return status;
  }
  void LoadIV(const uint8_t*, uint32_t) {}
  // Final never takes the block-mode path here (FinishCollected replaces it).
  void TransformTail(uint8_t*) {}

  void Collect(uint8_t*, const uint8_t* in, uint32_t count) { Append(in, size_t(count) * N); }

  void Wrap(uint8_t* data, uint32_t blocks) {
    const uint32_t n = 2 * blocks, steps = 6 * (n - 1);
    alignas(16) uint8_t x[N];
    for (uint32_t t = 1; t <= steps; ++t) {
      std::memcpy(x, data, H);
      std::memcpy(x + H, data + H, H);
      C::Forward(x, x);
      std::memmove(data + H, data + 2 * H, size_t(n - 2) * H);
      std::memcpy(data + size_t(n - 1) * H, x, H);
      std::memcpy(data, x + H, H);
      XorStep(data, t);
    }
    SecureWipe(x, N);
  }
  void Unwrap(uint8_t* data, uint32_t blocks) {
    const uint32_t n = 2 * blocks, steps = 6 * (n - 1);
    alignas(16) uint8_t y[N];
    for (uint32_t t = steps; t >= 1; --t) {
      XorStep(data, t);
      std::memcpy(y, data + size_t(n - 1) * H, H);
      std::memcpy(y + H, data, H);
      C::Backward(y, y);
      std::memmove(data + 2 * H, data + H, size_t(n - 2) * H);
      std::memcpy(data + H, y + H, H);
      std::memcpy(data, y, H);
    }
    SecureWipe(y, N);
  }

 protected:
  size_t Collected() const { return data_.size(); }

  // Appends the framed rest of the message, transforms everything collected
  // into out and empties the collection.
  void Finish(uint8_t* out, uint32_t* outLength, const uint8_t* whole, uint32_t wholeLength, const uint8_t* framing,
              uint32_t framed) {
    Append(whole, wholeLength);
    Append(framing, framed);
    const uint32_t count = static_cast<uint32_t>(data_.size() / N);
    if (this->encrypting_) Wrap(data_.data(), count);
    else Unwrap(data_.data(), count);
    std::memcpy(out, data_.data(), data_.size());
    *outLength = static_cast<uint32_t>(data_.size());
    Clear();
  }

 private:
  static void XorStep(uint8_t* a, uint32_t t) {
    for (uint32_t i = 0; i < 4; ++i) a[i] ^= static_cast<uint8_t>(t >> (8 * i));
  }
  void Append(const uint8_t* bytes, size_t size) { AppendWiped(data_, bytes, size); }
  void Clear() { WipeBytes(data_); }

  std::vector<uint8_t> data_;
};

template <class C>
class T_DSTU7624_KW : public TDSTU7624WrapBase<C, T_DSTU7624_KW<C>> {
 public:
  static constexpr uint32_t kMode = symcode::kModeKeyWrap;
  static constexpr uint32_t N = C::kBlockSize;
  static constexpr bool kTraitA = true;

  // -6 for a partial tail that the padding type would drop, for a partial
  // tail while unwrapping, and for nothing to transform. Nothing is collected
  // or written on an error.
  int32_t FinishCollected(uint8_t* out, uint32_t* outLength, const uint8_t* in, uint32_t length, uint32_t lastBits,
                          uint32_t padType, bool mac) {
    const uint32_t whole = mac ? 0 : length - length % N;
    const uint32_t tail = length - whole;
    alignas(16) uint8_t framing[2 * N] = {};
    uint32_t framed = 0;
    if (this->encrypting_) {
      if (tail > 0) {
        if (padType == 0) return kBadLength;
        const int32_t status = PadFinalBlock(N, false, framing, &framed, in + whole, tail, lastBits, padType);
        if (status != kOk) return status;
      }
      if (padType == 6 || padType == 14) framed += N;  // the zero check block
    } else if (tail > 0) {
      return kBadLength;
    }
    if (this->Collected() + whole + framed == 0) return kBadLength;
    this->Finish(out, outLength, in, whole, framing, framed);
    SecureWipe(framing, sizeof framing);
    return kOk;
  }

  // Padding types 6 and 14 end in the all-zero check block (-15 when it is
  // not there, or when the data is shorter than a block); the other types
  // are removed from the last block as usual.
  int32_t RemoveFraming(uint32_t* outLength, uint32_t* lastBits, uint8_t* data, uint32_t length, uint32_t padType) {
    if (padType != 6 && padType != 14) return UnpadFinalBlock(N, false, outLength, lastBits, data, length, padType);
    if (outLength == nullptr || lastBits == nullptr || data == nullptr) return kNullPointer;
    if (length < N) return kCheckFailed;
    uint8_t any = 0;
    for (uint32_t i = length - N; i < length; ++i) any |= data[i];
    if (any != 0) return kCheckFailed;
    *outLength = length - N;
    *lastBits = 0;
    return kOk;
  }
};

}  // namespace cryptolib
