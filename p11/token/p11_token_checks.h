// Looks into a token named by its token name without logging in: whether it
// holds keys, whether it holds this system's container object, and which
// certificates it holds.
#pragma once

#include <cstdint>

#include "core/common/token_result_codes.h"
#include "rtl/TCString.h"

class TCXCertsChain;

// 0 empty; p11rc::kTokenHoldsKeys (0x80C00001) holds public keys (keyId, when given, gets the CKA_ID
// of the one listed last in hexadecimal); else an error code.
uint32_t isTokenEmpty(const char* tokenName, TCString* keyId);
// 0 the container object is visible; 0xC0C00303 it is not; 0xC0800042 it is
// not and the token hides private objects until login; else an error code.
uint32_t haseVelmarDataOnToken(const char* tokenName);
// 0 with the token's X.509 certificates added to the chain; 0xC080002A none.
uint32_t loadTokenCerts(const char* tokenName, TCXCertsChain* chain);
