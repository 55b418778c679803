// Entry stages of the velmar engine.
#pragma once

#include <openssl/engine.h>

namespace velmar {

inline constexpr const char* kEngineId = "velmar_engine";
inline constexpr const char* kEngineName = "Velmar+ engine";

// First stage: identity and method records. 1 on success, 0 on failure.
int bind(ENGINE* e, const char* id);

}  // namespace velmar
