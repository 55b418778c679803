// The ASN.1 of DSTU 4145 algorithm parameters and the DSTU_KEY record's
// allocation, which the core library and the engine both compile from one
// source (dstu_params_asn1.cpp): the engine links nothing but libcrypto, so
// it takes the source, not the core library.
//
//   DSTU_AlgorithmParameters ::= SEQUENCE { curve DSTU_Curve, sbox OCTET STRING OPTIONAL }
//   DSTU_Curve ::= CHOICE { named_curve OBJECT IDENTIFIER, custom_curve DSTU_ExplicitCurve }
//   DSTU_ExplicitCurve ::= SEQUENCE { field DSTU_BinaryField, a INTEGER, b OCTET STRING,
//                                     n INTEGER, bp OCTET STRING }
//   DSTU_BinaryField ::= SEQUENCE { m INTEGER, poly DSTU_Polynomial }
//   DSTU_Polynomial ::= CHOICE { k INTEGER, pentanomial DSTU_Pentanomial }
//   DSTU_Pentanomial ::= SEQUENCE { k INTEGER, j INTEGER, l INTEGER }   -- k < j < l
//
// b and bp (the compressed base point) are (m + 7) / 8 bytes, reversed for
// the little-endian key type.
#pragma once

#include <openssl/asn1.h>
#include <openssl/asn1t.h>

#include "core/engine_contract/velmar_engine_contract.h"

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

// Selector of DSTU_Curve.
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

DECLARE_ASN1_FUNCTIONS(DSTU_Pentanomial)
DECLARE_ASN1_FUNCTIONS(DSTU_Polynomial)
DECLARE_ASN1_FUNCTIONS(DSTU_BinaryField)
DECLARE_ASN1_FUNCTIONS(DSTU_ExplicitCurve)
DECLARE_ASN1_FUNCTIONS(DSTU_Curve)
DECLARE_ASN1_FUNCTIONS(DSTU_AlgorithmParameters)

namespace velmar_contract {

// A new key with a new EC key and no S-box; null when allocation failed.
DSTU_KEY* DSTU_KEY_new();
// Frees the S-box, the EC key and the record; null is ignored.
void DSTU_KEY_free(DSTU_KEY* key);

}  // namespace velmar_contract
