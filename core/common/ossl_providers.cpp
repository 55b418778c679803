#include "core/common/ossl_providers.h"

#include <openssl/err.h>
#include <openssl/provider.h>

#include <mutex>

namespace {

struct ContainerContext {
  std::mutex lock;
  OSSL_LIB_CTX* context = nullptr;
  OSSL_PROVIDER* defaultProvider = nullptr;
  OSSL_PROVIDER* legacyProvider = nullptr;
  bool released = false;
};

// Plain data with a constant initialiser: usable from the library's attach
// and detach work whatever the order of static construction.
ContainerContext g_container;

}  // namespace

OSSL_LIB_CTX* vyContainerLibContext() {
  std::lock_guard<std::mutex> guard(g_container.lock);
  if (g_container.context != nullptr || g_container.released) return g_container.context;
  OSSL_LIB_CTX* context = OSSL_LIB_CTX_new();
  if (context == nullptr) return nullptr;
  // Loading any provider stops the default one from loading itself, so
  // both are loaded. A missing legacy provider is not an error: the
  // containers that need it then fail to decrypt, as they would anyway.
  OSSL_PROVIDER* defaultProvider = OSSL_PROVIDER_load(context, "default");
  if (defaultProvider == nullptr) {
    OSSL_LIB_CTX_free(context);
    ERR_clear_error();
    return nullptr;
  }
  OSSL_PROVIDER* legacyProvider = OSSL_PROVIDER_load(context, "legacy");
  if (legacyProvider == nullptr) ERR_clear_error();
  g_container.context = context;
  g_container.defaultProvider = defaultProvider;
  g_container.legacyProvider = legacyProvider;
  return context;
}

void vyReleaseContainerLibContext() {
  std::lock_guard<std::mutex> guard(g_container.lock);
  g_container.released = true;
  if (g_container.context == nullptr) return;
  if (g_container.legacyProvider != nullptr) OSSL_PROVIDER_unload(g_container.legacyProvider);
  OSSL_PROVIDER_unload(g_container.defaultProvider);
  OSSL_LIB_CTX_free(g_container.context);
  g_container.context = nullptr;
  g_container.defaultProvider = nullptr;
  g_container.legacyProvider = nullptr;
}
