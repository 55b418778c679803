// Result codes of the CA client. They share facility 0x0C0 with the token
// layer (core/common/token_result_codes.h) in values of their own: the
// client's failures 0xC0C00321..0xC0C00330, an HTTP status as 0xC0C00000
// plus the status, a socket error as 0xC0C00000 plus its number (above
// 10000). Their texts are the client's (jcmp_texts.cpp).
#pragma once

#include <cstdint>

namespace jcmp {

constexpr uint32_t kHttpBase = 0xC0C00000;
constexpr uint32_t kParseError = 0xC0C00321;
constexpr uint32_t kMissingValue = 0xC0C00322;
constexpr uint32_t kBufferTooSmall = 0xC0C00324;
constexpr uint32_t kBadParameter = 0xC0C00326;
constexpr uint32_t kTransportError = 0xC0C00327;
constexpr uint32_t kUnsupported = 0xC0C0032E;
constexpr uint32_t kNotFound = 0xC0C0032F;
constexpr uint32_t kBadAnswer = 0xC0C00330;

// Socket error numbers that transport failures are reported with.
constexpr uint32_t kSocketReset = 10054;
constexpr uint32_t kSocketTimeout = 10060;
constexpr uint32_t kSocketRefused = 10061;
constexpr uint32_t kSocketNoHost = 11001;

inline constexpr uint32_t httpCode(long status) { return kHttpBase | (static_cast<uint32_t>(status) & 0xFFFFF); }

}  // namespace jcmp
