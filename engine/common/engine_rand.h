// The engine's shared random generator and the random-generator method that
// serves every random byte the crypto library draws.
#pragma once

#include <openssl/rand.h>

#include "cryptolib/common/irng.h"

namespace velmar {

// The DSTU 4145-2002 block-cipher generator over GOST 28147 (code 0x07000361),
// seeded from the operating system: made and instantiated once per process,
// by the first caller that needs it (loading the module draws nothing),
// released when the module goes. Null when it could not be made.
cryptolib::IRNG* SharedGenerator();

// 1 when count bytes were written (a count of 0 succeeds), 0 otherwise.
int velmar_rand_bytes(unsigned char* buffer, int count);
// 1 once the shared generator is instantiated: TLS refuses an unseeded source.
int velmar_rand_status();

// The method handed to ENGINE_set_RAND.
RAND_METHOD* velmar_rand_method();

}  // namespace velmar
