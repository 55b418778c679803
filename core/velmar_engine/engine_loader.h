// Loading a dynamic engine through an in-memory OpenSSL configuration text.
#pragma once

#include <openssl/engine.h>

#include <string>
#include <vector>

namespace vyx {

// The configuration text that makes OpenSSL load the engine at `enginePath`
// under `engineId` and make it the default for all its algorithms but RSA. Every
// character of the path that the configuration syntax could read as markup is
// escaped, so the path cannot change what the text does.
std::string engineConfText(const std::string& enginePath, const std::string& engineId);

// Loads the engine through the configuration text; answers a structural
// reference to it, or null (the failing step is logged with vyrc::kCryptoInitFailed). An id
// that is not a plain name, or a path with control characters, is refused.
ENGINE* loadEngineFromConf(const std::string& enginePath, const std::string& engineId);

// Full path of the file beside this library's module file, or "" when the
// module path cannot be read.
std::string pathBesideCoreModule(const std::string& fileName);

// Where the engine module may be, in the order looked at: beside this
// library (the build tree), then in the engines folder of an installed tree.
// Empty when the module path cannot be read.
std::vector<std::string> engineModuleCandidates(const std::string& fileName);

// The first of the candidates that exists; the path beside the library when
// none does.
std::string engineModulePath(const std::string& fileName);

}  // namespace vyx
