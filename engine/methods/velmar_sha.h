// The SHA-1, SHA-2 and SHA-3 digest records of the engine, made on first use
// (the SHA-3 identifiers are the run-time ones of the algorithm objects).
#pragma once

#include <openssl/evp.h>

namespace velmar {

const EVP_MD* velmar_sha1_md();
const EVP_MD* velmar_sha224_md();
const EVP_MD* velmar_sha256_md();
const EVP_MD* velmar_sha384_md();
const EVP_MD* velmar_sha512_md();
const EVP_MD* velmar_sha3_224_md();
const EVP_MD* velmar_sha3_256_md();
const EVP_MD* velmar_sha3_384_md();
const EVP_MD* velmar_sha3_512_md();

}  // namespace velmar
