// ASN.1 of stored GOST 28147 keys, and the small records that carry a DSTU
// 4145 public key between the crypto library and the core library. The ASN.1
// of DSTU 4145 algorithm parameters (named or explicit binary-field curves
// with an optional S-box) is shared with the engine: dstu_params_asn1.h.
#pragma once

#include <openssl/asn1.h>
#include <openssl/asn1t.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdio>

#include "core/engine_contract/velmar_engine_contract.h"
#include "core/velmar_engine/dstu_params_asn1.h"

class TCPrivateKey;

struct DSTU_Gost28147Parameters {
  ASN1_OCTET_STRING* iv;
  ASN1_OCTET_STRING* sbox;
};

struct GOST28147_KEY {
  ASN1_OCTET_STRING* key;
  DSTU_Gost28147Parameters* params;
  STACK_OF(X509_ATTRIBUTE)* attributes;
};

DECLARE_ASN1_FUNCTIONS(DSTU_Gost28147Parameters)
DECLARE_ASN1_FUNCTIONS(GOST28147_KEY)

using velmar_contract::DSTU_KEY;
using velmar_contract::DSTU_KEY_free;
using velmar_contract::DSTU_KEY_new;

// A DSTU 4145 public key with its parameters; every pointer is owned.
struct DSTU_KEYS {
  DSTU_AlgorithmParameters* params;
  ASN1_OCTET_STRING* publicKey;
  ASN1_OCTET_STRING* extra;
  int nid;
};

inline constexpr int kDstuPackedSboxSize = 64;

void DSTU_KEY_set(DSTU_KEY* key, EC_KEY* ec, void* buffer);
DSTU_KEYS* DSTU_KEYS_new();
void DSTU_KEYS_free(DSTU_KEYS* keys);

// Public key and parameters of a DSTU 4145 key; null for other keys or when
// the key carries no readable parameters.
DSTU_KEYS* getEVP_PKEY_DSTU_pubkey(const EVP_PKEY* pkey);
// Parameters of a DSTU 4145 algorithm identifier; null for other algorithms
// or malformed parameters.
DSTU_KEYS* dstu_alg_decode(const X509_ALGOR* alg);
// Algorithm identifier of the record's NID with its parameters as a SEQUENCE.
X509_ALGOR* dstu_alg_encode(const DSTU_KEYS* keys);
// Named curve (and S-box, when given); 0, or vyrc::kWrongObjectType for an unknown curve.
unsigned initDSTU_Params(DSTU_AlgorithmParameters* params, int curveNid, const void* sbox64);
void printEC_KEY(const EVP_PKEY* pkey, FILE* out);

GOST28147_KEY* privateKey2GostKey(const TCPrivateKey* record, GOST28147_KEY* key);
TCPrivateKey* gostKey2privateKey(const GOST28147_KEY* key, TCPrivateKey* record);
