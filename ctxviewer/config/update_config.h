// The update settings of one application: when to check, where the signed
// update registry is, which certificate signs it and which proxy to use.
// They live in the shared file "VyX509Updates.ini" of the user's settings
// folder, one section per application (named by "APPL"); an application
// without a section there reads the empty-named section of its own
// "<APPL>_vers.ini" in the same folder.
#pragma once

#include <cstdint>
#include <ctime>

#include "rtl/TCString.h"
#include "rtl/misc.h"
#include "rtl/secret.h"

inline constexpr uint32_t kUpdateAtStart = 1;
inline constexpr uint32_t kUpdateOnCommand = 2;

// The clock of update decisions: the runtime's current time unless a test
// installs another (null restores it).
using TUpdationClock = time_t (*)();
void setUpdationClock(TUpdationClock clock);
time_t updationNow();

// The command line asked for no update at start ("-noupd").
void setNoStartUpdate(bool on);

// The text is the path of the file the settings came from.
class TCUpdationConfig : public TCString {
 public:
  TCUpdationConfig() { reset(); }

  // Mode 2, check period 1, last check now, texts empty.
  void reset();
  // Always true: what is missing takes its default.
  bool loadConfig();
  // Writes every key to the application's section of the shared file; a
  // cleared registry certificate, proxy, user or password removes its keys.
  bool saveConfig();
  bool saveLastCheck();
  void markChecked();
  bool isCheckedRecently() const;
  bool isStartCheckEnabled() const { return mode.has(kUpdateAtStart); }
  bool isCommandCheckEnabled() const { return mode.has(kUpdateOnCommand); }

  int32_t checkPeriod = 1;  // days
  int32_t lastCheck = 0;
  TCString href;
  TCString proxy;
  TCString proxyUser;
  TCSecret proxyPassword;
  TCFlags<uint32_t> mode;
  TCString extCert;
};

// The shared file and the per-application file of the current "APPL".
TCString sharedUpdatesFile();
TCString applicationVersionsFile();
// The registry certificate's path below the user's data folder: "extCert" of
// the settings, else of the per-application file; empty when neither names one.
TCString getRegistryCertificatePath(const TCUpdationConfig& config);
uint32_t readUpdateMode();
