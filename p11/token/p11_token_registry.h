// Live tokens by number. Key references name their token by this number, so
// a reference that outlives its token finds nothing instead of a freed object.
#pragma once

#include <cstdint>

class TCP11Token;

// A new number (never 0, never reused) for the token.
uint64_t p11RegisterToken(TCP11Token* token);
void p11UnregisterToken(uint64_t id);
