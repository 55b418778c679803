// The engine's EC key method ("Velmar ECDSA"): ECDSA signatures, their
// verification, key generation and ECDH shared secrets of EC keys whose
// curve has a row (velmar_ec_rows.h) run in the template library. Made as a
// copy of OpenSSL's own method, so that every other key (curves without a
// row, explicit curves, operations a row lacks) keeps OpenSSL's own
// implementation: as a default method the engine serves every EC key of the
// process, provider keys and TLS included.
#pragma once

#include <openssl/ec.h>
#include <openssl/ecdsa.h>

#include <cstdint>

namespace velmar {

// How often each operation ran in the library (first four), how often it
// was handed to OpenSSL's own method (next four), and how often an EC key
// (ECDSA or DSTU 4145) was converted to the library's signer or verifier
// (velmar_ec_key_cache.h).
struct VelmarEcCounts {
  uint64_t keygen, sign, verify, derive;
  uint64_t ownKeygen, ownSign, ownVerify, ownDerive;
  uint64_t keyConversions;
};

// The counts so far, copied into *out.
void velmar_ec_counts(VelmarEcCounts* out);

int velmar_ecdsa_keygen(EC_KEY* key);
int velmar_ecdsa_sign(int type, const unsigned char* digest, int digestLength, unsigned char* signature,
                      unsigned int* signatureLength, const BIGNUM* kinv, const BIGNUM* r, EC_KEY* key);
ECDSA_SIG* velmar_ecdsa_sign_sig(const unsigned char* digest, int digestLength, const BIGNUM* kinv,
                                 const BIGNUM* r, EC_KEY* key);
int velmar_ecdsa_verify(int type, const unsigned char* digest, int digestLength, const unsigned char* signature,
                        int signatureLength, EC_KEY* key);
int velmar_ecdsa_verify_sig(const unsigned char* digest, int digestLength, const ECDSA_SIG* signature,
                            EC_KEY* key);
int velmar_ecdh_compute_key(unsigned char** secret, size_t* secretLength, const EC_POINT* peer,
                            const EC_KEY* key);

// The method handed to ENGINE_set_EC, made once; null when it cannot be made.
EC_KEY_METHOD* velmar_ec_key_method();

}  // namespace velmar
