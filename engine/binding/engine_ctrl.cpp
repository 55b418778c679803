/*
 * Describes the engine's two control commands to OpenSSL and answers them from counters kept by
 * the digest and EC key code.
 */
#include "engine/binding/engine_ctrl.h"

#include <climits>

#include "engine/bridges/velmar_digest_glue.h"
#include "engine/methods/velmar_ecdsa_engine.h"

namespace velmar {

const ENGINE_CMD_DEFN* EngineCommands() {
  // OpenSSL searches this table in ascending command order and stops at the zero row.
  static const ENGINE_CMD_DEFN commands[] = {
      {kCmdDigestStarts, "DIGEST_STARTS", "Number of digest contexts the engine has started",
       ENGINE_CMD_FLAG_NO_INPUT},
      {kCmdEcCounts, "EC_COUNTS", "Operations of the EC key method, by implementation", ENGINE_CMD_FLAG_INTERNAL},
      {0, nullptr, nullptr, 0},
  };
  return commands;
}

int velmar_engine_ctrl(ENGINE*, int command, long, void* pointer, void (*)(void)) {
  if (command == kCmdEcCounts) {
    if (pointer == nullptr) return 0;
    velmar_ec_counts(static_cast<VelmarEcCounts*>(pointer));
    return 1;
  }
  if (command != kCmdDigestStarts) return 0;
  const unsigned long starts = DigestStarts();
  // The result is an int, so larger counts stay at INT_MAX.
  return starts > INT_MAX ? INT_MAX : static_cast<int>(starts);
}

}  // namespace velmar
