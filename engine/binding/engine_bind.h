// Entry stages of the velmar engine.
#pragma once

#include <openssl/engine.h>

namespace velmar {

inline constexpr const char* kEngineId = "velmar_engine";
inline constexpr const char* kEngineFirstName = "Velmar+ engine";
inline constexpr const char* kEngineBanner = "VyEngine 1.0.7";

// First stage: random generator, identity, object identifiers, then the
// second stage. 1 unless a step of its own failed.
int bind(ENGINE* e, const char* id);
// Second stage: final name, selectors, registrations. 0 for an identifier
// other than kEngineId, or when a step failed (logged and queued as an error).
int bind_dstu(ENGINE* e, const char* id);
// Writes the run-time identifiers into the lists and adds the signature
// triples of the DSTU 4145 signature algorithms.
void velmar_bind_nids();

// The final name: banner, a blank, the library's short title. Built once and
// kept for the life of the module: OpenSSL keeps the pointer.
const char* EngineFinalName();

}  // namespace velmar
