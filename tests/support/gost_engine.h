// Debian's GOST engine as an oracle for tests and benchmarks: GOST 28147-89
// (CryptoPro A S-box unless a test sets another) and GOST R 34.11-94
// (CryptoPro hash S-box). The engine is loaded from the folder named by
// OPENSSL_ENGINES, else from the folder OpenSSL was built with; an empty
// OPENSSL_ENGINES hides it.
#pragma once

#include <openssl/crypto.h>
#include <openssl/engine.h>
#include <openssl/evp.h>
#include <openssl/objects.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace vytest {

// The folder the engine is loaded from; empty when there is none.
inline std::string GostEngineDir() {
  if (const char* dir = std::getenv("OPENSSL_ENGINES")) return dir;
  const std::string text = OpenSSL_version(OPENSSL_ENGINES_DIR);  // ENGINESDIR: "<folder>"
  const auto first = text.find('"');
  const auto last = text.rfind('"');
  if (first == std::string::npos || last <= first) return {};
  return text.substr(first + 1, last - first - 1);
}

// The engine, loaded once per process and made the default for its
// algorithms (so they are also found by name); null when it is not installed.
inline ENGINE* GostEngine() {
  static ENGINE* engine = [] {
    const std::string dir = GostEngineDir();
    if (dir.empty()) return static_cast<ENGINE*>(nullptr);
    const std::string path = dir + "/gost.so";
    ENGINE_load_dynamic();
    ENGINE* e = ENGINE_by_id("dynamic");
    if (e == nullptr) return e;
    if (!ENGINE_ctrl_cmd_string(e, "SO_PATH", path.c_str(), 0) || !ENGINE_ctrl_cmd_string(e, "ID", "gost", 0) ||
        !ENGINE_ctrl_cmd_string(e, "LIST_ADD", "1", 0) || !ENGINE_ctrl_cmd_string(e, "LOAD", nullptr, 0)) {
      ENGINE_free(e);
      return static_cast<ENGINE*>(nullptr);
    }
    // Newer engines default to the TC26 Z set; the oracle runs under CryptoPro A.
    ENGINE_ctrl_cmd_string(e, "CRYPT_PARAMS", "id-Gost28147-89-CryptoPro-A-ParamSet", 0);
    if (!ENGINE_init(e)) {
      ENGINE_free(e);
      return static_cast<ENGINE*>(nullptr);
    }
    ENGINE_set_default(e, ENGINE_METHOD_ALL);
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

// The engine's GOST 28147 MAC (gost-mac) under the parameter set with the
// given OID, 8 bytes of output; empty when the engine is missing or refuses.
inline std::vector<uint8_t> GostEngineMac(const char* paramOid, const std::vector<uint8_t>& key,
                                          const std::vector<uint8_t>& data) {
  struct GostMacKey {  // the engine's key record for EVP_MD_CTRL_SET_KEY with arg 0
    int paramNid;
    unsigned char key[32];
    short macSize;
  } macKey{};
  macKey.paramNid = OBJ_txt2nid(paramOid);
  std::memcpy(macKey.key, key.data(), 32);
  macKey.macSize = 8;
  if (GostEngine() == nullptr) return {};
  const EVP_MD* md = EVP_get_digestbyname("gost-mac");
  if (md == nullptr) return {};
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  std::vector<uint8_t> out(EVP_MAX_MD_SIZE);
  unsigned len = 0;
  const bool ok = EVP_DigestInit_ex(ctx, md, GostEngine()) == 1 &&
                  EVP_MD_CTX_ctrl(ctx, EVP_MD_CTRL_ALG_CTRL + 4, 0, &macKey) == 1 &&
                  EVP_MD_CTX_ctrl(ctx, EVP_MD_CTRL_XOF_LEN, 8, nullptr) == 1 &&
                  EVP_DigestUpdate(ctx, data.data(), data.size()) == 1 && EVP_DigestFinal_ex(ctx, out.data(), &len) == 1;
  EVP_MD_CTX_free(ctx);
  if (!ok) return {};
  out.resize(8);
  return out;
}

}  // namespace vytest
