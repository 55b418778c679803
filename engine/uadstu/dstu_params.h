// The ASN.1 form of DSTU 4145 domain parameters, the ten named curves, and the
// conversions between parameters and keys.
//
//   DSTU_AlgorithmParameters ::= SEQUENCE { curve DSTU_CurveSpec, sbox OCTET STRING OPTIONAL }
//   DSTU_CurveSpec ::= CHOICE { named_curve OBJECT IDENTIFIER, custom_curve DSTU_CustomCurveSpec }
//   DSTU_CustomCurveSpec ::= SEQUENCE { field DSTU_BinaryField, a INTEGER, b OCTET STRING,
//                                       n INTEGER, bp OCTET STRING }
//   DSTU_BinaryField ::= SEQUENCE { m INTEGER, poly DSTU_Polynomial }
//   DSTU_Polynomial ::= CHOICE { k INTEGER, pentanomial DSTU_Pentanomial }
//   DSTU_Pentanomial ::= SEQUENCE { k INTEGER, j INTEGER, l INTEGER }   -- k < j < l
//
// b and bp (the compressed base point) are (m + 7) / 8 bytes, reversed for
// the little-endian key type.
#pragma once

#include <openssl/asn1t.h>
#include <openssl/ec.h>

#include "engine/uadstu/dstu_key.h"

namespace velmar {

struct DSTU_Pentanomial {
  ASN1_INTEGER* k;
  ASN1_INTEGER* j;
  ASN1_INTEGER* l;
};
struct DSTU_Polynomial {
  int type;  // 0 trinomial, 1 pentanomial
  union {
    ASN1_INTEGER* k;
    DSTU_Pentanomial* pentanomial;
  } poly;
};
struct DSTU_BinaryField {
  ASN1_INTEGER* m;
  DSTU_Polynomial* poly;
};
struct DSTU_CustomCurveSpec {
  DSTU_BinaryField* field;
  ASN1_INTEGER* a;
  ASN1_OCTET_STRING* b;
  ASN1_INTEGER* n;
  ASN1_OCTET_STRING* bp;
};
struct DSTU_CurveSpec {
  int type;  // 0 named, 1 custom
  union {
    ASN1_OBJECT* named_curve;
    DSTU_CustomCurveSpec* custom_curve;
  } curve;
};
struct DSTU_AlgorithmParameters {
  DSTU_CurveSpec* curve;
  ASN1_OCTET_STRING* sbox;
};

inline constexpr int kCurveTableSize = 10;

// The index (0 for m = 163 ... 9 for m = 431) of a named curve's identifier,
// -1 for any other.
int dstu_curve_index(int nid);
// A new group of table curve i with cofactor 1, named by its identifier;
// null on failure.
EC_GROUP* dstu_curve_group(int index);
// The identifier carried by groups built from explicit parameters: a number
// of this process that names no object, so that no table curve compares
// equal and nothing prints or writes it as an object.
int dstu_custom_curve_marker();
// True when group has the curve, base point and order of table curve i,
// whatever its name.
bool dstu_group_is_table_curve(const EC_GROUP* group, int index);

DSTU_KEY* dstu_params_to_key(const DSTU_AlgorithmParameters* params, bool littleEndian);
DSTU_AlgorithmParameters* dstu_key_to_params(const DSTU_KEY* key, bool littleEndian);

}  // namespace velmar

extern "C" {
DECLARE_ASN1_ITEM(DSTU_AlgorithmParameters)
}
