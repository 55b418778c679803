// Attach work of the core library: runs when the library is loaded, before the
// program's main(). It relies on no other library's static objects.
#include <openssl/crypto.h>
#include <openssl/engine.h>

#include "core/velmar_engine/engine_loader.h"

namespace {

ENGINE* g_velmarEngine = nullptr;

}  // namespace

// Loads the national-algorithm engine once; 0 on success, 0xC0800054 when the
// engine could not be loaded (the library then works with stock algorithms).
unsigned int VyX_OSSLInit() {
  if (g_velmarEngine != nullptr) return 0;
  OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
  const std::string path = vyx::pathBesideCoreModule("libvelmar_engine.so");
  g_velmarEngine = vyx::loadEngineFromConf(path.empty() ? "velmar_engine" : path, "velmar_engine");
  return g_velmarEngine != nullptr ? 0 : 0xC0800054u;
}

ENGINE* VyX_GetEngine() { return g_velmarEngine; }

__attribute__((constructor)) static void coreAttach() { VyX_OSSLInit(); }

__attribute__((destructor)) static void coreDetach() {
  if (g_velmarEngine != nullptr) {
    ENGINE_free(g_velmarEngine);
    g_velmarEngine = nullptr;
  }
}
