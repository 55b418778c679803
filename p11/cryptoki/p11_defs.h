// Cryptoki as the token layer sees it: p11-kit's pkcs11.h with native packing
// (CK_ULONG, handles and integer attribute values are 8 bytes; all ones is
// CK_UNAVAILABLE_INFORMATION), the few standard values that header lacks, the
// vendor values of the national algorithms and HSM connection, and the result
// codes of the token layer (facility 0x0C0).
#pragma once

#include <p11-kit/pkcs11.h>

#include <cstdint>

#ifndef CKR_UNWRAPPING_KEY_HANDLE_INVALID
#define CKR_UNWRAPPING_KEY_HANDLE_INVALID 0xF0UL
#endif

static_assert(sizeof(CK_ULONG) == 8 && sizeof(CK_OBJECT_HANDLE) == 8, "native Cryptoki packing");

// Vendor return values of the HSM connection.
inline constexpr CK_RV CKR_ENCODE_ERROR = 0x80784501UL;
inline constexpr CK_RV CKR_NETWORK_ERROR = 0x80784502UL;
inline constexpr CK_RV CKR_PARSE_IP_ERROR = 0x80784503UL;
inline constexpr CK_RV CKR_RESP_ERROR = 0x80784504UL;
inline constexpr CK_RV CKR_BAD_REQUEST = 0x400UL;
inline constexpr CK_RV CKR_COULD_NOT_CONNECT = 0x404UL;
inline constexpr CK_RV CKR_CONNECT_CLOSED = 0x444UL;

// Vendor mechanisms and key type of the national algorithms. Named with UA_
// because p11-kit defines some of the plain names for the Russian GOST
// mechanisms; their printed names are those without UA_ (p11_names.cpp).
inline constexpr CK_MECHANISM_TYPE CKM_UA_GOST28147_ECB = 0x80420011UL;
inline constexpr CK_MECHANISM_TYPE CKM_UA_GOST28147_CNT = 0x80420012UL;
inline constexpr CK_MECHANISM_TYPE CKM_UA_GOST28147_CFB = 0x80420013UL;
inline constexpr CK_MECHANISM_TYPE CKM_UA_GOST28147_MAC = 0x80420014UL;
inline constexpr CK_MECHANISM_TYPE CKM_UA_GOST28147_WRAP = 0x80420016UL;
inline constexpr CK_MECHANISM_TYPE CKM_UA_GOST34311 = 0x80420021UL;
inline constexpr CK_MECHANISM_TYPE CKM_UA_DSTU4145 = 0x80420031UL;
inline constexpr CK_MECHANISM_TYPE CKM_UA_GOST34311_DSTU4145 = 0x80420032UL;
inline constexpr CK_MECHANISM_TYPE CKM_UA_GOST28147_KEY_GEN = 0x80420041UL;
inline constexpr CK_MECHANISM_TYPE CKM_UA_DSTU4145_KEY_PAIR_GEN = 0x80420042UL;
inline constexpr CK_MECHANISM_TYPE CKM_UA_DSTUDH_DERIVE = 0x80420043UL;
inline constexpr CK_MECHANISM_TYPE CKM_UA_DSTUDH_COFACTOR_DERIVE = 0x80420044UL;
inline constexpr CK_KEY_TYPE CKK_UA_DSTU4145 = 0x80420131UL;

// The HSM module's own entry points, looked up by name.
using TCA_Connect = CK_RV (*)(const char* address);
using TCA_Disconnect = CK_RV (*)();
using TCA_CheckConnect = CK_RV (*)();

// Result codes of the token layer.
namespace p11rc {
inline constexpr uint32_t kFacility = 0xC0C00000u;               // plus the low 20 bits of a CK_RV
inline constexpr uint32_t kUnsupportedMedia = 0xC0C00301u;
inline constexpr uint32_t kMediaNotConnected = 0xC0C00302u;
inline constexpr uint32_t kNoDataContainer = 0xC0C00303u;
inline constexpr uint32_t kBadBufferSize = 0xC0C00304u;
inline constexpr uint32_t kNeedConnection = 0xC0C00305u;
inline constexpr uint32_t kKeyMissing = 0xC0C00306u;
inline constexpr uint32_t kFunctionFailed = 0xC0C00307u;
inline constexpr uint32_t kMoreThanOneMedium = 0xC0C00308u;
inline constexpr uint32_t kSlotInvalid = 0xC0C00003u;           // CKR_SLOT_ID_INVALID mapped
// Library-facility codes the token layer answers.
inline constexpr uint32_t kNotSupported = 0xC080000Fu;
inline constexpr uint32_t kCancelled = 0xC0800024u;
inline constexpr uint32_t kDescriptorMissing = 0xC0800026u;
inline constexpr uint32_t kReopenFailed = 0xC080003Cu;
inline constexpr uint32_t kLockTimeout = 0xC080003Du;
inline constexpr uint32_t kWrongPin = 0xC080003Fu;
inline constexpr uint32_t kLoadFailed = 0xC0800044u;
inline constexpr uint32_t kBadParams = 0xC0800005u;
inline constexpr uint32_t kNotEncodable = 0xC080000Cu;
inline constexpr uint32_t kNotDecodable = 0xC080000Du;
inline constexpr uint32_t kUnsupportedKey = 0xC0800017u;
inline constexpr uint32_t kKeyPartsMissing = 0xC0800019u;  // also: a lookup found nothing
inline constexpr uint32_t kCryptoFailure = 0xC080001Bu;
inline constexpr uint32_t kPublicKeyNotBuilt = 0xC0800026u;
inline constexpr uint32_t kImageTooLarge = 0xC0800043u;
inline constexpr uint32_t kNotNamedCurve = 0xC080004Bu;
inline constexpr uint32_t kEntryMissing = 0xC0800045u;
inline constexpr bool isError(uint32_t code) { return code >= 0xC0000000u; }
}  // namespace p11rc
