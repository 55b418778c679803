/*
 * Reads and writes the update settings of the current application and decides whether a check is
 * due. loadConfig picks the shared file or the application's own one, while the save methods write
 * to the shared file. Time comes through updationNow, so a replaced clock affects both the stored
 * check time and the test against the period. The proxy, its user and its password form a chain in
 * which each later value is encoded with the one before it.
 */
#include "ctxviewer/config/update_config.h"

#include <openssl/crypto.h>

#include <atomic>
#include <cstdlib>

#include "core/common/cfg_macros.h"
#include "core/routines/shared_routines.h"
#include "ctxviewer/config/app_macros.h"
#include "rtl/files.h"
#include "rtl/ini.h"
#include "rtl/settings.h"
#include "rtl/timeutil.h"

namespace {

// Atomic, so one thread may set the clock or the switch while an update run on another thread
// reads them.
std::atomic<TUpdationClock> g_updationClock{nullptr};
std::atomic<bool> g_noStartUpdate{false};

constexpr int kLongText = 2048;

// A text of the section, at most 2048 characters.
TCString readUpdateText(const TCMemIniFile& ini, const char* section, const char* key) {
  return ini.readString(section, key, "").left(kLongText);
}

}  // namespace

void setUpdationClock(TUpdationClock clock) { g_updationClock = clock; }

time_t updationNow() {
  // Read once, so the null test and the call use the same pointer even if the clock is replaced in
  // between.
  const TUpdationClock clock = g_updationClock;
  return clock != nullptr ? clock() : today();
}

void setNoStartUpdate(bool on) { g_noStartUpdate = on; }

TCString sharedUpdatesFile() { return makePathName(TCSettings::settingsDir().c_str(), "VyX509Updates.ini"); }

TCString applicationVersionsFile() {
  return makePathName(TCSettings::settingsDir().c_str(), TCString::format("%s_vers.ini", applicationName().c_str()).c_str());
}

void TCUpdationConfig::reset() {
  mode.assign(kUpdateOnCommand);
  checkPeriod = 1;
  // Starting from "now" means that fresh settings with a period of 1 count as checked for the next
  // 86400 seconds.
  lastCheck = static_cast<int32_t>(updationNow());
  href = proxy = proxyUser = extCert = "";
  proxyPassword.wipe();
}

bool TCUpdationConfig::loadConfig() {
  TCString file = sharedUpdatesFile();
  TCString section = applicationName();
  TCMemIniFile shared, own;
  TCStringList keys;
  // A section without keys counts as absent, and the application's own file is read instead.
  const bool inShared = shared.load(file.c_str()) >= 0 && shared.readSection(section.c_str(), keys) > 0;
  if (!inShared) {
    file = applicationVersionsFile();
    section = "";
    own.load(file.c_str());
  }
  const TCMemIniFile& ini = inShared ? shared : own;
  assign(file.c_str());
  const TCString modeText = ini.readString(section.c_str(), "updationMode", "").trim();
  char* end = nullptr;
  const unsigned long value = modeText.isEmpty() ? 0 : std::strtoul(modeText.c_str(), &end, 16);
  // The mode is hexadecimal and must be readable to its last character: "3" sets both bits, while
  // "2x" stops at the x and falls back to the "enabled" key. A nonzero "enabled" gives 1 | 2 = 3,
  // anything else 0.
  if (!modeText.isEmpty() && end != nullptr && *end == 0)
    mode.assign(static_cast<uint32_t>(value));
  else
    mode.assign(ini.readInt(section.c_str(), "enabled", 0) != 0 ? kUpdateAtStart | kUpdateOnCommand : 0);
  if (g_noStartUpdate) mode.clear(kUpdateAtStart);
  // A missing period reads as 0, not as the 1 of reset(), and with 0 isCheckedRecently never holds
  // a check back.
  checkPeriod = ini.readInt(section.c_str(), "checkPeriod", 0);
  lastCheck = ini.readInt(section.c_str(), "lastCheck", 0);
  href = readUpdateText(ini, section.c_str(), "href");
  extCert = readUpdateText(ini, section.c_str(), "extCert");
  proxy = readUpdateText(ini, section.c_str(), "proxy");
  proxyUser = "";
  proxyPassword.wipe();
  // The order matters: the user is decoded with the proxy text, then the password with the decoded
  // user. saveConfig encodes with the same pairs, so the two must be changed together.
  if (!proxy.isEmpty()) {
    const TCString user = ini.readString(section.c_str(), "proxy_id", "");
    if (!user.isEmpty()) {
      proxyUser = enlp(proxy, user, false);
      const TCString password = ini.readString(section.c_str(), "proxy_bp", "");
      if (!password.isEmpty()) {
        TCString plain = enlp(proxyUser, password, false);
        proxyPassword.assign(plain.c_str());
        // Overwrites the temporary plain text before its buffer is released; the compiler may not
        // drop this call as it could a memset.
        OPENSSL_cleanse(const_cast<char*>(plain.c_str()), static_cast<size_t>(plain.length()));
      }
    }
  }
  return true;
}

