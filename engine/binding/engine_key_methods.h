// The DSTU 4145 key-pair and ASN.1 method records of one engine instance.
// OpenSSL frees the records an engine lists when that engine is freed, so
// each instance (a process may load the engine more than once, and load it
// again after unloading it) gets records of its own, kept in its ex_data.
#pragma once

#include <openssl/engine.h>

namespace velmar {

// Rows: 0 dstu4145le, 1 dstu4145be.
struct KeyMethods {
  EVP_PKEY_METHOD* pkey[2];
  EVP_PKEY_ASN1_METHOD* asn1[2];
};

// The instance's records, made on first use; null members when they could
// not be made.
const KeyMethods& EngineKeyMethods(ENGINE* e);

}  // namespace velmar
