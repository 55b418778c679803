// The GFNI AES routines, one set per instruction set: over many independent
// blocks at the set's register width, and over one block or a chain of them
// in an xmm register encoded for the set. For aes_gfni.cpp to choose from
// and for tests to run each set.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cryptolib {

enum class AesGfniWidth {
  kXmm,  // four xmm registers side by side, legacy SSE encoding
  kYmm,  // two blocks a register, VEX encoding (AVX2); one block VEX xmm
  kZmm,  // four blocks a register, EVEX encoding (AVX-512 BW/VL); one block EVEX xmm, three-input XORs
};

struct AesGfniKernels {
  void (*encryptEcb)(const uint32_t* roundKeys, uint32_t rounds, const uint8_t* in, uint8_t* out, size_t count);
  void (*decryptEcb)(const uint32_t* roundKeys, uint32_t rounds, const uint8_t* in, uint8_t* out, size_t count);
  void (*decryptCbc)(const uint32_t* roundKeys, uint32_t rounds, uint8_t chain[16], const uint8_t* in, uint8_t* out,
                     size_t count);
  void (*ctr)(const uint32_t* roundKeys, uint32_t rounds, uint8_t counterBlock[16], const uint8_t* in, uint8_t* out,
              size_t count);
  void (*encryptCbc)(const uint32_t* roundKeys, uint32_t rounds, uint8_t chain[16], const uint8_t* in, uint8_t* out,
                     size_t count);
  void (*encryptBlock)(const uint32_t* roundKeys, uint32_t rounds, const uint8_t* in, uint8_t* out);
  void (*decryptBlock)(const uint32_t* roundKeys, uint32_t rounds, const uint8_t* in, uint8_t* out);
};

// The routines of one width, or null where this processor cannot run them
// (or the portable code is forced).
const AesGfniKernels* AesGfniKernelsOf(AesGfniWidth width);

// Each width's routines, defined in its own unit; callers check first.
const AesGfniKernels& AesGfniXmmKernels();
const AesGfniKernels& AesGfniYmmKernels();
const AesGfniKernels& AesGfniZmmKernels();

}  // namespace cryptolib
