// The test engine that supplies GOST 28147 ECB until the velmar engine has it.
#pragma once

#include <openssl/engine.h>

#include <string>

#include "core/velmar_engine/engine_loader.h"
#include "core/velmar_engine/gost_cipher.h"

namespace vytest {

// Loads the engine once per process; true when ECB is then available.
inline bool loadEcbEngine() {
  static const bool loaded = [] {
    ENGINE* e = vyx::loadEngineFromConf(std::string(VY_TEST_BIN_DIR) + "/libvy_gost_ecb_test_engine.so",
                                        "vy_gost_ecb_test");
    if (e != nullptr) ENGINE_free(e);
    return e != nullptr;
  }();
  return loaded && gost28147EcbCipher() != nullptr;
}

}  // namespace vytest
