// One value of the program settings' unnamed section, set in the user's
// settings file for the life of a guard (tests run with their own HOME and
// XDG folders) and removed again at its end, whatever else the file holds.
#pragma once

#include <string>

#include "ctxviewer/config/ca_base_config.h"
#include "rtl/files.h"
#include "rtl/ini.h"
#include "rtl/settings.h"

namespace guitest {

class ScopedProgramSetting {
 public:
  ScopedProgramSetting(const char* key, const std::string& value) : key_(key) { write(value.c_str()); }
  ~ScopedProgramSetting() { write(nullptr); }
  ScopedProgramSetting(const ScopedProgramSetting&) = delete;
  ScopedProgramSetting& operator=(const ScopedProgramSetting&) = delete;

  void set(const std::string& value) { write(value.c_str()); }

 private:
  // null: the key is removed.
  void write(const char* value) {
    makeDirectory(TCSettings::settingsDir().c_str(), 0700);
    const TCString file =
        makePathName(TCSettings::settingsDir().c_str(), (programNameWithoutExt() + ".ini").c_str());
    TCMemIniFile ini(file.c_str());
    if (value != nullptr)
      ini.writeString("", key_.c_str(), value);
    else
      ini.deleteKey("", key_.c_str());
    ini.save(file.c_str());
  }

  std::string key_;
};

}  // namespace guitest
