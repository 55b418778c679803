// The ASN.1 method of DSTU 4145 keys: SubjectPublicKeyInfo and PKCS#8 forms,
// parameters, comparison, printing and the signer-info control. Every DSTU
// 4145 key OpenSSL holds has the type dstu4145le; big-endian octets are met
// only in a SubjectPublicKeyInfo whose algorithm is dstu4145be.
#pragma once

#include <openssl/evp.h>

namespace velmar {

// A new method record (EVP_PKEY_asn1_free), found under the name of
// dstu4145le or dstu4145be; both give dstu4145le keys. Null on failure.
EVP_PKEY_ASN1_METHOD* dstu_asn1_meth_new(bool bigEndianName);

}  // namespace velmar
