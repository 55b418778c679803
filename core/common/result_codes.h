// Result codes of the core library, for the library and its tests. 0 is
// success; the texts of the codes are in the API library's message table.
#pragma once

#include <cstdint>

namespace vyrc {

// Every code at or above this one is an error.
inline constexpr uint32_t kErrorBase = 0xC0000000u;
// An error of the crypto library: this code or-ed with its reason (the low 20 bits).
inline constexpr uint32_t kCryptoLibraryError = 0xC0400000u;

// Facility 0x080: the core library.
inline constexpr uint32_t kReadError = 0xC0800002u;
inline constexpr uint32_t kWriteError = 0xC0800003u;
inline constexpr uint32_t kParameterMissing = 0xC0800005u;
inline constexpr uint32_t kBufferTooSmall = 0xC0800006u;
inline constexpr uint32_t kContainerEmpty = 0xC0800007u;
inline constexpr uint32_t kEncryptFailed = 0xC0800008u;
inline constexpr uint32_t kDecryptFailed = 0xC0800009u;
inline constexpr uint32_t kAsn1EncodeFailed = 0xC080000Cu;
inline constexpr uint32_t kAsn1DecodeFailed = 0xC080000Du;
inline constexpr uint32_t kNotSupported = 0xC080000Fu;
inline constexpr uint32_t kKeyGenerationFailed = 0xC0800010u;
inline constexpr uint32_t kWrongObjectType = 0xC0800011u;
inline constexpr uint32_t kFileOpenFailed = 0xC0800013u;
inline constexpr uint32_t kWrongStructure = 0xC0800014u;
// A password-protected container asked to be written without a password.
inline constexpr uint32_t kPasswordMissing = 0xC0800015u;
inline constexpr uint32_t kNextKeyExists = 0xC0800016u;
inline constexpr uint32_t kUnsupportedAlgorithm = 0xC0800017u;
inline constexpr uint32_t kWrongPassword = 0xC0800018u;
inline constexpr uint32_t kKeyMissing = 0xC0800019u;
inline constexpr uint32_t kCryptoInitFailed = 0xC080001Bu;
inline constexpr uint32_t kCryptoOpFailed = 0xC080001Cu;
inline constexpr uint32_t kCertificateExpired = 0xC080001Fu;
inline constexpr uint32_t kSignFailed = 0xC0800020u;
inline constexpr uint32_t kSignatureInvalid = 0xC0800021u;
inline constexpr uint32_t kNoIssuingRights = 0xC0800023u;
inline constexpr uint32_t kNotInitialised = 0xC0800025u;
inline constexpr uint32_t kOperationFailed = 0xC0800026u;
inline constexpr uint32_t kCertificateNotFound = 0xC080002Au;
inline constexpr uint32_t kIssuerNotFound = 0xC080002Bu;
inline constexpr uint32_t kIssuerNotUsable = 0xC080002Du;
inline constexpr uint32_t kChainBroken = 0xC0800031u;
inline constexpr uint32_t kObjectNotLoaded = 0xC0800032u;
inline constexpr uint32_t kObjectNotSaved = 0xC0800033u;
inline constexpr uint32_t kUnsupportedDevice = 0xC0800041u;
inline constexpr uint32_t kImageTooLarge = 0xC0800043u;
inline constexpr uint32_t kWrongKeyProfile = 0xC0800046u;
inline constexpr uint32_t kWrongTemplateFormat = 0xC0800050u;
inline constexpr uint32_t kParseError = 0xC0800049u;
inline constexpr uint32_t kIncompatibleParameters = 0xC080004Bu;
inline constexpr uint32_t kObjectExists = 0xC080004Cu;
inline constexpr uint32_t kNoMatchingSignature = 0xC0800052u;
inline constexpr uint32_t kPrivateKeyMissing = 0xC0800053u;
inline constexpr uint32_t kEngineNotLoaded = 0xC0800054u;
inline constexpr uint32_t kBaseCrlRequired = 0xC0800047u;

// Warnings and information of the core library.
inline constexpr uint32_t kStartCertificateWarning = 0x80800001u;
inline constexpr uint32_t kCertificateExpiresSoon = 0x80800002u;
inline constexpr uint32_t kValidityClipped = 0x40800020u;
inline constexpr uint32_t kCertificateDeleted = 0x40800002u;
inline constexpr uint32_t kRequestStored = 0x40800003u;
inline constexpr uint32_t kRequestDeleted = 0x40800004u;
inline constexpr uint32_t kNextKeysActivated = 0x40800005u;
// A password-protected container read without an integrity check (no MAC).
inline constexpr uint32_t kContainerWithoutMac = 0x80800003u;

// Facility 0x090: configuration files (a reference or a profile that does not resolve).
inline constexpr uint32_t kConfigFileError = 0xC0900001u;
inline constexpr uint32_t kAlreadyInTemplate = 0xC0900007u;
// A shared buffer whose lock was not obtained in time.
inline constexpr uint32_t kLockTimeout = 0xC090001Au;

}  // namespace vyrc
