// The folder dstu9041: DSTU 9041 asymmetric encryption on Edwards curves over
// GF(p): its parameter sets, curve equation and points, the encryptor and
// decryptor (TDSTU9041Encryptor, TDSTU9041Decryptor) and their factory branch
// (this header). Relies on ec/edwards, ec, rings, bignum, sym/kalyna (the key
// wrap), front and common.
//
// The DSTU 9041 branch of the asymmetric-encryption factory
// (CreateDSTU9041PrivateKey, declared with the factory): low byte 50 ... 54
// of the code selects the first to fifth set of the field size (256, 384,
// 512 or 768), byte 1 must name the key wrap's Kalyna (9: 256-bit block and
// key, for N = 256 and 384; 11: 512-bit, for N = 512 and 768).
#pragma once

#include <cstdint>

#include "cryptolib/common/irng.h"
#include "cryptolib/front/asym_factory.h"

namespace cryptolib {

// The decryptor of one set of a size (set numbers of that size only), built
// over a new parameter object; null when nothing could be built.
IEPrivateKey* NewDSTU9041Decryptor256(int set, uint32_t code, IRNG* rng, uint8_t precompute, int32_t backEnd);
IEPrivateKey* NewDSTU9041Decryptor384(int set, uint32_t code, IRNG* rng, uint8_t precompute, int32_t backEnd);
IEPrivateKey* NewDSTU9041Decryptor512(int set, uint32_t code, IRNG* rng, uint8_t precompute, int32_t backEnd);
IEPrivateKey* NewDSTU9041Decryptor768(int set, uint32_t code, IRNG* rng, uint8_t precompute, int32_t backEnd);

}  // namespace cryptolib
