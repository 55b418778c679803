// The DSTU 7564 (Kupyna) digest records of the engine: 256-, 384- and 512-bit
// results, each reporting a block size of 32.
#pragma once

#include <openssl/evp.h>

namespace velmar {

const EVP_MD* velmar_dstu7564_256_md();
const EVP_MD* velmar_dstu7564_384_md();
const EVP_MD* velmar_dstu7564_512_md();

}  // namespace velmar
