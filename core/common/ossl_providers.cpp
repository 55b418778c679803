#include "core/common/ossl_providers.h"

#include <openssl/err.h>
#include <openssl/provider.h>

void vyLoadOpenSSLProviders() {
  // The handles stay loaded for the life of the process; the crypto library
  // unloads them at its own shutdown.
  OSSL_PROVIDER_load(nullptr, "default");
  if (OSSL_PROVIDER_load(nullptr, "legacy") == nullptr) ERR_clear_error();
}
