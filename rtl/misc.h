// Small helpers: CRC-32C, sorting, comparisons, typed flag sets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rtl/rtl_base.h"

// CRC-32C (Castagnoli, reflected polynomial 0x82F63B78). Chainable like
// zlib's crc32: zCrc32c(0, "123456789", 9) == 0xE3069283 and
// zCrc32c(zCrc32c(0, a, na), b, nb) == CRC of a followed by b.
RTL_API uint32_t zCrc32c(uint32_t crc, const void* data, size_t len);

// Sorts `count` records of `size` bytes with cmp (a qsort-style compare).
using TRtlCompareFunc = int (*)(const void* a, const void* b);
RTL_API void qSort(void* base, int count, int size, TRtlCompareFunc cmp);
// With a context value passed to every comparison.
using TRtlCompareFuncEx = int (*)(const void* a, const void* b, void* context);
RTL_API void qSortEx(void* base, int count, int size, TRtlCompareFuncEx cmp, void* context);
// Compares two byte blocks of equal length: -1, 0 or 1.
RTL_API int voidMemCmp(const void* a, const void* b, size_t len);
// Compares two blocks of possibly different length (a shorter prefix is smaller).
RTL_API int voidMemCmp(const void* a, size_t alen, const void* b, size_t blen);

// TCFlags<T>: a typed bit set.
template <typename T>
class TCFlags {
 public:
  TCFlags(T v = 0) : v_(v) {}
  T value() const { return v_; }
  operator T() const { return v_; }
  TCFlags& set(T mask) { v_ |= mask; return *this; }
  TCFlags& clear(T mask) { v_ &= ~mask; return *this; }
  TCFlags& clear() { v_ = 0; return *this; }
  TCFlags& assign(T v) { v_ = v; return *this; }
  TCFlags& set(T mask, bool on) { return on ? set(mask) : clear(mask); }
  bool has(T mask) const { return (v_ & mask) == mask; }        // all bits of mask
  bool isSet(T mask) const { return has(mask); }
  bool hasAny(T mask) const { return (v_ & mask) != 0; }
  TCFlags& operator|=(T m) { v_ |= m; return *this; }
  TCFlags& operator&=(T m) { v_ &= m; return *this; }

 private:
  T v_;
};
