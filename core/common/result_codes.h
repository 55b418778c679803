// Result codes of facility 0x080 ("VyX"): the core library's, and the API
// library's, token library's and program's answers that mean the same. One
// name per value. 0 is success; the texts of the errors and warnings are the
// API library's message table (api/csp/error_texts.cpp), which
// VyX_GetTextByCode reads. The other facilities have a header each:
// token_result_codes.h (0x0C0), ca_result_codes.h (0x090), the database's
// api/db/engine_entries.h (0x0B0) and the CA client's
// ctxviewer/ca/jcmp_result_codes.h.
#pragma once

#include <cstdint>

namespace vyrc {

// Every code at or above this one is an error.
inline constexpr uint32_t kErrorBase = 0xC0000000u;
// An error of the crypto library: this code or-ed with its reason (the low 20 bits).
inline constexpr uint32_t kCryptoLibraryError = 0xC0400000u;

// Errors.
inline constexpr uint32_t kReadError = 0xC0800002u;
inline constexpr uint32_t kWriteError = 0xC0800003u;
inline constexpr uint32_t kUnknownCurve = 0xC0800004u;
inline constexpr uint32_t kParameterMissing = 0xC0800005u;
inline constexpr uint32_t kBufferTooSmall = 0xC0800006u;
inline constexpr uint32_t kContainerEmpty = 0xC0800007u;
inline constexpr uint32_t kEncryptFailed = 0xC0800008u;
inline constexpr uint32_t kDecryptFailed = 0xC0800009u;
inline constexpr uint32_t kAsn1EncodeFailed = 0xC080000Cu;
inline constexpr uint32_t kAsn1DecodeFailed = 0xC080000Du;
// Data whose digest or MAC does not match.
inline constexpr uint32_t kIntegrityError = 0xC080000Eu;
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
// A key, or an object looked up by its key identifier, is not there.
inline constexpr uint32_t kKeyMissing = 0xC0800019u;
inline constexpr uint32_t kCryptoInitFailed = 0xC080001Bu;
inline constexpr uint32_t kCryptoOpFailed = 0xC080001Cu;
// A handle (container, database, parameter checker) that stands for nothing.
inline constexpr uint32_t kInvalidHandle = 0xC080001Du;
inline constexpr uint32_t kCertificateExpired = 0xC080001Fu;
inline constexpr uint32_t kSignFailed = 0xC0800020u;
inline constexpr uint32_t kSignatureInvalid = 0xC0800021u;
inline constexpr uint32_t kNoIssuingRights = 0xC0800023u;
inline constexpr uint32_t kCancelled = 0xC0800024u;
// An object is not initialised: an empty container or parameter checker, a
// cipher or digest without its algorithm, a context without the database it
// needs.
inline constexpr uint32_t kNotInitialised = 0xC0800025u;
inline constexpr uint32_t kOperationFailed = 0xC0800026u;
inline constexpr uint32_t kCertificateNotFound = 0xC080002Au;
inline constexpr uint32_t kIssuerNotFound = 0xC080002Bu;
// A certificate whose status forbids its use (revoked, a start certificate).
inline constexpr uint32_t kCertificateStatusInvalid = 0xC080002Cu;
inline constexpr uint32_t kIssuerNotUsable = 0xC080002Du;
inline constexpr uint32_t kUnknownCertifier = 0xC080002Eu;
inline constexpr uint32_t kUnknownRootCertificate = 0xC0800030u;
inline constexpr uint32_t kChainBroken = 0xC0800031u;
inline constexpr uint32_t kObjectNotLoaded = 0xC0800032u;
inline constexpr uint32_t kObjectNotSaved = 0xC0800033u;
inline constexpr uint32_t kDeviceOpenFailed = 0xC080003Cu;
// The device (token session) was not obtained in time.
inline constexpr uint32_t kDeviceLockFailed = 0xC080003Du;
inline constexpr uint32_t kWrongPin = 0xC080003Fu;
inline constexpr uint32_t kAccessDenied = 0xC0800040u;
inline constexpr uint32_t kUnsupportedDevice = 0xC0800041u;
inline constexpr uint32_t kPinRequired = 0xC0800042u;
inline constexpr uint32_t kImageTooLarge = 0xC0800043u;
inline constexpr uint32_t kModuleLoadFailed = 0xC0800044u;
inline constexpr uint32_t kModuleEntryMissing = 0xC0800045u;
inline constexpr uint32_t kWrongKeyProfile = 0xC0800046u;
// No CRL of the issuer (a delta CRL without its base among them).
inline constexpr uint32_t kBaseCrlRequired = 0xC0800047u;
inline constexpr uint32_t kParseError = 0xC0800049u;
inline constexpr uint32_t kUnknownDevice = 0xC080004Au;
inline constexpr uint32_t kIncompatibleParameters = 0xC080004Bu;
inline constexpr uint32_t kObjectExists = 0xC080004Cu;
inline constexpr uint32_t kCrlOutdated = 0xC080004Du;
inline constexpr uint32_t kWrongTemplateFormat = 0xC0800050u;
inline constexpr uint32_t kNoMatchingSignature = 0xC0800052u;
inline constexpr uint32_t kPrivateKeyMissing = 0xC0800053u;
inline constexpr uint32_t kEngineNotLoaded = 0xC0800054u;

// Warnings.
inline constexpr uint32_t kStartCertificateWarning = 0x80800001u;
inline constexpr uint32_t kCertificateExpiresSoon = 0x80800002u;
// A password-protected container read without an integrity check (no MAC).
inline constexpr uint32_t kContainerWithoutMac = 0x80800003u;
// Answers without a text of their own (the generic text shows): nothing was
// found to do, and a parameter checker that fell back on the built-in
// descriptor.
inline constexpr uint32_t kNothingFound = 0x80800004u;
inline constexpr uint32_t kBuiltInDescriptorUsed = 0x80800005u;
// The warning of a settings record that could not be written (log records).
inline constexpr uint32_t kSettingsNotSaved = 0x80800000u;

// Information codes of log records (they have no texts).
inline constexpr uint32_t kValidityClipped = 0x40800020u;
inline constexpr uint32_t kCertificateDeleted = 0x40800002u;
inline constexpr uint32_t kRequestStored = 0x40800003u;
inline constexpr uint32_t kRequestDeleted = 0x40800004u;
inline constexpr uint32_t kNextKeysActivated = 0x40800005u;
inline constexpr uint32_t kCertificateAdded = 0x40800001u;
inline constexpr uint32_t kRevocationSigned = 0x40800014u;
inline constexpr uint32_t kUpdateFileSaved = 0x40800016u;
inline constexpr uint32_t kNextKeyGenerated = 0x4080001Bu;
inline constexpr uint32_t kObjectStored = 0x4080001Cu;
inline constexpr uint32_t kUpdateFileLoaded = 0x40800021u;
inline constexpr uint32_t kUpdateAvailable = 0x40800022u;
// The start-up update check was not due (the program's update run answers it).
inline constexpr uint32_t kUpdateCheckNotDue = 0x40800028u;

}  // namespace vyrc
