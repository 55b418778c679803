/* The request container: one certificate request as opaque DER, a plain
 * PKCS#10 request ([0]) or a signed request in an NSKZ envelope ([1]),
 * with the time it was generated. */
#pragma once

#include <openssl/asn1.h>
#include <openssl/asn1t.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { VYX_REQ_P10 = 0, VYX_REQ_P7 = 1 };

typedef struct VYX_REQ_STRING_st {
  int type; /* VYX_REQ_P10 or VYX_REQ_P7 */
  union {
    ASN1_OCTET_STRING* req;   /* [0] the DER of a PKCS#10 request */
    ASN1_OCTET_STRING* p7req; /* [1] the DER of a signed request */
  } d;
} VYX_REQ_STRING;

typedef struct VYX_REQ_EVP_st {
  long version; /* 0 */
  ASN1_GENERALIZEDTIME* reqDateTime;
  VYX_REQ_STRING* reqs;
} VYX_REQ_EVP;

DECLARE_ASN1_FUNCTIONS(VYX_REQ_STRING)
DECLARE_ASN1_FUNCTIONS(VYX_REQ_EVP)
DECLARE_ASN1_DUP_FUNCTION(VYX_REQ_EVP)

#ifdef __cplusplus
}
#endif
