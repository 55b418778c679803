// The GOST 28147 records: ECB (8-byte block, no IV), CTR (gamming) and CFB
// (one-byte blocks, 8-byte IV), 32-byte key. The S-box comes through control 0x1001 or the
// parameters read; without one the library's default (DKE No. 1) is used.
#pragma once

#include <openssl/evp.h>

namespace velmar {

const EVP_CIPHER* velmar_gost28147_ecb();
const EVP_CIPHER* velmar_gost28147_ctr();
const EVP_CIPHER* velmar_gost28147_cfb();

}  // namespace velmar
