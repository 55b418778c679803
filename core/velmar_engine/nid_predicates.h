// NID predicates of the DSTU 4145 family and small algorithm-identifier and
// public-key helpers. NIDs are run-time numbers of the object table.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

// DSTU 4145 keys signing with GOST 34.311 (little- and big-endian identifiers).
bool isDSTU4145wsG34311_nid(int n);
// Any DSTU 4145 identifier, the DSTU 7564 variants included.
bool isDSTU4145_nid(int n);
// DSTU 4145 signing with DSTU 7564 digests.
bool isKDSTU4145_nid(int n);
// The little-endian DSTU 4145 NID for every DSTU 4145 NID, else n.
int mapDSTU4145Sign_nid(int n);
// The little-endian DSTU 4145 NID for the big-endian one, else n.
int map_dstu_nid(int n);
// The DSTU 4145 signature NID for every DSTU 4145 NID, else nid.
int mapDSTU_PB_nid(int nid);
int _EVP_PKEY_id(const EVP_PKEY* key);

X509_ALGOR* X509_PUBKEY_getAlg(X509_PUBKEY* key);
int getX509_ALGOR_nid(const X509_ALGOR* alg);
// Content bytes of the parameter when its ASN.1 type is `type`; else 0.
int getX509_ALGOR_data(const X509_ALGOR* alg, const unsigned char** data, int type);
// New OCTET STRING with the public key: for DSTU 4145 keys the key bytes
// decoded as a DER OCTET STRING when they are one, otherwise the raw bytes;
// null when unreadable.
ASN1_OCTET_STRING* getX509PublicKey(X509_PUBKEY* key);
// New key decoded through the key type's method; null with an error queued.
EVP_PKEY* X509_PUBKEY_decode(X509_PUBKEY* key);
// New X509_PUBKEY with alg's object and parameter and a copy of the key bytes.
X509_PUBKEY* make_X509_PUBKEY(const X509_ALGOR* alg, const void* key, unsigned len);
