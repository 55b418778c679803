/*
 * Keeps one process-wide set of secrets, built at first use from compiled defaults and then the
 * user's ini file. Setters replace single values later, and getters hand out copies. One lock
 * covers creation, reading and replacing, and both paths select the value through a member
 * pointer.
 */
#include "core/common/core_settings.h"

#include <openssl/crypto.h>

#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "rtl/settings.h"

namespace {

constexpr unsigned char kDefaultGostKeyValue[32] = {
    0x3D, 0x92, 0x2B, 0x28, 0x27, 0xD1, 0x6E, 0x98, 0xF3, 0xCA, 0x60, 0x9D, 0x52, 0x97, 0x58, 0x5C,
    0x66, 0x2C, 0x1F, 0x50, 0xEF, 0xA9, 0xD5, 0xED, 0x14, 0x52, 0x83, 0xF3, 0x99, 0x72, 0xB5, 0xDD};

constexpr unsigned char kRecordKeyValue[32] = {
    0xA1, 0xD6, 0xA6, 0xAF, 0x63, 0xFC, 0xF4, 0x44, 0x60, 0x26, 0xA7, 0x2D, 0x10, 0x8F, 0xC7, 0x31,
    0xC0, 0x04, 0xFE, 0x71, 0xA9, 0x92, 0x9B, 0xCA, 0xC6, 0xF1, 0xE0, 0x93, 0xAD, 0x04, 0x7A, 0x6E};

constexpr const char* kSection = "Core";

constexpr const char* kDefaultFallbackPassword = "907153842";
constexpr const char* kDefaultContainerPassword = "60719248";
constexpr const char* kDefaultSettingsKeyText = "VyX509Core settings";

struct CoreSettings {
  // These initialisers run before the constructor's body, so a setting the file lacks keeps its
  // default.
  TCSecret gostKey{kDefaultGostKeyValue, 32};
  TCSecret recordKey{kRecordKeyValue, 32};
  TCSecret fallbackPassword{kDefaultFallbackPassword};
  TCSecret containerPassword{kDefaultContainerPassword};
  TCSecret settingsKeyText{kDefaultSettingsKeyText};

  CoreSettings() {
    TCSettings file("VyX509Core", false);
    readKey(file, "DefaultGostKey", gostKey);
    readKey(file, "RecordKey", recordKey);
    readText(file, "FallbackPassword", fallbackPassword);
    readText(file, "DefaultContainerPassword", containerPassword);
    readText(file, "SettingsKeyText", settingsKeyText);
  }

  // A value that is not exactly 32 bytes long is ignored and the key stays as it was. The plain
  // buffer is wiped in either case.
  static void readKey(const TCSettings& file, const char* name, TCSecret& key) {
    std::vector<uint8_t> value = file.readBinary(kSection, name);
    if (value.size() == 32) key.assign(value.data(), 32);
    if (!value.empty()) OPENSSL_cleanse(value.data(), value.size());
  }

  static void readText(const TCSettings& file, const char* name, TCSecret& text) {
    // Without this test an absent entry would overwrite the default with whatever readString
    // returns for it.
    if (!file.exists(kSection, name)) return;
    TCString value = file.readString(kSection, name);
    text.assign(value.c_str());
    OPENSSL_cleanse(value.data(), static_cast<size_t>(value.length()));
  }
};

std::mutex g_lock;

// Made on first use, never at load: reading the user's file must not run
// from the library's attach code. Callers hold g_lock.
CoreSettings& settings() {
  // Never deleted, so code that runs during process exit can still read the settings.
  static CoreSettings* s = new CoreSettings;
  return *s;
}

// The caller's own copy of a value, taken under the lock.
TCSecret copyOf(TCSecret CoreSettings::*member) {
  // Held until the returned copy is complete, and also across the first call's construction of the
  // settings.
  std::lock_guard<std::mutex> hold(g_lock);
  return settings().*member;
}

// The new value is built before the lock is taken, which keeps the locked part short. settings()
// loads the file before the assignment, so a value set at start is not overwritten by a later
// load.
void replace(TCSecret CoreSettings::*member, const void* data, size_t len) {
  TCSecret value(data, len);
  std::lock_guard<std::mutex> hold(g_lock);
  settings().*member = std::move(value);
}

// Null restores the compiled default, while "" is stored as an empty text. The terminating zero is
// not part of the value: "abc" gives 3 bytes.
void replaceText(TCSecret CoreSettings::*member, const char* text, const char* def) {
  const char* t = text != nullptr ? text : def;
  replace(member, t, std::strlen(t));
}

}  // namespace

TCSecret VyX_DefGostKey() { return copyOf(&CoreSettings::gostKey); }

void VyX_SetDefGostKey(const void* key32) {
  // Null brings back the compiled key, even where the ini file gave another. Any other pointer
  // must have 32 readable bytes.
  replace(&CoreSettings::gostKey, key32 != nullptr ? key32 : kDefaultGostKeyValue, 32);
}

TCSecret dmmKey() { return copyOf(&CoreSettings::recordKey); }

void VyX_SetRecordKey(const void* key32) {
  replace(&CoreSettings::recordKey, key32 != nullptr ? key32 : kRecordKeyValue, 32);
}

TCSecret VyX_FallbackPassword() { return copyOf(&CoreSettings::fallbackPassword); }

void VyX_SetFallbackPassword(const char* password) {
  replaceText(&CoreSettings::fallbackPassword, password, kDefaultFallbackPassword);
}

TCSecret VyX_DefContainerPassword() { return copyOf(&CoreSettings::containerPassword); }

void VyX_SetDefContainerPassword(const char* password) {
  replaceText(&CoreSettings::containerPassword, password, kDefaultContainerPassword);
}

TCSecret VyX_SettingsKeyText() { return copyOf(&CoreSettings::settingsKeyText); }

void VyX_SetSettingsKeyText(const char* text) {
  replaceText(&CoreSettings::settingsKeyText, text, kDefaultSettingsKeyText);
}
