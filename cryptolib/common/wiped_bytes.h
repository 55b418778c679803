// A growing byte buffer for secret data (key-wrap input): every copy left
// behind by growth is wiped before it is freed, and so is the content when
// the buffer is emptied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cryptolib/common/secure_wipe.h"

namespace cryptolib {

inline void WipeBytes(std::vector<uint8_t>& bytes) {
  if (!bytes.empty()) SecureWipe(bytes.data(), bytes.size());
  bytes.clear();
}

// Grows by doubling, so that appending stays linear.
inline void AppendWiped(std::vector<uint8_t>& bytes, const uint8_t* data, std::size_t size) {
  if (size == 0) return;
  if (bytes.capacity() < bytes.size() + size) {
    std::vector<uint8_t> grown;
    grown.reserve(2 * (bytes.size() + size));
    grown.assign(bytes.begin(), bytes.end());
    WipeBytes(bytes);
    bytes.swap(grown);
  }
  bytes.insert(bytes.end(), data, data + size);
}

}  // namespace cryptolib
