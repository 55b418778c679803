// The ASN.1 method of DSTU 4145 keys: SubjectPublicKeyInfo and PKCS#8 forms,
// parameters, comparison, printing and the signer-info control. Every DSTU
// 4145 key OpenSSL holds has the type dstu4145le; big-endian octets are met
// only in a SubjectPublicKeyInfo whose algorithm is dstu4145be.
#pragma once

#include <openssl/evp.h>

namespace velmar {

// The method records served for dstu4145le and dstu4145be: both decode into
// dstu4145le keys. Made on first use; null when they could not be made.
const EVP_PKEY_ASN1_METHOD* dstu_asn1_meth_le();
const EVP_PKEY_ASN1_METHOD* dstu_asn1_meth_be();

}  // namespace velmar