bool TCUpdationConfig::saveConfig() {
  const TCString file = sharedUpdatesFile();
  const TCString section = applicationName();
  makeDirectory(TCSettings::settingsDir().c_str(), 0700);
  TCMemIniFile ini;
  // The file also holds other applications' sections, so the save starts from its present content.
  // If it exists but cannot be read the save gives up, since writing would lose those sections; a
  // file not yet there starts empty.
  if (const int r = ini.load(file.c_str()); r < 0 && fileExists(file.c_str())) return false;
  // Written in hexadecimal because loadConfig parses it with base 16.
  ini.writeString(section.c_str(), "updationMode", TCString::format("%X", mode.value()).c_str());
  ini.writeString(section.c_str(), "checkPeriod", TCString::format("%d", checkPeriod).c_str());
  ini.writeString(section.c_str(), "lastCheck", TCString::format("%d", lastCheck).c_str());
  ini.writeString(section.c_str(), "href", href.c_str());
  // A cleared registry certificate or proxy credential leaves no key behind.
  if (!extCert.isEmpty())
    ini.writeString(section.c_str(), "extCert", extCert.c_str());
  else
    ini.deleteKey(section.c_str(), "extCert");
  // A user is stored only with a proxy and a password only with a user, because loadConfig needs
  // the earlier value to decode the later one.
  const bool withUser = !proxy.isEmpty() && !proxyUser.isEmpty();
  const bool withPassword = withUser && !proxyPassword.empty();
  if (!proxy.isEmpty())
    ini.writeString(section.c_str(), "proxy", proxy.c_str());
  else
    ini.deleteKey(section.c_str(), "proxy");
  if (withUser)
    ini.writeString(section.c_str(), "proxy_id", enlp(proxy, proxyUser, true).c_str());
  else
    ini.deleteKey(section.c_str(), "proxy_id");
  if (withPassword)
    ini.writeString(section.c_str(), "proxy_bp", enlp(proxyUser, proxyPassword.c_str(), true).c_str());
  else
    ini.deleteKey(section.c_str(), "proxy_bp");
  return ini.save(file.c_str()) == 0;
}

bool TCUpdationConfig::saveLastCheck() {
  const TCString file = sharedUpdatesFile();
  makeDirectory(TCSettings::settingsDir().c_str(), 0700);
  TCMemIniFile ini;
  if (const int r = ini.load(file.c_str()); r < 0 && fileExists(file.c_str())) return false;
  ini.writeString(applicationName().c_str(), "lastCheck", TCString::format("%d", lastCheck).c_str());
  return ini.save(file.c_str()) == 0;
}

void TCUpdationConfig::markChecked() {
  lastCheck = static_cast<int32_t>(updationNow());
  // The result is ignored: when the save fails, the new time still holds in this object.
  saveLastCheck();
}

bool TCUpdationConfig::isCheckedRecently() const {
  if (checkPeriod == 0) return false;
  // Computed in 64 bits, as a period from 24856 days up would overflow 32-bit seconds. With a
  // period of 1, a check 86399 seconds ago is recent and one 86400 seconds ago is not.
  return static_cast<int64_t>(updationNow()) - lastCheck < static_cast<int64_t>(checkPeriod) * 86400;
}

TCString getRegistryCertificatePath(const TCUpdationConfig& config) {
  TCString name = config.extCert;
  if (name.isEmpty()) {
    TCMemIniFile ini;
    ini.load(applicationVersionsFile().c_str());
    name = ini.readString("", "extCert", "");
  }
  if (name.isEmpty()) return {};
  TCString path = makePathName("$ALLUSERS$", name.c_str());
  // Runs on the joined path, so macros inside the configured name are expanded too.
  substCFGMacroValues(path, true);
  return path;
}

uint32_t readUpdateMode() {
  TCUpdationConfig config;
  config.loadConfig();
  return config.mode.value();
}
