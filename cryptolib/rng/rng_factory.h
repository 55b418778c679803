// The folder rng: random generators: the operating system's source, the entropy
// cache, the hash, HMAC and cipher DRBGs and the national generators, made by
// the factory (this header). Relies on hash, the ciphers of sym (GOST 28147,
// Kalyna, Strumok, the generic modes) and common.
//
// CreateRNG: a random generator from an algorithm code of category 7.
//   byte 3: 7; byte 2: not examined; byte 1: the hash or cipher;
//   byte 0: 0x60 GOST 34.310-95, 0x61 DSTU 4145-2002 block cipher, 0x62 replay
//   (CTestRand), 0x63 runtime generator (CSimpleRand), 0x64 Hash_DRBG,
//   0x65 HMAC_DRBG.
// Every seeded generator draws from the operating-system entropy source. The
// object comes back not instantiated; the caller owns it (IRNG::Release).
#pragma once

#include <cstdint>

#include "cryptolib/common/irng.h"

namespace cryptolib {

enum RngMechanism : uint32_t {
  kRngGost34310 = 0x60,
  kRngDstu4145 = 0x61,
  kRngReplay = 0x62,
  kRngSimple = 0x63,
  kRngHashDrbg = 0x64,
  kRngHmacDrbg = 0x65,
  kRngUnsupported = 0x66,
};

int32_t CreateRNG(uint32_t code, IRNG** out);

// The sub-factories CreateRNG hands some byte-1 values to: the block-cipher
// generators over AES (4 to 6), Hash_DRBG and HMAC_DRBG over SHA-1, SHA-224
// and SHA-256 (18 to 20). Other codes give -4 (another byte 0) or -13.
int32_t CreateBlockCipherDRBG(uint32_t code, IRNG** out);
int32_t CreateHashDRBG(uint32_t code, IRNG** out);
int32_t CreateHMACDRBG(uint32_t code, IRNG** out);

// The generator families; each sets *out or returns -4 for a byte 1 outside
// its table.
int32_t CreateGost34310Rng(uint32_t code, IRNG** out);
int32_t CreateBlockCipherRng(uint32_t code, IRNG** out);
int32_t CreateHashDrbgRng(uint32_t code, IRNG** out);
int32_t CreateHmacDrbgRng(uint32_t code, IRNG** out);

// The DSTU 4145-2002 generator over GOST 28147 alone (codes 0x07..0361,
// byte 2 not examined), with CreateRNG's statuses; any other code of
// category 7 is -13. A program that uses no other generator (the engine)
// calls this, so that the other generators' classes are not linked into it.
int32_t CreateGost28147BlockCipherRng(uint32_t code, IRNG** out);

// Makes the replay and runtime generators (codes 0x62, 0x63). Only the test
// build links a definition; without one those codes answer -33.
int32_t CreateTestGenerator(uint32_t code, IRNG** out) __attribute__((weak));

}  // namespace cryptolib
