// The token-information extension: the kind of medium, its manufacturer
// prefix, the token's serial and the API version that made the request.
#pragma once

#include <openssl/asn1t.h>
#include <openssl/x509v3.h>

enum { TOKEN_ENTRY_STR = 0, TOKEN_ENTRY_NULL = 1 };
struct TOKEN_ENTRY {
  int type;
  union {
    ASN1_IA5STRING* str;
    ASN1_NULL* stNull;
  } value;
};
DECLARE_ASN1_FUNCTIONS(TOKEN_ENTRY)

struct TOKEN_INFO {
  long tokenType;
  TOKEN_ENTRY* Manfr;
  TOKEN_ENTRY* serial;
  ASN1_IA5STRING* generatedBy;
};
DECLARE_ASN1_FUNCTIONS(TOKEN_INFO)

// From a token name: the three-letter prefix of its kind and the serial.
TOKEN_INFO* s2i_TOKEN_INFO(const X509V3_EXT_METHOD* method, X509V3_CTX* ctx, const char* text);
// The prefix of the kind followed by the serial in upper case (127 characters at most).
char* i2s_TOKEN_INFO(const X509V3_EXT_METHOD* method, TOKEN_INFO* value);

// Adds the method when the crypto library's table lacks it (again after the
// table was emptied); the caller serialises the registrations.
void registerTokenInfoMethod();
