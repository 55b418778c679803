/*
 * Keeps a map from token numbers to live TCP11Token pointers, with one mutex guarding both the map
 * and the counter. Registration hands out the next number, unregistration erases it, and byId
 * answers null for a number no longer present. The map does not own the tokens.
 */
#include "p11/token/p11_token_registry.h"

#include <map>
#include <mutex>

#include "p11/token/p11_token.h"

namespace {

std::mutex& tokenRegistryLock() {
  static std::mutex lock;
  return lock;
}

std::map<uint64_t, TCP11Token*>& tokenRegistry() {
  static auto* tokens = new std::map<uint64_t, TCP11Token*>();  // outlives every static token
  return *tokens;
}

// Changed only under tokenRegistryLock(). It is incremented before use, so the first token gets 1.
uint64_t g_lastTokenNumber = 0;

}  // namespace

uint64_t p11RegisterToken(TCP11Token* token) {
  const std::lock_guard<std::mutex> guard(tokenRegistryLock());
  const uint64_t id = ++g_lastTokenNumber;
  tokenRegistry()[id] = token;
  return id;
}

void p11UnregisterToken(uint64_t id) {
  const std::lock_guard<std::mutex> guard(tokenRegistryLock());
  tokenRegistry().erase(id);
}

TCP11Token* TCP11Token::byId(uint64_t id) {
  const std::lock_guard<std::mutex> guard(tokenRegistryLock());
  const auto found = tokenRegistry().find(id);
  return found != tokenRegistry().end() ? found->second : nullptr;
}
