// Wiping of a small secret on the stack from AVX2 code with vector stores:
// a call to SecureWipe stores eight bytes at a time, which for the few
// hundred bytes of a vector kernel's frame costs as much as a block's work.
#pragma once

#include <cstddef>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace cryptolib {

// Clears `bytes` (a multiple of 32) at `data` (32-byte aligned). The barrier
// after each store keeps the stores, dead to the compiler, and keeps it from
// turning the loop into a string store. Unrolled (whole for a size known at
// compile time): as a loop, a branch a store, the 2,560 bytes of the SHA-512
// schedule took about twice as long.
__attribute__((target("avx2"), always_inline)) inline void WipeAlignedAvx2(void* data, std::size_t bytes) {
  const __m256i zero = _mm256_setzero_si256();
  auto* slot = static_cast<__m256i*>(data);
#pragma GCC unroll 80
  for (std::size_t i = 0; i < bytes / 32; ++i) {
    _mm256_store_si256(slot + i, zero);
    __asm__ volatile("" : : "r"(slot) : "memory");
  }
}

}  // namespace cryptolib

#endif  // x86
