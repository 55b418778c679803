// The GOST 34.311 digest record of the engine. Its control 0x1001 with a
// 64-byte packed S-box restarts the context's hash under that S-box; a context
// of a signature whose DSTU 4145 key carries an S-box starts under the key's.
#pragma once

#include <openssl/evp.h>

namespace velmar {

const EVP_MD* velmar_dstu34311_md();

int velmar_dstu34311_ctrl(EVP_MD_CTX* ctx, int command, int length, void* pointer);

}  // namespace velmar
