// The operating-system entropy source: the kernel's random pool (getrandom)
// behind the entropy cache.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "cryptolib/rng/entropy_cache.h"

namespace cryptolib {

// Reads up to `length` bytes of kernel entropy; returns the count read, or -1
// with errno set, as getrandom(2) does.
using OsEntropyReader = ssize_t (*)(void* buffer, size_t length);

// Replaces the reader (null restores getrandom) and returns the previous one.
// Tests use it to make the kernel source fail; nothing else calls it.
OsEntropyReader ReplaceOsEntropyReader(OsEntropyReader reader);

// Fills `length` bytes from the kernel pool, retrying short and interrupted
// reads a bounded number of times; 0, or -12 when the pool cannot be read.
int32_t ReadOsEntropy(uint8_t* out, uint32_t length);

class COSRandomize final : public TEntropyCache<512> {
 public:
  int32_t Refill() override;
};

}  // namespace cryptolib
