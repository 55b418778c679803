// The engine's control commands (ENGINE_ctrl, ENGINE_ctrl_cmd).
#pragma once

#include <openssl/engine.h>

namespace velmar {

// "DIGEST_STARTS" (no input): how many digest contexts the engine's digest
// records have started in this process, so that a caller can see that the
// engine serves its hashing (TLS handshakes included).
inline constexpr int kCmdDigestStarts = ENGINE_CMD_BASE;

const ENGINE_CMD_DEFN* EngineCommands();
int velmar_engine_ctrl(ENGINE* e, int command, long number, void* pointer, void (*callback)(void));

}  // namespace velmar
