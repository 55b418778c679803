/* The crypto template: algorithm parameter sets a user may generate keys
 * with, certificate profiles naming the sets they sign and agree keys with,
 * CA certificates and free attributes. */
#pragma once

#include <openssl/asn1.h>
#include <openssl/asn1t.h>
#include <openssl/x509.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PKCS12_CRYPTO_PARS_st {
  ASN1_OBJECT* id;         /* the set's OID */
  X509_ALGOR* parameters;  /* key algorithm and its parameters */
  ASN1_UTF8STRING* caption; /* OPTIONAL */
} PKCS12_CRYPTO_PARS;

enum { PKCS12_PARS_SINGLE = 0, PKCS12_PARS_ARRAY = 1, PKCS12_PARS_SARRAY = 2 };

typedef struct PKCS12_crypto_pars_id_st {
  int type;
  union {
    ASN1_OBJECT* single;
    STACK_OF(ASN1_OBJECT)* array;  /* [0] EXPLICIT SET OF */
    STACK_OF(ASN1_OBJECT)* sarray; /* [1] EXPLICIT SEQUENCE OF */
  } d;
} PKCS12_crypto_pars_id;

typedef struct PKCS12_PROFILE_ATTRIBUTE_st {
  ASN1_OBJECT* attribute_id;
  ASN1_TYPE* parameter; /* OPTIONAL */
} PKCS12_PROFILE_ATTRIBUTE;

DEFINE_STACK_OF(PKCS12_CRYPTO_PARS)
DEFINE_STACK_OF(PKCS12_PROFILE_ATTRIBUTE)

typedef struct PKCS12_PROFILE_TEMPLATE_st {
  ASN1_OBJECT* profile_id;
  ASN1_UTF8STRING* description;
  PKCS12_crypto_pars_id* sign_pars;
  PKCS12_crypto_pars_id* ka_pars;                     /* [0] EXPLICIT OPTIONAL */
  STACK_OF(PKCS12_PROFILE_ATTRIBUTE)* attributes;     /* [1] EXPLICIT OPTIONAL */
} PKCS12_PROFILE_TEMPLATE;

DEFINE_STACK_OF(PKCS12_PROFILE_TEMPLATE)

typedef struct PKCS12_CRYPTO_TEMPLATE_st {
  ASN1_INTEGER* version;
  STACK_OF(PKCS12_CRYPTO_PARS)* crypto_pars;
  STACK_OF(PKCS12_PROFILE_TEMPLATE)* profiles;
  STACK_OF(X509)* certList;               /* [0] EXPLICIT OPTIONAL */
  STACK_OF(X509_ATTRIBUTE)* attributes;   /* [1] EXPLICIT OPTIONAL */
} PKCS12_CRYPTO_TEMPLATE;

typedef STACK_OF(ASN1_OBJECT) CRYPTO_PARAMETERS_LIST;

DECLARE_ASN1_FUNCTIONS(PKCS12_CRYPTO_PARS)
DECLARE_ASN1_FUNCTIONS(PKCS12_crypto_pars_id)
DECLARE_ASN1_FUNCTIONS(PKCS12_PROFILE_ATTRIBUTE)
DECLARE_ASN1_FUNCTIONS(PKCS12_PROFILE_TEMPLATE)
DECLARE_ASN1_FUNCTIONS(PKCS12_CRYPTO_TEMPLATE)
DECLARE_ASN1_FUNCTIONS(CRYPTO_PARAMETERS_LIST)
DECLARE_ASN1_DUP_FUNCTION(PKCS12_CRYPTO_PARS)
DECLARE_ASN1_DUP_FUNCTION(PKCS12_PROFILE_TEMPLATE)
DECLARE_ASN1_DUP_FUNCTION(PKCS12_CRYPTO_TEMPLATE)

#ifdef __cplusplus
}
#endif
