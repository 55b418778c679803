/*
 * Computes CRC-32C with a lookup table, sorts raw arrays by a caller's comparison, and compares
 * memory with results reduced to -1, 0 or 1.
 */
#include "rtl/misc.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
struct Crc32cTable {
  uint32_t t[256];
  Crc32cTable() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      // Runs the byte through eight single-bit steps, lowest bit first, so that zCrc32c needs one
      // lookup per byte.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0x82F63B78u : c >> 1;
      t[i] = c;
    }
  }
};
const Crc32cTable kCrc;
}  // namespace

uint32_t zCrc32c(uint32_t crc, const void* data, size_t len) {
  const auto* p = static_cast<const uint8_t*>(data);
  // Inverting on entry and exit lets calls be chained: pass the previous result as crc for the
  // next block. Length 0 returns crc unchanged.
  crc = ~crc;
  for (size_t i = 0; i < len; ++i) crc = kCrc.t[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void qSort(void* base, int count, int size, TRtlCompareFunc cmp) {
  if (!base || count < 2 || size <= 0 || !cmp) return;
  qsort(base, static_cast<size_t>(count), static_cast<size_t>(size), cmp);
}

void qSortEx(void* base, int count, int size, TRtlCompareFuncEx cmp, void* context) {
  if (!base || count < 2 || size <= 0 || !cmp) return;
  auto* b = static_cast<uint8_t*>(base);
  // Sorts indices because the element size is known only at run time: 30, 10, 20 gives 1, 2, 0.
  // Equal elements keep their order.
  std::vector<int> idx(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) idx[i] = i;
  std::stable_sort(idx.begin(), idx.end(), [&](int x, int y) {
    return cmp(b + static_cast<size_t>(x) * size, b + static_cast<size_t>(y) * size, context) < 0;
  });
  // Gathered in a second buffer, since copying in place would overwrite elements still to be read.
  std::vector<uint8_t> tmp(static_cast<size_t>(count) * size);
  for (int i = 0; i < count; ++i)
    memcpy(tmp.data() + static_cast<size_t>(i) * size, b + static_cast<size_t>(idx[i]) * size, size);
  memcpy(b, tmp.data(), tmp.size());
}

int voidMemCmp(const void* a, const void* b, size_t len) {
  if (len == 0) return 0;
  int r = memcmp(a, b, len);
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int voidMemCmp(const void* a, size_t alen, const void* b, size_t blen) {
  // The common length decides first, then the shorter block comes first: "ab" precedes "abc", but
  // "b" follows both.
  int r = voidMemCmp(a, b, std::min(alen, blen));
  if (r) return r;
  return alen < blen ? -1 : (alen > blen ? 1 : 0);
}
