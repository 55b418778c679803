// The engine's control commands (ENGINE_ctrl, ENGINE_ctrl_cmd).
#pragma once

#include <openssl/engine.h>

namespace velmar {

// "DIGEST_STARTS" (no input): how many digest contexts the engine's digest
// records have started in this process, so that a caller can see that the
// engine serves its hashing (TLS handshakes included).
inline constexpr int kCmdDigestStarts = ENGINE_CMD_BASE;
// "EC_COUNTS" (internal; the pointer is a VelmarEcCounts to fill): how often
// the EC key method ran each operation in the library and how often it
// handed one to OpenSSL's own method. 1, or 0 without a pointer.
inline constexpr int kCmdEcCounts = ENGINE_CMD_BASE + 1;

const ENGINE_CMD_DEFN* EngineCommands();
int velmar_engine_ctrl(ENGINE* e, int command, long number, void* pointer, void (*callback)(void));

}  // namespace velmar
