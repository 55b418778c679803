// Debian's GOST engine as an oracle for GOST 28147 and GOST R 34.11-94,
// loaded through the core library's own engine loader.
#pragma once

#include <openssl/crypto.h>
#include <openssl/engine.h>
#include <openssl/evp.h>

#include <string>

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

inline constexpr const char* kNoGostEngine =
    "Debian's GOST engine (libengine-gost-openssl) is not installed: no oracle for GOST 28147";

}  // namespace vytest
