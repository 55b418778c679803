#include "core/common/core_settings.h"

#include <openssl/crypto.h>

#include <cstring>
#include <mutex>

#include "rtl/settings.h"

namespace {

constexpr unsigned char kDefaultGostKeyValue[32] = {
    0x3D, 0x92, 0x2B, 0x28, 0x27, 0xD1, 0x6E, 0x98, 0xF3, 0xCA, 0x60, 0x9D, 0x52, 0x97, 0x58, 0x5C,
    0x66, 0x2C, 0x1F, 0x50, 0xEF, 0xA9, 0xD5, 0xED, 0x14, 0x52, 0x83, 0xF3, 0x99, 0x72, 0xB5, 0xDD};

constexpr unsigned char kRecordKeyValue[32] = {
    0xA1, 0xD6, 0xA6, 0xAF, 0x63, 0xFC, 0xF4, 0x44, 0x60, 0x26, 0xA7, 0x2D, 0x10, 0x8F, 0xC7, 0x31,
    0xC0, 0x04, 0xFE, 0x71, 0xA9, 0x92, 0x9B, 0xCA, 0xC6, 0xF1, 0xE0, 0x93, 0xAD, 0x04, 0x7A, 0x6E};

constexpr const char* kSection = "Core";

struct CoreSettings {
  unsigned char gostKey[32];
  unsigned char recordKey[32];
  TCString fallbackPassword{"907153842"};
  TCString containerPassword{"60719248"};
  TCString settingsKeyText{"VyX509Core settings"};

  CoreSettings() {
    std::memcpy(gostKey, kDefaultGostKeyValue, 32);
    std::memcpy(recordKey, kRecordKeyValue, 32);
    TCSettings file("VyX509Core", false);
    readKey(file, "DefaultGostKey", gostKey);
    readKey(file, "RecordKey", recordKey);
    readText(file, "FallbackPassword", fallbackPassword);
    readText(file, "DefaultContainerPassword", containerPassword);
    readText(file, "SettingsKeyText", settingsKeyText);
  }

  static void readKey(const TCSettings& file, const char* name, unsigned char* key) {
    const std::vector<uint8_t> value = file.readBinary(kSection, name);
    if (value.size() == 32) std::memcpy(key, value.data(), 32);
  }

  static void readText(const TCSettings& file, const char* name, TCString& text) {
    if (file.exists(kSection, name)) text = file.readString(kSection, name);
  }
};

std::mutex g_lock;

// Made on first use, never at load: reading the user's file must not run
// from the library's attach code.
CoreSettings& settings() {
  static CoreSettings* s = new CoreSettings;
  return *s;
}

}  // namespace

const unsigned char* VyX_DefGostKey() { return settings().gostKey; }

void VyX_SetDefGostKey(const void* key32) {
  std::lock_guard<std::mutex> hold(g_lock);
  std::memcpy(settings().gostKey, key32 != nullptr ? key32 : kDefaultGostKeyValue, 32);
}

const unsigned char* dmmKey() { return settings().recordKey; }

void VyX_SetRecordKey(const void* key32) {
  std::lock_guard<std::mutex> hold(g_lock);
  std::memcpy(settings().recordKey, key32 != nullptr ? key32 : kRecordKeyValue, 32);
}

TCString VyX_FallbackPassword() {
  std::lock_guard<std::mutex> hold(g_lock);
  return settings().fallbackPassword;
}

void VyX_SetFallbackPassword(const char* password) {
  std::lock_guard<std::mutex> hold(g_lock);
  settings().fallbackPassword = password != nullptr ? password : "907153842";
}

TCString VyX_DefContainerPassword() {
  std::lock_guard<std::mutex> hold(g_lock);
  return settings().containerPassword;
}

void VyX_SetDefContainerPassword(const char* password) {
  std::lock_guard<std::mutex> hold(g_lock);
  settings().containerPassword = password != nullptr ? password : "60719248";
}

TCString VyX_SettingsKeyText() {
  std::lock_guard<std::mutex> hold(g_lock);
  return settings().settingsKeyText;
}

void VyX_SetSettingsKeyText(const char* text) {
  std::lock_guard<std::mutex> hold(g_lock);
  settings().settingsKeyText = text != nullptr ? text : "VyX509Core settings";
}
