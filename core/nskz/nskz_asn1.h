/* The NSKZ PKCS#7 signed envelope: a PKCS#7 signed-data variant whose signers
 * are named by the subject key identifier of their certificates, whose data
 * is wrapped in a record that also carries a free `tag` octet string outside
 * the signed bytes, whose signer digest field is an ASN.1 NULL, whose
 * certificates are a SEQUENCE OF kept in the order added, and which has no
 * field for CRLs. The types are crypto-library item templates. */
#pragma once

#include <openssl/asn1.h>
#include <openssl/asn1t.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct r_pkcs7_st NSKZ_PKCS7;

/* The wrapped data: `type` equals the enclosing type, `data` holds the
 * embedded object's DER as an ANY of type SEQUENCE. */
typedef struct NSKZ_PKCS7_INT_st {
  ASN1_OBJECT* type;
  ASN1_TYPE* data;
  ASN1_OCTET_STRING* tag; /* optional side data, never signed */
} NSKZ_PKCS7_INT;

typedef struct NSKZ_PKCS7_SIGNER_INFO_st {
  ASN1_INTEGER* version; /* always 3 */
  ASN1_OCTET_STRING* subjectKeyIdentifier;
  ASN1_NULL* digest_alg;                 /* always NULL */
  STACK_OF(X509_ATTRIBUTE) * auth_attr;  /* honoured when verifying, never made */
  X509_ALGOR* sign_alg;                  /* the digest's object, no parameter */
  ASN1_OCTET_STRING* enc_digest;         /* the signature value */
  STACK_OF(X509_ATTRIBUTE) * unauth_attr;
  /* Outside the encoding: the signing key (a reference released with the record). */
  EVP_PKEY* pkey;
} NSKZ_PKCS7_SIGNER_INFO;

DEFINE_STACK_OF(NSKZ_PKCS7_SIGNER_INFO)

typedef struct NSKZ_PKCS7_SIGNED_st {
  ASN1_INTEGER* version; /* 3 once typed or signed */
  STACK_OF(X509_ALGOR) * md_algs; /* always empty */
  NSKZ_PKCS7* contents;
  STACK_OF(X509) * cert; /* in the order added */
  STACK_OF(NSKZ_PKCS7_SIGNER_INFO) * signer_info;
} NSKZ_PKCS7_SIGNED;

struct r_pkcs7_st {
  ASN1_OBJECT* type;
  union {
    NSKZ_PKCS7_INT* int_data; /* data */
    NSKZ_PKCS7_SIGNED* sign;  /* signedData */
    ASN1_TYPE* other;         /* any other type, kept opaque */
  } d;
};

typedef struct NSKZ_EMPTY_ALG_st {
  ASN1_OBJECT* alg;
} NSKZ_EMPTY_ALG;

DECLARE_ASN1_FUNCTIONS(NSKZ_PKCS7)
DECLARE_ASN1_DUP_FUNCTION(NSKZ_PKCS7)
DECLARE_ASN1_FUNCTIONS(NSKZ_PKCS7_INT)
DECLARE_ASN1_FUNCTIONS(NSKZ_PKCS7_SIGNED)
DECLARE_ASN1_FUNCTIONS(NSKZ_PKCS7_SIGNER_INFO)
DECLARE_ASN1_FUNCTIONS(NSKZ_EMPTY_ALG)

NSKZ_PKCS7* d2i_NSKZ_PKCS7_fp(FILE* fp, NSKZ_PKCS7** p7);
int i2d_NSKZ_PKCS7_fp(FILE* fp, const NSKZ_PKCS7* p7);
NSKZ_PKCS7* d2i_NSKZ_PKCS7_bio(BIO* bp, NSKZ_PKCS7** p7);
int i2d_NSKZ_PKCS7_bio(BIO* bp, const NSKZ_PKCS7* p7);

/* PEM armour with the label "NSPKCS7". */
NSKZ_PKCS7* PEM_read_bio_NSKZ_PKCS7(BIO* bp, NSKZ_PKCS7** x, pem_password_cb* cb, void* u);
int PEM_write_bio_NSKZ_PKCS7(BIO* bp, const NSKZ_PKCS7* x);
NSKZ_PKCS7* PEM_read_NSKZ_PKCS7(FILE* fp, NSKZ_PKCS7** x, pem_password_cb* cb, void* u);
int PEM_write_NSKZ_PKCS7(FILE* fp, const NSKZ_PKCS7* x);

#ifdef __cplusplus
}
#endif
