// Result codes of facility 0x0C0: the token layer's. A failed Cryptoki call
// becomes 0xC0C00000 plus the low 20 bits of its CK_RV; the token layer's
// own failures are 0xC0C00301..0xC0C00308. Their texts are the token
// library's (p11/cryptoki/p11_result_texts.cpp). The token layer's answers
// that mean what a code of facility 0x080 means are that code
// (core/common/result_codes.h). The core's device contract answers some of
// these codes, so the header sits with the core's.
#pragma once

#include <cstdint>

namespace p11rc {

inline constexpr uint32_t kFacility = 0xC0C00000u;               // plus the low 20 bits of a CK_RV
inline constexpr uint32_t kSlotInvalid = 0xC0C00003u;           // CKR_SLOT_ID_INVALID mapped
inline constexpr uint32_t kUnsupportedMedia = 0xC0C00301u;
inline constexpr uint32_t kMediaNotConnected = 0xC0C00302u;
inline constexpr uint32_t kNoDataContainer = 0xC0C00303u;
inline constexpr uint32_t kBadBufferSize = 0xC0C00304u;
inline constexpr uint32_t kNeedConnection = 0xC0C00305u;
inline constexpr uint32_t kKeyMissing = 0xC0C00306u;
inline constexpr uint32_t kFunctionFailed = 0xC0C00307u;
inline constexpr uint32_t kMoreThanOneMedium = 0xC0C00308u;

// Warnings.
// A token that holds public keys (isTokenEmpty).
inline constexpr uint32_t kTokenHoldsKeys = 0x80C00001u;

}  // namespace p11rc
