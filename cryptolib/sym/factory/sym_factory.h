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

// As CreateSymCipher for the DES, triple DES, GOST 28147-89, DSTU 7624 and
// DSTU 8845 codes alone (cipher bytes 1-3 and 7-13; an AES, RC2 or ChaCha20
// code is -13, not offered): a program that serves these links no AES, RC2
// or ChaCha20 classes.
int32_t CreateNationalOrDesCipher(uint32_t code, const void* reserved, ISymCipher** out);

// AES-128/192/256 (cipher bytes 4 to 6); reached from CreateSymCipher after
// its out-pointer and category checks.
int32_t CreateAesCipher(uint32_t code, const void* reserved, ISymCipher** out);

}  // namespace cryptolib
