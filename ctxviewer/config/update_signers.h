// The update signers built into the program: DER certificates whose keys may
// sign update registries. The list is generated at build time from a folder
// of certificates (the CMake option VY_UPDATE_SIGNERS_DIR); a test program
// links a list of its own instead.
#pragma once

#include <cstddef>

struct TUpdateSignerDer {
  const unsigned char* der;
  size_t length;
};

// The built-in signers in the folder's file-name order; count gets their number.
const TUpdateSignerDer* builtInUpdateSigners(size_t* count);
