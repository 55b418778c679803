// The GOST 28147 records: ECB, CTR (gamming) and CFB, 32-byte key, 8-byte
// IV, one-byte blocks. The S-box comes through control 0x1001 or the
// parameters read; without one the library's default (DKE No. 1) is used.
#pragma once

#include <openssl/evp.h>

namespace velmar {

const EVP_CIPHER* velmar_gost28147_ecb();
const EVP_CIPHER* velmar_gost28147_ctr();
const EVP_CIPHER* velmar_gost28147_cfb();

}  // namespace velmar
