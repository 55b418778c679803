// Common definitions of the runtime layer: export macro, format checking,
// result-code helpers (bits 16-27 of a result code name the facility).
#pragma once

#include <cinttypes>
#include <cstddef>
#include <cstdint>

#define RTL_API __attribute__((visibility("default")))

// printf-style argument checking; `fmt` and `first` are 1-based argument
// positions (count `this` as argument 1 in member functions).
#define RTL_PRINTF(fmt, first) __attribute__((format(printf, fmt, first)))
// A function that answers a format with the conversions of its argument
// `arg` (a translation): the compiler checks a literal passed to it against
// the arguments of the call its answer is the format of.
#define RTL_FORMAT_ARG(arg) __attribute__((format_arg(arg)))

// Result codes: below 0xC0000000 success (0x40.. information, 0x80.. warning),
// 0xC0000000 and above an error; bits 16-27 the facility.
constexpr uint32_t VY_FACILITY_OS = 0x040;       // operating-system and file errors
constexpr uint32_t VY_FACILITY_LIBRARY = 0x080;  // PKI library
constexpr uint32_t VY_FACILITY_CA = 0x090;       // CA and configuration
constexpr uint32_t VY_FACILITY_DB = 0x0B0;       // database
constexpr uint32_t VY_FACILITY_PKCS11 = 0x0C0;   // PKCS#11 (also the program's HTTP codes)

inline constexpr uint32_t vyFacilityOf(uint32_t code) { return (code >> 16) & 0xFFF; }
inline constexpr bool vyIsError(uint32_t code) { return code >= 0xC0000000u; }
inline constexpr bool vyIsWarning(uint32_t code) { return (code & 0xC0000000u) == 0x80000000u; }
// A negative runtime error e (from writeBuff, copyFile, openFile, ...) as a result code.
inline constexpr uint32_t rtlErrorCode(int e) {
  return 0xC0400000u | (static_cast<uint32_t>(-e) & 0xFFFFFu);
}
// The library facility's "module not loaded" code, which the runtime logs when
// it refuses a module file; the core names the same value vyrc::kModuleLoadFailed.
inline constexpr uint32_t VY_RTL_MODULE_REFUSED = 0xC0800044u;
