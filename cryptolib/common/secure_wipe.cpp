/*
 * Clears memory through OPENSSL_cleanse, skipping null pointers and zero sizes.
 */
#include "cryptolib/common/secure_wipe.h"

#include <openssl/crypto.h>

namespace cryptolib {

void SecureWipe(void* data, std::size_t size) {
  if (data != nullptr && size != 0) OPENSSL_cleanse(data, size);
}

}  // namespace cryptolib
