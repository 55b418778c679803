// The library's own C-style pseudo-random generator for non-secret draws.
//
// Values have 15 bits (0 ... 0x7FFF) and every thread has its own state, so
// two draws combined as (first << 16) | second leave bits 15 and 31 clear,
// whatever the platform's rand() would give. Never use it for keys or nonces:
// those come from an IRNG.
#pragma once

#include <cstdint>

namespace cryptolib {

inline constexpr int32_t kCRand15Max = 0x7FFF;

// Next value of the calling thread's sequence, in [0, kCRand15Max].
int32_t CRand15();

// Restarts the calling thread's sequence; a thread that never seeds starts as
// if seeded with 1.
void CSRand15(uint32_t seed);

}  // namespace cryptolib
