// The base of the program's settings classes: where the settings file lives
// (the user's settings folder), how a file shipped beside the program reaches
// it, the per-user data folder, and the table of operations the settings
// classes fill in. Beside it: the process-wide time-service (SNTP) record.
#pragma once

#include <cstdint>

#include "rtl/TCString.h"
#include "rtl/misc.h"

// Flag bits the base classes interpret.
inline constexpr uint32_t kCfgKeepCrlArchive = 4;
inline constexpr uint32_t kCfgSntpOff = 128;
inline constexpr uint32_t kCfgUseEMail = 0x800000;
inline constexpr uint32_t kCfgMailOptional = 0x20000000;

class TVyXCABaseConfig {
 public:
  TVyXCABaseConfig();
  TVyXCABaseConfig(const TVyXCABaseConfig&) = delete;
  TVyXCABaseConfig& operator=(const TVyXCABaseConfig&) = delete;
  virtual ~TVyXCABaseConfig() = default;

  virtual void setDefaults();
  // Copies the settings file shipped beside the program into the settings
  // folder when it is not there yet; true when getConfigPath names a file.
  virtual bool prepareConfigFile();
  virtual bool loadConfig() { return false; }
  virtual bool saveConfig() { return false; }
  virtual bool checkDirectories(bool withKeys);
  virtual TCString getConfigPath();
  virtual bool isConfigured() { return true; }
  virtual bool isReady() { return isConfigured() && testFlags40001(); }
  // The program's per-user data folder (created): the data folder of the
  // system joined with the program's name.
  virtual TCString getDataDir();
  virtual TCString getLogDir() { return getDataDir(); }
  virtual bool testFlag32() { return flags_.has(32); }
  virtual bool testFlags40001() { return flags_.has(0x40000 | 1); }
  virtual bool reservedQuery() { return false; }
  virtual TCString getConfigFileName();
  virtual TCString getJCMPAddress() { return TCString(); }

  TCFlags<uint32_t>& flags() { return flags_; }
  uint32_t scanPeriod() const { return scanPeriod_; }
  const TCString& moduleDir() const { return moduleDir_; }

 protected:
  // Brings the shipped file into the settings folder (once).
  void copyShippedConfigFile();
  // Copies flag 128 into the SNTP switch (reading) or back (writing).
  void sntpSwitchFromFlags();
  void sntpSwitchToFlags();

  uint32_t scanPeriod_ = 0;
  TCFlags<uint32_t> flags_;
  TCString moduleDir_;
};

// The folder settings files are kept in: the user's settings folder (also
// for a save before any load).
TCString configDataDir();
// The program's name without folder and extension.
TCString programNameWithoutExt();

// Time-service settings shared by the settings classes.
struct TVyXSntpSettings {
  char server[85] = {};
  uint16_t port = 123;
  uint16_t delta = 120;  // permitted clock difference, seconds
  uint8_t off = 0;       // time control switched off
};
TVyXSntpSettings& sntpSettings();
void resetSntpSettings();

// The program's settings object: the first one registered stays.
void registerProgramConfig(TVyXCABaseConfig* config);
TVyXCABaseConfig* programConfig();
