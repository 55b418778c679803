// Cryptoki as the token layer sees it: p11-kit's pkcs11.h with native packing
// (CK_ULONG, handles and integer attribute values are 8 bytes; all ones is
// CK_UNAVAILABLE_INFORMATION), the few standard values that header lacks, the
// vendor values of the national algorithms and HSM connection, and the result
// codes of the token layer (facility 0x0C0) and of facility 0x080 it answers.
#pragma once

#include <p11-kit/pkcs11.h>

#include <cstdint>

#include "core/common/result_codes.h"
#include "core/common/token_result_codes.h"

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
