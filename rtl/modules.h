// Module loading and file version information.
// Modules load from absolute paths only, so a library never comes from a
// folder nobody configured: loadLibraryEx takes an absolute
// path as it is, and a plain file name beside a module (the module holding
// besideAddress; null: beside libvyx509rtl.so). Names with a folder part that are
// not absolute are refused, so the library search path is never used.
// A short name without extension ("VyX509db") names a library of this build:
// its SONAME file beside the module, else its development link.
#pragma once

#include <cstdint>

#include "rtl/TCString.h"

RTL_API void* loadLibraryEx(const char* name, const void* besideAddress = nullptr);
// The SONAME of a library of this build: "VyX509db" -> "libVyX509db.so.<major>".
RTL_API TCString runtimeLibraryName(const char* shortName);
RTL_API void* loadLibraryFrom(const char* folder, const char* name);
// As loadLibraryEx, and the file must also pass isTrustedFile.
RTL_API void* loadTrustedLibrary(const char* name, const void* besideAddress = nullptr);
// False (and a log line) when the file may be changed by someone other than
// its owner and root: owned by another user, or writable by group or others.
// False also (without a log line) when the file cannot be checked: missing
// or out of reach.
RTL_API bool isTrustedFile(const char* path);
RTL_API void* getProcAddress(void* module, const char* symbol);
RTL_API int freeLibrary(void* module);
// Text of the last loading failure of this thread.
RTL_API TCString getLoadLibraryError();

// The four parts of a file version.
struct RTL_API TCModuleVersionInfo {
  uint16_t major = 0, minor = 0, release = 0, build = 0;
  TCModuleVersionInfo() = default;
  // The version of the module holding the address (null: this build); all
  // parts 0 when the module carries none.
  explicit TCModuleVersionInfo(const void* addressInModule);
  TCString asString() const;       // "major.minor.release.build"
  uint64_t asUInt64() const { return (uint64_t(major) << 48) | (uint64_t(minor) << 32) | (uint64_t(release) << 16) | build; }
};
// The version stamped into a binary of the system: its ELF note of owner
// "Velmar", type 1, with four 16-bit parts. False (info unchanged) when the
// file cannot be read, is not an ELF file of this machine, or has no such note.
RTL_API bool getFileVerInfo(const char* fileName, TCModuleVersionInfo& info);
