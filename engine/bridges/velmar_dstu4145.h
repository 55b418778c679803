// DSTU 4145 key generation, signing, verification and key agreement on EC
// keys over GF(2^m), run by the signature and key-agreement objects of the
// crypto library, and the byte forms exchanged with it.
//
// Signatures here are s then r, each big-endian and right-aligned in L bytes
// (L the byte length of the group order); the whole-buffer reversal of this
// form is the little-endian form of dstu4145le.
#pragma once

#include <openssl/ec.h>

#include <cstddef>
#include <cstdint>

#include "cryptolib/front/ids_keys.h"

namespace velmar {

// The private scalar's little-endian bytes, (bits + 7) / 8 of them. Without
// a buffer, or with a length below that, only sets the length. 1, or 0 when
// the key has no scalar.
int velmar_ec_private_key_le(const EC_KEY* key, unsigned char* buffer, size_t* length);
// X then Y, little-endian, each padded at its high end to the longer of the
// two: 2 x that many bytes. Without a buffer, or with a length below the
// total, sets the length to the total; otherwise writes and leaves the
// length. 1, or 0 when the key has no point.
int velmar_ec_public_key_le(const EC_KEY* key, unsigned char* buffer, size_t* length);
// X then Y of a point of the group, little-endian, each in the field's byte
// length: 2 x (m + 7) / 8 bytes into out (room for capacity bytes), their
// count in *length. 1, or 0 when the point has no affine coordinates (the
// point at infinity) or does not fit.
int velmar_ec_point_le(const EC_GROUP* group, const EC_POINT* point, unsigned char* out, size_t capacity,
                       size_t* length);
// The first half of bytes is X, the rest Y, both little-endian: a new point
// of the key's group, which becomes its public point. 1 or 0.
int velmar_ec_set_public_key_le(const unsigned char* bytes, size_t length, EC_KEY* key);
// After the signer generated a pair: its private scalar and public point
// become the key's. A library status.
int32_t velmar_ec_take_key_pair(const cryptolib::IDSPrivateKey& signer, EC_KEY* key);

// The key's group is set; on success it holds a new scalar and point.
int velmar_dstu_4145_keygen(EC_KEY* key);
// Writes the 2L-byte signature of the hash to output (capacity bytes); 1 or 0.
int velmar_dstu_4145_sign(const EC_KEY* key, const unsigned char* hash, size_t hashLength, unsigned char* output,
                          size_t capacity);
// 1 valid, 0 not valid or failure before the check, a negative library
// status when the check itself failed otherwise.
int velmar_dstu_4145_do_verify(const EC_KEY* key, const unsigned char* hash, size_t hashLength,
                               const unsigned char* signature, size_t signatureLength);
// ECKAS-DH1 with the own key and the peer's point: the shared value,
// little-endian, (m + 7) / 8 bytes into output; *length in: capacity, out:
// the value's length. 1 or 0.
int velmar_dstu4145_compute_key(unsigned char* output, size_t* length, const EC_POINT* peer, const EC_KEY* own);

// 1 when a group built from explicit values passes the signature library's
// checks of domain parameters (degree, polynomial, order, cofactor, base point).
int velmar_dstu4145_check_group(const EC_GROUP* group);

}  // namespace velmar
