// KW_P, the DSTU 7624 key wrap of data of any bit length: the data is
// followed by its bit length L (h = N/2 bytes, little-endian, each byte
// written most significant bit first), a single 1 bit, zero bits to the end
// of the block and one all-zero block; all of it goes through the wrap
// transformation. When the last data byte is partial (lastBits c = 1..7)
// everything after its c data bits is shifted right by c bits.
//
// Unwrapping gives the framed data; RemovePadding checks the zero block, the
// single-bit marker and the whole length field, and gives the data length.
#pragma once

#include <cstdint>
#include <cstring>

#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/common/status.h"
#include "cryptolib/sym/kalyna/kalyna_key_wrap.h"

namespace cryptolib {

template <class C>
class T_DSTU7624_KW_P : public TDSTU7624WrapBase<C, T_DSTU7624_KW_P<C>> {
 public:
  static constexpr uint32_t kMode = symcode::kModeKeyWrapPadded;
  static constexpr uint32_t N = C::kBlockSize;
  static constexpr uint32_t H = N / 2;
  // The bit length is a 32-bit field: longer data is refused.
  static constexpr uint64_t kMaxDataBytes = (uint64_t{1} << 29) - 1;

  // Wrapping: -6 for partial bits without a tail byte to hold them and for
  // data too long for the length field. Unwrapping: -6 for a partial tail
  // and for nothing to unwrap. In the MAC category the whole input is the
  // tail, which must then be shorter than a block (-6). Nothing is collected
  // or written on an error.
  int32_t FinishCollected(uint8_t* out, uint32_t* outLength, const uint8_t* in, uint32_t length, uint32_t lastBits,
                          uint32_t, bool mac) {
    if (mac && length >= N) return kBadLength;
    const uint32_t whole = length - length % N;
    const uint32_t tail = length - whole;
    if (!this->encrypting_) {
      if (tail > 0 || this->Collected() + whole == 0) return kBadLength;
      this->Finish(out, outLength, in, whole, nullptr, 0);
      return kOk;
    }
    const uint32_t c = lastBits % 8;
    if (c != 0 && tail == 0) return kBadLength;
    const uint64_t dataBytes = this->Collected() + whole + tail;
    if (dataBytes > kMaxDataBytes) return kBadLength;
    alignas(16) uint8_t framing[3 * N];
    const uint32_t framed = PadTail(framing, in + whole, tail, c, static_cast<uint32_t>(8 * dataBytes - (c ? 8 - c : 0)));
    this->Finish(out, outLength, in, whole, framing, framed);
    SecureWipe(framing, sizeof framing);
    return kOk;
  }

  // -15 unless the data ends in the framing KW_P writes: a buffer of whole
  // blocks, at least two, ending in a zero block, a marker byte with one bit
  // set behind the length field, and a length field that gives the marker's
  // position. The buffer changes only when the check passes (the bits after a
  // partial last data byte are cleared). lastBits 0 means a whole last byte.
  int32_t RemoveFraming(uint32_t* outLength, uint32_t* lastBits, uint8_t* data, uint32_t length, uint32_t) {
    if (outLength == nullptr || lastBits == nullptr || data == nullptr) return kNullPointer;
    if (length < 2 * N || length % N != 0) return kCheckFailed;
    uint8_t any = 0;
    for (uint32_t i = length - N; i < length; ++i) any |= data[i];
    if (any != 0) return kCheckFailed;
    uint32_t m = length - N;
    while (m > 0 && data[m - 1] == 0) --m;
    if (m == 0) {  // no data, no marker: nothing was wrapped
      *outLength = 0;
      *lastBits = 8;
      return kOk;
    }
    --m;
    const uint8_t marker = data[m];
    if ((marker & (marker - 1)) != 0 || m < H) return kCheckFailed;
    uint32_t low = 0;
    while (((marker >> low) & 1) == 0) ++low;
    const uint32_t c = 7 - low, s = m - H;
    uint64_t field = 0;
    uint8_t high = 0;
    for (uint32_t i = 0; i < H; ++i) {
      const uint8_t b = c == 0 ? data[s + i] : static_cast<uint8_t>((data[s + i] << c) | (data[s + i + 1] >> (8 - c)));
      if (i < 4) field |= uint64_t(b) << (8 * i);
      else high |= b;
    }
    if (high != 0 || field != 8 * uint64_t(s) + c) return kCheckFailed;
    if (c != 0) data[s] &= kLastBitsMask[c];
    *outLength = c != 0 ? s + 1 : s;
    *lastBits = c;
    return kOk;
  }

 private:
  // Writes the framed tail into dst (3N bytes of room): the q whole tail
  // bytes, the c data bits of a partial byte, the bit length, the marker,
  // zeros to the end of the block and the zero block. Returns its length.
  static uint32_t PadTail(uint8_t* dst, const uint8_t* tail, uint32_t tailLength, uint32_t c, uint32_t bitLength) {
    const uint32_t q = c != 0 ? tailLength - 1 : tailLength;
    uint8_t unshifted[H + 1] = {};  // the field, then the marker byte
    for (uint32_t i = 0; i < 4; ++i) unshifted[i] = static_cast<uint8_t>(bitLength >> (8 * i));
    unshifted[H] = 0x80;
    std::memset(dst, 0, 3 * N);
    if (q > 0) std::memcpy(dst, tail, q);
    if (c == 0) {
      std::memcpy(dst + q, unshifted, H + 1);
    } else {
      dst[q] = static_cast<uint8_t>((tail[q] & kLastBitsMask[c]) | (unshifted[0] >> c));
      for (uint32_t k = 1; k <= H; ++k)
        dst[q + k] = static_cast<uint8_t>((unshifted[k - 1] << (8 - c)) | (unshifted[k] >> c));
    }
    const uint32_t used = q + H + 1;
    return (used + N - 1) / N * N + N;
  }
};

}  // namespace cryptolib
