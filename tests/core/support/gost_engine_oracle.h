// Debian's GOST engine as an oracle for GOST 28147 and GOST R 34.11-94,
// loaded through the core library's own engine loader.
#pragma once

#include <openssl/crypto.h>
#include <openssl/engine.h>
#include <openssl/evp.h>
#include <openssl/objects.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/velmar_engine/engine_loader.h"

namespace vytest {

// The engines folder OpenSSL was built with.
inline std::string opensslEnginesDir() {
  std::string text = OpenSSL_version(OPENSSL_ENGINES_DIR);
  const auto first = text.find('"');
  const auto last = text.rfind('"');
  if (first == std::string::npos || last <= first) return {};
  return text.substr(first + 1, last - first - 1);
}

// The GOST engine, loaded once per process; null when it is not installed.
inline ENGINE* gostEngine() {
  static ENGINE* e = [] {
    const std::string dir = opensslEnginesDir();
    return dir.empty() ? nullptr : vyx::loadEngineFromConf(dir + "/gost.so", "gost");
  }();
  return e;
}

// The engine's MAC (gost-mac) with a chosen parameter set, 8 bytes of output.
inline std::vector<uint8_t> engineMac(const char* paramOid, const std::vector<uint8_t>& key, const std::vector<uint8_t>& data) {
  struct GostMacKey {  // the engine's key record for EVP_MD_CTRL_SET_KEY with arg 0
    int paramNid;
    unsigned char key[32];
    short macSize;
  } macKey{};
  macKey.paramNid = OBJ_txt2nid(paramOid);
  std::memcpy(macKey.key, key.data(), 32);
  macKey.macSize = 8;
  const EVP_MD* md = EVP_get_digestbyname("gost-mac");
  if (md == nullptr) return {};
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  std::vector<uint8_t> out(EVP_MAX_MD_SIZE);
  unsigned len = 0;
  const bool ok = EVP_DigestInit_ex(ctx, md, gostEngine()) == 1 &&
                  EVP_MD_CTX_ctrl(ctx, EVP_MD_CTRL_ALG_CTRL + 4, 0, &macKey) == 1 &&
                  EVP_MD_CTX_ctrl(ctx, EVP_MD_CTRL_XOF_LEN, 8, nullptr) == 1 &&
                  EVP_DigestUpdate(ctx, data.data(), data.size()) == 1 && EVP_DigestFinal_ex(ctx, out.data(), &len) == 1;
  EVP_MD_CTX_free(ctx);
  if (!ok) return {};
  out.resize(8);
  return out;
}

inline constexpr const char* kNoGostEngine =
    "Debian's GOST engine (libengine-gost-openssl) is not installed: no oracle for GOST 28147";

}  // namespace vytest
