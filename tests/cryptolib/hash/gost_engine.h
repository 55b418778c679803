// Debian's GOST engine as an oracle: GOST 28147-89 (CryptoPro A S-box) and
// GOST R 34.11-94 (CryptoPro hash S-box).
#pragma once

#include <openssl/crypto.h>
#include <openssl/engine.h>
#include <openssl/evp.h>

namespace vytest {

inline ENGINE* GostEngine() {
  static ENGINE* engine = [] {
    OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr);
    ENGINE_load_dynamic();
    ENGINE* e = ENGINE_by_id("gost");
    if (e == nullptr) {
      e = ENGINE_by_id("dynamic");
      if (e != nullptr &&
          (!ENGINE_ctrl_cmd_string(e, "SO_PATH", "/usr/lib/x86_64-linux-gnu/engines-3/gost.so", 0) ||
           !ENGINE_ctrl_cmd_string(e, "LOAD", nullptr, 0))) {
        ENGINE_free(e);
        e = nullptr;
      }
    }
    // Newer engines default to the TC26 Z set; the oracle runs under CryptoPro A.
    if (e != nullptr) ENGINE_ctrl_cmd_string(e, "CRYPT_PARAMS", "id-Gost28147-89-CryptoPro-A-ParamSet", 0);
    if (e != nullptr && !ENGINE_init(e)) {
      ENGINE_free(e);
      e = nullptr;
    }
    return e;
  }();
  return engine;
}

inline const EVP_MD* GostEngineDigest(int nid) {
  ENGINE* e = GostEngine();
  return e != nullptr ? ENGINE_get_digest(e, nid) : nullptr;
}

inline const EVP_CIPHER* GostEngineCipher(int nid) {
  ENGINE* e = GostEngine();
  return e != nullptr ? ENGINE_get_cipher(e, nid) : nullptr;
}

}  // namespace vytest
