// The key behind every DSTU 4145 EVP key (DSTU_KEY: the EC key and the key's
// own S-box), the default S-box, and DSTU 4145 point compression over GF(2^m).
#pragma once

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>

#include "core/engine_contract/velmar_engine_contract.h"
#include "core/velmar_engine/dstu_params_asn1.h"

namespace velmar {

using velmar_contract::DSTU_KEY;
using velmar_contract::DSTU_PKEY_CTX;

inline constexpr int kSboxSize = velmar_contract::kPackedSboxSize;
// The DSTU 4145-2002 default S-box: a key with it is written as without one.
inline const unsigned char* const dstu_default_sbox = velmar_contract::kDefaultPackedSbox;

using velmar_contract::DSTU_KEY_free;
using velmar_contract::DSTU_KEY_new;
// An own 64-byte copy (OPENSSL_malloc), or null.
unsigned char* dstu_sbox_copy(const unsigned char* sbox);

// True for the identifiers of dstu4145le and dstu4145be.
bool dstu_is_key_type(int nid);
bool dstu_is_little_endian(int nid);
// The DSTU_KEY of an EVP key of a DSTU 4145 type, else null.
DSTU_KEY* dstu_key_of(const EVP_PKEY* key);

void dstu_reverse(unsigned char* bytes, size_t length);

// Tr(a) over the field of polynomial p: 1, 0, or -1 on failure.
int dstu_gf2m_trace(const BIGNUM* a, const BIGNUM* p, BN_CTX* ctx);
// Writes the compressed point, (m + 7) / 8 bytes big-endian: x with bit 0
// replaced by Tr(y / x), all zeros for x = 0. 1, or 0 for a short buffer or
// a failure.
int dstu_point_compress(const EC_GROUP* group, const EC_POINT* point, unsigned char* buffer, size_t length);
// Sets point from the compressed bytes (big-endian, any length); 0 when they
// name no point of the curve.
int dstu_point_uncompress(size_t length, const unsigned char* bytes, const EC_GROUP* group, EC_POINT* point);

}  // namespace velmar
