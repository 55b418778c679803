// The DSTU 9041 branch of the asymmetric-encryption factory: low byte 50 ...
// 54 of the code selects the first to fifth set of the field size (256, 384,
// 512 or 768), byte 1 must name the key wrap's Kalyna (9: 256-bit block and
// key, for N = 256 and 384; 11: 512-bit, for N = 512 and 768).
#pragma once

#include <cstdint>

#include "cryptolib/common/irng.h"
#include "cryptolib/rsa/asym_keys.h"

namespace cryptolib {

inline constexpr uint32_t kDSTU9041FirstAlgorithm = 50;
inline constexpr uint32_t kDSTU9041LastAlgorithm = 54;

// out receives a decryptor without a key. Status: 0; -9 (size); -13 (byte
// 1); -4 (precompute above 1, or a back-end other than 0, 1 and 4); -2 (no
// memory). The caller has checked out, rng and the category.
int32_t CreateDSTU9041PrivateKey(uint32_t code, IRNG* rng, uint32_t bits, uint32_t precompute, uint32_t backEnd,
                                 IEPrivateKey** out);

// The decryptor of one set of a size (set numbers of that size only), built
// over a new parameter object; null when nothing could be built.
IEPrivateKey* NewDSTU9041Decryptor256(int set, uint32_t code, IRNG* rng, uint8_t precompute, int32_t backEnd);
IEPrivateKey* NewDSTU9041Decryptor384(int set, uint32_t code, IRNG* rng, uint8_t precompute, int32_t backEnd);
IEPrivateKey* NewDSTU9041Decryptor512(int set, uint32_t code, IRNG* rng, uint8_t precompute, int32_t backEnd);
IEPrivateKey* NewDSTU9041Decryptor768(int set, uint32_t code, IRNG* rng, uint8_t precompute, int32_t backEnd);

}  // namespace cryptolib
