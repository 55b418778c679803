// The two symbols OpenSSL's dynamic engine loader looks for, and the first
// binding stage.
#include "engine/engine_bind.h"

#include <cstdio>
#include <cstring>

namespace velmar {
namespace {

int velmar_engine_init(ENGINE*) { return 1; }

int fail(const char* what) {
  std::fprintf(stderr, "[engine_bind.cpp][E] %s\n[engine_bind.cpp][E] bind failed\n", what);
  return 0;
}

}  // namespace

int bind(ENGINE* e, const char* id) {
  if (id != nullptr && std::strcmp(id, kEngineId) != 0) return 0;
  if (!ENGINE_set_id(e, kEngineId)) return fail("ENGINE_set_id failed");
  if (!ENGINE_set_name(e, kEngineName)) return fail("ENGINE_set_name failed");
  if (!ENGINE_set_init_function(e, velmar_engine_init)) return fail("ENGINE_set_init_function failed");
  if (!ENGINE_set_finish_function(e, velmar_engine_init)) return fail("ENGINE_set_finish_function failed");
  return 1;
}

}  // namespace velmar

extern "C" {

__attribute__((visibility("default"))) unsigned long v_check(unsigned long offered) {
  return offered >= OSSL_DYNAMIC_OLDEST ? OSSL_DYNAMIC_OLDEST : 0;
}

__attribute__((visibility("default"))) int bind_engine(ENGINE* e, const char* id, const dynamic_fns* fns) {
  // A host with another static state has its own heap: allocate from it.
  if (ENGINE_get_static_state() != fns->static_state) {
    CRYPTO_set_mem_functions(fns->mem_fns.malloc_fn, fns->mem_fns.realloc_fn, fns->mem_fns.free_fn);
  }
  return velmar::bind(e, id) ? 1 : 0;
}

}  // extern "C"
