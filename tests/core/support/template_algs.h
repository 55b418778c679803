// Algorithm identifiers of crypto-template parameter sets, for tests that
// build a template of their own. The caller frees them (X509_ALGOR_free).
#pragma once

#include <openssl/objects.h>
#include <openssl/x509.h>

namespace tmpltest {

// RSA with its size as an INTEGER parameter.
inline X509_ALGOR* rsaAlg(long bits) {
  ASN1_INTEGER* i = ASN1_INTEGER_new();
  ASN1_INTEGER_set(i, bits);
  X509_ALGOR* alg = X509_ALGOR_new();
  X509_ALGOR_set0(alg, OBJ_nid2obj(NID_rsaEncryption), V_ASN1_INTEGER, i);
  return alg;
}

// An EC key on a named curve.
inline X509_ALGOR* ecAlg(int curve) {
  X509_ALGOR* alg = X509_ALGOR_new();
  X509_ALGOR_set0(alg, OBJ_nid2obj(NID_X9_62_id_ecPublicKey), V_ASN1_OBJECT, OBJ_nid2obj(curve));
  return alg;
}

}  // namespace tmpltest
