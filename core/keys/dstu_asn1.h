// ASN.1 of DSTU 4145 algorithm parameters (named or explicit binary-field
// curves with an optional S-box) and of stored GOST 28147 keys, with the small
// records that carry a DSTU 4145 public key between the crypto library and
// the core library.
#pragma once

#include <openssl/asn1.h>
#include <openssl/asn1t.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdio>

#include "core/velmar_engine/velmar_engine_contract.h"

class TCPrivateKey;

struct DSTU_Pentanomial {
  ASN1_INTEGER* k;
  ASN1_INTEGER* j;
  ASN1_INTEGER* l;
};

// Selector of DSTU_Polynomial.
enum { DSTU_POLY_TRINOMIAL = 0, DSTU_POLY_PENTANOMIAL = 1 };
struct DSTU_Polynomial {
  int type;
  union {
    ASN1_INTEGER* k;
    DSTU_Pentanomial* pentanomial;
  } poly;
};

struct DSTU_BinaryField {
  ASN1_INTEGER* m;
  DSTU_Polynomial* poly;
};

struct DSTU_ExplicitCurve {
  DSTU_BinaryField* field;
  ASN1_INTEGER* a;
  ASN1_OCTET_STRING* b;
  ASN1_INTEGER* n;
  ASN1_OCTET_STRING* bp;
};

enum { DSTU_CURVE_NAMED = 0, DSTU_CURVE_CUSTOM = 1 };
struct DSTU_Curve {
  int type;
  union {
    ASN1_OBJECT* named_curve;
    DSTU_ExplicitCurve* custom_curve;
  } curve;
};

struct DSTU_AlgorithmParameters {
  DSTU_Curve* curve;
  ASN1_OCTET_STRING* sbox;
};

struct DSTU_Gost28147Parameters {
  ASN1_OCTET_STRING* iv;
  ASN1_OCTET_STRING* sbox;
};

struct GOST28147_KEY {
  ASN1_OCTET_STRING* key;
  DSTU_Gost28147Parameters* params;
  STACK_OF(X509_ATTRIBUTE)* attributes;
};

DECLARE_ASN1_FUNCTIONS(DSTU_Pentanomial)
DECLARE_ASN1_FUNCTIONS(DSTU_Polynomial)
DECLARE_ASN1_FUNCTIONS(DSTU_BinaryField)
DECLARE_ASN1_FUNCTIONS(DSTU_ExplicitCurve)
DECLARE_ASN1_FUNCTIONS(DSTU_Curve)
DECLARE_ASN1_FUNCTIONS(DSTU_AlgorithmParameters)
DECLARE_ASN1_FUNCTIONS(DSTU_Gost28147Parameters)
DECLARE_ASN1_FUNCTIONS(GOST28147_KEY)

using velmar_contract::DSTU_KEY;

// A DSTU 4145 public key with its parameters; every pointer is owned.
struct DSTU_KEYS {
  DSTU_AlgorithmParameters* params;
  ASN1_OCTET_STRING* publicKey;
  ASN1_OCTET_STRING* extra;
  int nid;
};

inline constexpr int kDstuPackedSboxSize = 64;

DSTU_KEY* DSTU_KEY_new();
void DSTU_KEY_set(DSTU_KEY* key, EC_KEY* ec, void* buffer);
void DSTU_KEY_free(DSTU_KEY* key);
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
