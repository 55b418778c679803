// The DES and three-key triple-DES records (ECB, CBC, CFB, OFB). They are
// handed out only to callers that name the engine, never by default.
#pragma once

#include <openssl/evp.h>

namespace velmar {

const EVP_CIPHER* velmar_des_ecb();
const EVP_CIPHER* velmar_des_cbc();
const EVP_CIPHER* velmar_des_cfb();
const EVP_CIPHER* velmar_des_ofb();
const EVP_CIPHER* velmar_des_ede3_ecb();
const EVP_CIPHER* velmar_des_ede3_cbc();
const EVP_CIPHER* velmar_des_ede3_cfb();
const EVP_CIPHER* velmar_des_ede3_ofb();

}  // namespace velmar
