// Result codes of facility 0x090 ("CA"): the CA service's answers, whose
// texts the program registers (ctxviewer/config/ca_texts.cpp), and the codes
// the core library and the program give their log records of configuration
// failures. One name per value.
#pragma once

#include <cstdint>

namespace carc {

// A configuration file with a reference or a profile that does not resolve (log records).
inline constexpr uint32_t kConfigFileError = 0xC0900001u;
// A section the system descriptor needs is missing (log records).
inline constexpr uint32_t kDescriptorSectionMissing = 0xC0900002u;
// The system descriptor's signature does not hold (log records; no text of its own).
inline constexpr uint32_t kDescriptorIntegrityError = 0xC0900003u;
inline constexpr uint32_t kAlreadyRegistered = 0xC0900007u;
inline constexpr uint32_t kRequestRejected = 0xC0900019u;
// A shared buffer whose lock was not obtained in time.
inline constexpr uint32_t kLockTimeout = 0xC090001Au;

// Information codes of log records (they have no texts).
inline constexpr uint32_t kEarlyKeyChangeStarted = 0x40900006u;
inline constexpr uint32_t kSettingsSaved = 0x4090000Eu;

}  // namespace carc
