// The reference to a private key that stays on a token, carried by the
// crypto library's key object so that the key can travel through the PKI
// code while its operations go to the token. The reference lives in the
// RSA or EC key's ex_data, never in the private value itself.
#pragma once

#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <cstdint>

#include "p11/cryptoki/p11_defs.h"

struct TCP11PriveKey {
  CK_OBJECT_HANDLE handle = 0;
  CK_MECHANISM_TYPE mechanism = 0;
  // The token the handle belongs to; checked before the handle is used.
  uint64_t tokenId = 0;
  uint8_t id[64] = {};     // CKA_ID
  uint32_t idLength = 0;
};

// Attaches a copy of the reference to an RSA, EC or DSTU 4145 key; false for other keys.
bool EVP_setP11Key(EVP_PKEY* key, const TCP11PriveKey& reference);
// Copies the reference out; false when the key carries none.
bool EVP_getP11Key(EVP_PKEY* key, TCP11PriveKey& reference);
// The same on an RSA key itself (the token RSA method sees only the RSA key).
bool RSA_setP11Key(RSA* rsa, const TCP11PriveKey& reference);
bool RSA_getP11Key(const RSA* rsa, TCP11PriveKey& reference);
