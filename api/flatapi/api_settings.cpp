/*
 * Loads the ini file into one mutex-guarded store for the whole process and hands its values out
 * as copies. readApiSettings parses into a local record, applies the debug mask, log folder and
 * digest mapping to the runtime, and then moves the record into the store in one step, so readers
 * get the old set or the new one and no mixture. Before the first read they get the defaults of
 * TVyXApiSettings.
 */
#include "api/flatapi/api_settings.h"

#include <openssl/crypto.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "core/common/result_codes.h"
#include "core/keys/private_evp_key.h"
#include "rtl/ini.h"
#include "rtl/log.h"
#include "rtl/settings.h"
#include "rtl/translate.h"

namespace {

constexpr const char* kApiSettingsFile = "VyX509API.ini";
constexpr const char* kApiSection = "";
// Texts of the settings are cut to the length their records held.
constexpr int kApiSettingChars = 259;
constexpr uint32_t kApiSettingsLogCode = vyrc::kSettingsNotSaved;

struct ApiSettingsStore {
  std::mutex lock;
  TVyXApiSettings values;
};

ApiSettingsStore& apiSettingsStore() {
  static ApiSettingsStore* store = new ApiSettingsStore;  // read by callers up to process exit
  return *store;
}

TCString cutSetting(const TCString& value) {
  return value.length() > kApiSettingChars ? TCString(value.c_str(), kApiSettingChars) : value;
}

// Leading blanks skipped; a value too large gives all bits set.
uint32_t parseHexMask(const TCString& text) {
  // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would pass
  // for a new one. "200" gives 0x200, "1FFFFFFFF" gives 0xFFFFFFFF, and text without hexadecimal
  // digits gives 0.
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = strtoull(text.c_str(), &end, 16);
  if (errno == ERANGE || v > UINT32_MAX) return UINT32_MAX;
  return static_cast<uint32_t>(v);
}

// Only the first character counts: "yes", "True" and "10" are on, while "on", " y" and an empty
// value are off.
bool isOn(const TCString& value) {
  const char c = value.isEmpty() ? 0 : value.c_str()[0];
  return c == 'y' || c == 'Y' || c == 't' || c == 'T' || c == '1';
}

// Only its owner may read or change a file that holds a password.
bool privateToOwner(const char* file) {
  struct stat st{};
  // The mask 077 covers the group and other bits: 0600 leaves 0 and passes, 0640 leaves 040 and
  // fails. A file that cannot be examined counts as not private.
  return stat(file, &st) == 0 && (st.st_mode & 077) == 0;
}

}  // namespace

TCString apiSettingsFileName() { return TCSettings::settingsDir() + "/" + kApiSettingsFile; }

bool readApiSettings() {
  const TCString file = apiSettingsFileName();
  ApiSettingsStore& store = apiSettingsStore();
  TCMemIniFile ini;
  if (ini.load(file.c_str()) != 0) {
    // Without the file every switch reads back as its default: a permission
    // an earlier file granted ends with the file.
    std::lock_guard<std::mutex> hold(store.lock);
    // Only the store is reset here; the runtime's mask, log folder and mapping mode stay as they
    // were.
    const TVyXApiSettings defaults;
    store.values.dbgFlags = defaults.dbgFlags;
    store.values.dbgDir = defaults.dbgDir;
    store.values.alwaysDSTU7564 = defaults.alwaysDSTU7564;
    store.values.allowPrivateKeyExport = defaults.allowPrivateKeyExport;
    return false;
  }
  TVyXApiSettings read;
  read.dbgFlags = parseHexMask(ini.readString(kApiSection, "dbgFlags", "0"));
  read.dbgDir = cutSetting(ini.readString(kApiSection, "dbgDir", ""));
  read.dbLogin = cutSetting(ini.readString(kApiSection, "dbLogin", ""));
  if (ini.valueExists(kApiSection, "dbPassword")) {
    // Permissions matter only when a password is present, so a file without one may be readable by
    // others and nothing is logged.
    if (privateToOwner(file.c_str())) {
      TCString password = ini.readString(kApiSection, "dbPassword", "");
      read.dbPassword.assign(password.c_str(), std::min<size_t>(static_cast<size_t>(password.length()),
                                                                kApiSettingChars));
      // The plain copy is wiped once the secret holds the text; OPENSSL_cleanse is used because an
      // ordinary memset before destruction may be optimised away.
      if (password.length() > 0) OPENSSL_cleanse(password.data(), static_cast<size_t>(password.length()));
    } else {
      VY_HLogFmtText(kApiSettingsLogCode,
                     vlmTranslateString("Пароль базы данных в файле \"%s\", доступном другим пользователям, "
                                        "не используется"),
                     file.c_str());
    }
  }
  read.alwaysDSTU7564 = isOn(ini.readString(kApiSection, "alwaysDSTU7564", "n"));
  read.allowPrivateKeyExport = isOn(ini.readString(kApiSection, "allowPrivateKeyExport", "n"));

  // The runtime is called before the store's lock is taken, so the lock is held only for the move.
  csSetDbgOutMask(read.dbgFlags);
  enableDebugLog(read.dbgDir.c_str());
  // This only switches the mode on. For "n" the mode is left alone, and the false result lets the
  // caller choose another.
  if (read.alwaysDSTU7564) setMDMapMode(kMDMapAll);
  const bool always = read.alwaysDSTU7564;
  std::lock_guard<std::mutex> hold(store.lock);
  store.values = std::move(read);
  return always;
}

TVyXApiSettings apiSettings() {
  ApiSettingsStore& store = apiSettingsStore();
  std::lock_guard<std::mutex> hold(store.lock);
  return store.values;
}

// Reads the one flag under the lock, which spares copying the whole record, password included, for
// a yes-or-no question.
bool VyX_PrivateKeyExportAllowed() {
  ApiSettingsStore& store = apiSettingsStore();
  std::lock_guard<std::mutex> hold(store.lock);
  return store.values.allowPrivateKeyExport;
}
