/*
 * Turns DSTU 4145 algorithm parameters into DER and back through OpenSSL's ASN.1 templates, and
 * allocates and frees the DSTU_KEY record. The templates nest, from the pentanomial up to the
 * whole parameter sequence. In the two CHOICE types a branch's position sets the value of type,
 * first 0 and second 1, so the branches must stay in the order of the selector enums.
 */
#include "core/velmar_engine/dstu_params_asn1.h"

#include <openssl/crypto.h>
#include <openssl/ec.h>

// The order of these lines is the order of the fields in the DER, so moving one changes the
// format.
ASN1_SEQUENCE(DSTU_Pentanomial) = {
    ASN1_SIMPLE(DSTU_Pentanomial, k, ASN1_INTEGER),
    ASN1_SIMPLE(DSTU_Pentanomial, j, ASN1_INTEGER),
    ASN1_SIMPLE(DSTU_Pentanomial, l, ASN1_INTEGER),
} ASN1_SEQUENCE_END(DSTU_Pentanomial)
IMPLEMENT_ASN1_FUNCTIONS(DSTU_Pentanomial)

ASN1_CHOICE(DSTU_Polynomial) = {
    ASN1_SIMPLE(DSTU_Polynomial, poly.k, ASN1_INTEGER),
    ASN1_SIMPLE(DSTU_Polynomial, poly.pentanomial, DSTU_Pentanomial),
} ASN1_CHOICE_END(DSTU_Polynomial)
IMPLEMENT_ASN1_FUNCTIONS(DSTU_Polynomial)

ASN1_SEQUENCE(DSTU_BinaryField) = {
    ASN1_SIMPLE(DSTU_BinaryField, m, ASN1_INTEGER),
    ASN1_SIMPLE(DSTU_BinaryField, poly, DSTU_Polynomial),
} ASN1_SEQUENCE_END(DSTU_BinaryField)
IMPLEMENT_ASN1_FUNCTIONS(DSTU_BinaryField)

ASN1_SEQUENCE(DSTU_ExplicitCurve) = {
    ASN1_SIMPLE(DSTU_ExplicitCurve, field, DSTU_BinaryField),
    ASN1_SIMPLE(DSTU_ExplicitCurve, a, ASN1_INTEGER),
    ASN1_SIMPLE(DSTU_ExplicitCurve, b, ASN1_OCTET_STRING),
    ASN1_SIMPLE(DSTU_ExplicitCurve, n, ASN1_INTEGER),
    ASN1_SIMPLE(DSTU_ExplicitCurve, bp, ASN1_OCTET_STRING),
} ASN1_SEQUENCE_END(DSTU_ExplicitCurve)
IMPLEMENT_ASN1_FUNCTIONS(DSTU_ExplicitCurve)

ASN1_CHOICE(DSTU_Curve) = {
    ASN1_SIMPLE(DSTU_Curve, curve.named_curve, ASN1_OBJECT),
    ASN1_SIMPLE(DSTU_Curve, curve.custom_curve, DSTU_ExplicitCurve),
} ASN1_CHOICE_END(DSTU_Curve)
IMPLEMENT_ASN1_FUNCTIONS(DSTU_Curve)

ASN1_SEQUENCE(DSTU_AlgorithmParameters) = {
    ASN1_SIMPLE(DSTU_AlgorithmParameters, curve, DSTU_Curve),
    ASN1_OPT(DSTU_AlgorithmParameters, sbox, ASN1_OCTET_STRING),
} ASN1_SEQUENCE_END(DSTU_AlgorithmParameters)
IMPLEMENT_ASN1_FUNCTIONS(DSTU_AlgorithmParameters)

namespace velmar_contract {

DSTU_KEY* DSTU_KEY_new() {
  // Zeroed memory leaves sbox null, which DSTU_KEY_free accepts.
  auto* key = static_cast<DSTU_KEY*>(OPENSSL_zalloc(sizeof(DSTU_KEY)));
  if (key == nullptr) return nullptr;
  key->ec = EC_KEY_new();
  if (key->ec == nullptr) {
    OPENSSL_free(key);
    return nullptr;
  }
  return key;
}

// The record owns both members, so the S-box must come from OpenSSL's allocator and must not be
// shared between keys.
void DSTU_KEY_free(DSTU_KEY* key) {
  if (key == nullptr) return;
  OPENSSL_free(key->sbox);
  EC_KEY_free(key->ec);
  OPENSSL_free(key);
}

}  // namespace velmar_contract
