#include "cryptolib/sym/modes/padding.h"

#include <cstring>

#include "cryptolib/common/constant_time.h"
#include "cryptolib/common/declassify.h"
#include "cryptolib/common/status.h"

namespace cryptolib {
namespace {

bool IsBitMarkerType(uint32_t t) { return t == 2 || t == 6 || t == 10 || t == 14; }

// Types 9 to 15 add a whole padding block to a message that ends on a block
// boundary; only they are asked to pad an empty tail.
bool PadsEmptyTail(uint32_t t) { return t >= 9; }

bool IsSupportedBlockSize(uint32_t b) { return b == 8 || b == 16 || b == 32 || b == 64 || b == 128; }

// ISO/IEC 9797-1 method 2, bit exact: the marker is the first bit after the
// message bits of the last byte (or a whole 0x80 byte when that byte is full).
void PadWithBitMarker(uint8_t* block, uint32_t blockSize, const uint8_t* tail, uint32_t n, uint32_t k) {
  std::memset(block, 0, blockSize);
  if (n > 0) std::memcpy(block, tail, n);
  if (k == 0 || n == 0) {
    block[n] = 0x80;
  } else {
    block[n - 1] = static_cast<uint8_t>((block[n - 1] & kLastBitsMask[k]) | (0x80u >> k));
  }
}

// Scans from the end for the marker; `allZeroKeepsLength` is type 10's rule.
int32_t FindBitMarker(uint32_t* outLength, uint32_t* lastBits, uint8_t* data, uint32_t length,
                      bool allZeroKeepsLength) {
  uint32_t i = length;
  while (i > 0 && data[i - 1] == 0) --i;
  if (i == 0) {
    if (allZeroKeepsLength) {
      *outLength = length;
      *lastBits = 8;
      return kOk;
    }
    *outLength = 0;
    return kBadEncoding;
  }
  uint8_t& b = data[i - 1];
  if (b == 0x80) {
    *outLength = i - 1;
    *lastBits = 8;
    return kOk;
  }
  uint32_t p = 0;
  while (((b >> p) & 1) == 0) ++p;
  const uint32_t k = 7 - p;
  b = static_cast<uint8_t>(b & kLastBitsMask[k]);
  *outLength = i;
  *lastBits = k;
  return kOk;
}

// All ones when a < b, zero otherwise, without a branch on either.
uint32_t BelowMask(uint32_t a, uint32_t b) {
  return MaskFromBit(static_cast<uint32_t>((static_cast<uint64_t>(a) - b) >> 63));
}

// The types that pad every message (a whole block of B after a block-aligned
// one) leave a count of 1 to B at the edge of the last block and that many
// bytes equal to it, so anything else is not their padding: a wrong key or a
// changed ciphertext. The whole last block is read whatever the count, and
// the verdict, which the caller learns anyway, is taken once at the end, so
// the time taken does not tell which byte was wrong.
int32_t FindFullPkcs7Count(uint32_t blockSize, bool reversed, const uint8_t* data, uint32_t length,
                           uint32_t* message) {
  const uint32_t span = length < blockSize ? length : blockSize;
  if (span == 0) return kBadEncoding;
  const uint8_t* last = reversed ? data : data + (length - span);
  const uint32_t count = reversed ? last[0] : last[span - 1];
  uint32_t bad = EqualMask(count, 0) | BelowMask(span, count);
  for (uint32_t i = 0; i < span; ++i) {
    const uint32_t fromEdge = reversed ? i : span - 1 - i;
    bad |= BelowMask(fromEdge, count) & (last[i] ^ count);
  }
  if (PublicVerdict(bad)) return kBadEncoding;
  *message = length - count;
  return kOk;
}

}  // namespace

int32_t PadFinalBlock(uint32_t blockSize, bool reversed, uint8_t* block, uint32_t* outLength,
                      const uint8_t* tail, uint32_t n, uint32_t lastBits, uint32_t padType) {
  if (padType > kMaxPadType) return kBadValue;
  if (block == nullptr || outLength == nullptr || (tail == nullptr && n > 0)) return kNullPointer;
  if (!IsSupportedBlockSize(blockSize) || n >= blockSize) return kBadLength;
  if (n == 0 && !PadsEmptyTail(padType)) return kBadLength;
  const uint32_t k = lastBits & 7;

  if (IsBitMarkerType(padType)) {
    PadWithBitMarker(block, blockSize, tail, n, k);
    *outLength = blockSize;
    return kOk;
  }

  // The count and the full-block value are single bytes (128 becomes 0x80).
  const uint32_t padLength = blockSize - n;
  uint8_t fill = 0;
  uint8_t countByte = 0;
  bool countAtEdge = false;
  switch (padType) {
    case 0: case 4: case 12: fill = 0; break;
    case 1: case 7: case 9: case 15: fill = static_cast<uint8_t>(padLength); break;
    case 3: case 11: fill = 0; countByte = static_cast<uint8_t>(padLength); countAtEdge = true; break;
    case 5: case 13: fill = 0x20; break;
    case 8: fill = static_cast<uint8_t>(padLength - 1); break;
    default: return kBadValue;
  }
  if (!reversed) {
    if (n > 0) std::memcpy(block, tail, n);
    std::memset(block + n, fill, padLength);
    if (countAtEdge) block[blockSize - 1] = countByte;
  } else {
    std::memset(block, fill, padLength);
    if (countAtEdge) block[0] = countByte;
    if (n > 0) std::memcpy(block + padLength, tail, n);
  }
  *outLength = padType == 0 ? n : blockSize;
  return kOk;
}

int32_t UnpadFinalBlock(uint32_t blockSize, bool reversed, uint32_t* outLength, uint32_t* lastBits,
                        uint8_t* data, uint32_t length, uint32_t padType) {
  if (padType > kMaxPadType) return kBadValue;
  if (outLength == nullptr || lastBits == nullptr || (data == nullptr && length > 0)) return kNullPointer;
  if (reversed && length != blockSize) return kBadLength;

  if (IsBitMarkerType(padType)) return FindBitMarker(outLength, lastBits, data, length, padType == 10);

  // The byte that carries the count or the run: the last one, or the first
  // one in the reversed layout.
  const auto edge = [&](uint32_t fromEdge) { return reversed ? data[fromEdge] : data[length - 1 - fromEdge]; };
  uint32_t message = length;
  switch (padType) {
    case 0:
      break;
    case 9: case 15: {
      const int32_t status = FindFullPkcs7Count(blockSize, reversed, data, length, &message);
      if (status != kOk) return status;
      break;
    }
    case 1: case 3: case 7: case 11: case 8: {
      if (length == 0) return kBadEncoding;
      const uint32_t count = edge(0) + (padType == 8 ? 1u : 0u);
      if (count > length) return kBadEncoding;
      message = length - count;
      break;
    }
    case 4: case 12: {
      uint32_t run = 0;
      while (run < length && edge(run) == 0) ++run;
      message = length - run;
      break;
    }
    case 5: case 13: {
      uint32_t run = 0;
      if (length > 0) {
        const uint8_t v = edge(0);
        while (run < length && edge(run) == v) ++run;
      }
      message = length - run;
      break;
    }
    default:
      return kBadValue;
  }
  *outLength = message;
  *lastBits = 8;
  return kOk;
}

}  // namespace cryptolib
