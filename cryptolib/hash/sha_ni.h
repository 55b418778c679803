// SHA-1 and SHA-256 compression with the SHA extensions (SHA1RNDS4,
// SHA256RNDS2 and their message-schedule helpers).
//
// The state is the hash value as the portable cores keep it (h0 first); the
// data are whole 64-byte blocks at any alignment. Callers check ShaNiInUse()
// first; the routines are compiled for the SHA extensions only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cryptolib {

// True when the processor has the SHA extensions and the portable code is not
// forced. Read once per process.
bool ShaNiInUse();

void Sha1CompressNi(uint32_t state[5], const uint8_t* data, size_t blocks);
void Sha256CompressNi(uint32_t state[8], const uint8_t* data, size_t blocks);

}  // namespace cryptolib
