// The velmar engine module, loaded once per benchmark run through OpenSSL's
// dynamic engine and initialised; null when it could not be loaded.
#pragma once

#include <openssl/engine.h>

inline ENGINE* VelmarEngine() {
  static ENGINE* const engine = [] {
    ENGINE* e = ENGINE_by_id("dynamic");
    if (e == nullptr) return e;
    if (ENGINE_ctrl_cmd_string(e, "SO_PATH", VY_ENGINE_PATH, 0) != 1 ||
        ENGINE_ctrl_cmd_string(e, "LOAD", nullptr, 0) != 1 || ENGINE_init(e) != 1) {
      ENGINE_free(e);
      return static_cast<ENGINE*>(nullptr);
    }
    return e;
  }();
  return engine;
}
