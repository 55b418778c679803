// The folder sym/factory: the symmetric factory, which makes every cipher and
// mode by algorithm code (this header; TSymCipher), above the cipher folders it
// hands out. Relies on sym, its cipher folders, sym/modes and common.
//
// The symmetric factory: a new ISymCipher object from a 32-bit algorithm code
// (category byte 3: 1 cipher, 12 MAC use; mode byte 2; cipher byte 0).
#pragma once

#include <cstdint>

#include "cryptolib/sym/isym_cipher.h"

namespace cryptolib {

// -14 null out; -1 wrong category (out untouched); -13 unknown cipher; -4 mode
// not offered by the cipher; -2 nothing made. Out is null on every failure
// after the category check. `reserved` is never read.
int32_t CreateSymCipher(uint32_t code, const void* reserved, ISymCipher** out);

// AES-128/192/256 (cipher bytes 4 to 6); reached from CreateSymCipher after
// its out-pointer and category checks.
int32_t CreateAesCipher(uint32_t code, const void* reserved, ISymCipher** out);

}  // namespace cryptolib
