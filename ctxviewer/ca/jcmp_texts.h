// Texts of the CA client's result codes. The client's codes share facility
// 0x0C0 with the token storage, whose texts the facility registers: the
// client's are added to the runtime's message registry as the facility's
// supplement, asked for the codes the token storage has no text of. A code whose low 20 bits
// exceed 10000 carries a socket error number (refused 10061, time-out 10060,
// ...); any other code is looked up whole in the service table.
#pragma once

#include <cstdint>

namespace jcmp {

// Result codes of the client (facility 0x0C0).
constexpr uint32_t kHttpBase = 0xC0C00000;
constexpr uint32_t kParseError = 0xC0C00321;
constexpr uint32_t kMissingValue = 0xC0C00322;
constexpr uint32_t kBufferTooSmall = 0xC0C00324;
constexpr uint32_t kBadParameter = 0xC0C00326;
constexpr uint32_t kTransportError = 0xC0C00327;
constexpr uint32_t kNotFound = 0xC0C0032F;
constexpr uint32_t kBadAnswer = 0xC0C00330;

// Socket error numbers that transport failures are reported with.
constexpr uint32_t kSocketReset = 10054;
constexpr uint32_t kSocketTimeout = 10060;
constexpr uint32_t kSocketRefused = 10061;
constexpr uint32_t kSocketNoHost = 11001;

inline constexpr uint32_t httpCode(long status) { return kHttpBase | (static_cast<uint32_t>(status) & 0xFFFFF); }

// Untranslated (source) texts; "" for a code that neither table lists.
const char* serviceText(uint32_t code);
const char* socketText(uint32_t number);
// The translated text of a code: the socket table when the low 20 bits exceed
// 10000, else the service table; a code that its table lacks gets the
// table's generic text.
const char* errorText(uint32_t code);

// The translated text of a code either table lists, else "".
const char* knownText(uint32_t code);
// Adds knownText to the message registry's texts of facility 0x0C0 (once).
void registerTexts();

// Every code of each table, for callers that list them.
int serviceCodes(const uint32_t** codes);
int socketNumbers(const uint32_t** numbers);

}  // namespace jcmp
