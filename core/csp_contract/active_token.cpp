/*
 * Keeps one process-wide factory and calls it on request; the pointer is loaded once, so the null
 * test and the call see the same value.
 */
#include "core/csp_contract/active_token.h"

#include <atomic>

namespace {
std::atomic<TVyXActiveTokenFactory> g_activeTokenFactory{nullptr};
}  // namespace

void setVyXActiveTokenFactory(TVyXActiveTokenFactory factory) { g_activeTokenFactory = factory; }

IVyXActiveToken* VyX_CreateActiveToken(uint32_t mediaType) {
  const TVyXActiveTokenFactory factory = g_activeTokenFactory;
  return factory != nullptr ? factory(mediaType) : nullptr;
}
