// Routines many parts of the system share: number and digest texts, the
// keyed scrambling of short setting texts, date helpers, error-queue logging,
// extension and attribute helpers, and identifiers made from texts.
#pragma once

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdint>
#include <ctime>

#include "core/asn1/asn1_uint64.h"
#include "rtl/TCString.h"

// "--" for null; else the bytes as "%02X" each followed by ':' or, after every
// perLine-th byte, a line end; as HTML a table of perLine cells per row.
TCString BN2TCString(const BIGNUM* bn, bool html, int perLine);
// Upper-case hexadecimal of as many whole bytes as fit in size characters
// with the terminating zero; empty for null.
char* i2str_ASN1_OCTET_STRING(char* out, int size, const ASN1_OCTET_STRING* s);
// "-" for a negative INTEGER, then its hexadecimal content ("0" when empty).
char* i2str_ASN1_INTEGER(char* out, int size, const ASN1_INTEGER* a);
// Base64 of the SHA-1 of the text's hashed byte form (hashed_text.h).
TCString str2_sha1(const char* text);
// The number after the last '.', or -1.
int scanProfileID(const TCString& text);
// Scrambles (encrypt) or restores a short setting text under the GOST 34.311
// hash of keyText (in its hashed byte form) with GOST 28147 ECB; only the first 32 bytes of a text are
// kept. Restoring a text that is not valid Base64 gives an empty text.
TCString enlp(const TCString& keyText, const TCString& input, bool encrypt);

// Dates: 64-bit seconds since 1970.
time_t roundDate(time_t t);
time_t cmpDate(time_t a, time_t b);
bool isNowDate(time_t t, bool localTime);

void clearSSLErrors();
// Logs every error of the crypto library's queue (code vyrc::kCryptoLibraryError | reason); 0.
int logLastSSLErrors();
void logSignDigest(const char* what, const EVP_MD* md);

// Removes and frees the first extension of the NID: 1, or 0 when there is none.
int delV3ExtByNid(int nid, STACK_OF(X509_EXTENSION) * extensions);
// A new stack of copies of every attribute; null for null or when an
// attribute cannot be copied (nothing is shared with the source).
STACK_OF(X509_ATTRIBUTE) * dupX509Attrs(const STACK_OF(X509_ATTRIBUTE) * attributes);

// True for the string and time types whose content bytes are their text as
// they are: numeric, printable, T61, IA5, UTC and generalized time, visible,
// general and universal strings (not UTF8String, which needs decoding).
bool isAsn1BytesTextType(int type);

// The first four bytes (little-endian) of the GOST 28147 MAC of the text's
// hashed byte form under the record key; 0 for a null text.
uint32_t idFromText(const char* text);
