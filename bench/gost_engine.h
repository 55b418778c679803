// The GOST engine the benchmarks compare against, loaded once per process.
#pragma once

#include <openssl/engine.h>

namespace vybench {

// Null when the engine is not installed.
inline ENGINE* GostEngine() {
  static ENGINE* engine = [] {
    ENGINE_load_dynamic();
    ENGINE* e = ENGINE_by_id("gost");
    if (e != nullptr && !ENGINE_init(e)) {
      ENGINE_free(e);
      e = nullptr;
    }
    return e;
  }();
  return engine;
}

}  // namespace vybench
