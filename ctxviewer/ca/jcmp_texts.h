// Texts of the CA client's result codes. The client's codes share facility
// 0x0C0 with the token storage, whose texts the facility registers: the
// client's are added to the runtime's message registry as the facility's
// supplement, asked for the codes the token storage has no text of. A code whose low 20 bits
// exceed 10000 carries a socket error number (refused 10061, time-out 10060,
// ...); any other code is looked up whole in the service table.
#pragma once

#include <cstdint>

#include "ctxviewer/ca/jcmp_result_codes.h"

namespace jcmp {

// Untranslated (source) texts; "" for a code that neither table lists.
const char* serviceText(uint32_t code);
const char* socketText(uint32_t number);
// The translated text of a code: the socket table when the low 20 bits exceed
// 10000, else the service table; a code that its table lacks gets the
// table's generic text. A refused, reset or timed-out connection and an
// unknown host read as the plain sentence the log gives them first
// (foreign_texts.h), the socket row after it.
const char* errorText(uint32_t code);

// The translated text of a code either table lists (with its lead sentence), else "".
const char* knownText(uint32_t code);
// Adds knownText to the message registry's texts of facility 0x0C0 (once).
void registerTexts();

// Every code of each table, for callers that list them.
int serviceCodes(const uint32_t** codes);
int socketNumbers(const uint32_t** numbers);

}  // namespace jcmp
