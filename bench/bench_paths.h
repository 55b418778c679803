// Names of the fast paths our library has chosen on this processor, for the
// benchmark's context line.
#pragma once

#include <string>

namespace vybench {

// Space-separated path names of the measured families (AES, GHASH, SHA-2,
// ChaCha20, Poly1305, GOST 28147); "portable" where none is in use.
std::string OurPathsText();

}  // namespace vybench
