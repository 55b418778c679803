#include "rtl/settings.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "rtl/files.h"
#include "rtl/textutil.h"

TCString TCSettings::settingsDir() {
  const char* x = getenv("XDG_CONFIG_HOME");
  if (x && *x == '/') return makePathName(x, "Velmar");
  const char* home = getenv("HOME");
  if (home && *home == '/') return makePathName(home, ".config/Velmar");
  return TCString();
}

TCSettings::TCSettings(const char* application, bool autoSave) : autoSave_(autoSave) {
  TCString dir = settingsDir();
  TCString app(application && *application ? application : "vyrtl");
  file_ = makePathName(dir.c_str(), (app + ".ini").c_str());
  reload();
}

TCSettings::~TCSettings() {
  if (!autoSave_ && ini_.modified()) sync();
}

void TCSettings::reload() {
  TCCSLocker g(cs_);
  ini_.load(file_.c_str());
}

int TCSettings::commit() { return autoSave_ ? sync() : 0; }

int TCSettings::sync() {
  TCCSLocker g(cs_);
  TCString dir = extractDirectory(file_.c_str());
  if (dir.isEmpty()) return -ENOENT;
  if (!dirExists(dir.c_str())) {
    int r = makeDirectory(dir.c_str(), 0700);
    if (r < 0) return r;
  }
  TCString text = ini_.toText();
  return atomicWriteFile(file_.c_str(), text.c_str(), static_cast<size_t>(text.length()), kFileModePrivate);
}

TCString TCSettings::sectionOf(const char* key) {
  TCString k = normalisePath(key);
  // "Software/Velmar/..." (the registry form) drops its root.
  if (k.startsWith("Software/Velmar", true)) k.remove(0, 15);
  while (k.startsWith("/")) k.remove(0, 1);
  while (k.endsWith("/")) k.setLength(k.length() - 1);
  return k;
}

TCString TCSettings::readString(const char* key, const char* name, const char* def) const {
  TCCSLocker g(cs_);
  return ini_.readString(sectionOf(key).c_str(), name, def);
}
int TCSettings::readInt(const char* key, const char* name, int def) const {
  TCCSLocker g(cs_);
  return ini_.readInt(sectionOf(key).c_str(), name, def);
}
int64_t TCSettings::readInt64(const char* key, const char* name, int64_t def) const {
  TCCSLocker g(cs_);
  return ini_.readInt64(sectionOf(key).c_str(), name, def);
}
bool TCSettings::readBool(const char* key, const char* name, bool def) const {
  TCCSLocker g(cs_);
  return ini_.readBool(sectionOf(key).c_str(), name, def);
}
std::vector<uint8_t> TCSettings::readBinary(const char* key, const char* name) const {
  TCString v = readString(key, name, "");
  bool ok = false;
  std::vector<uint8_t> r = v.asBytes(&ok);
  return ok ? r : std::vector<uint8_t>();
}
bool TCSettings::exists(const char* key, const char* name) const {
  TCCSLocker g(cs_);
  return ini_.valueExists(sectionOf(key).c_str(), name);
}
int TCSettings::writeString(const char* key, const char* name, const char* value) {
  TCCSLocker g(cs_);
  ini_.writeString(sectionOf(key).c_str(), name, value);
  return commit();
}
int TCSettings::writeInt(const char* key, const char* name, int value) {
  return writeString(key, name, TCString(value, 10).c_str());
}
int TCSettings::writeInt64(const char* key, const char* name, int64_t value) {
  return writeString(key, name, TCString(static_cast<long long>(value), 10).c_str());
}
int TCSettings::writeBool(const char* key, const char* name, bool value) {
  return writeString(key, name, value ? "true" : "false");
}
int TCSettings::writeBinary(const char* key, const char* name, const void* data, size_t len) {
  TCString v;
  v.assignBuffer(data, static_cast<int>(len));
  return writeString(key, name, v.c_str());
}
int TCSettings::deleteValue(const char* key, const char* name) {
  TCCSLocker g(cs_);
  if (!ini_.deleteKey(sectionOf(key).c_str(), name)) return 0;
  return commit();
}
int TCSettings::deleteKey(const char* key) {
  TCCSLocker g(cs_);
  if (!ini_.eraseSection(sectionOf(key).c_str())) return 0;
  return commit();
}
int TCSettings::names(const char* key, TCStringList& out) const {
  TCCSLocker g(cs_);
  return ini_.readSection(sectionOf(key).c_str(), out);
}

TCSettings& rtlSettings() {
  static TCSettings* s = new TCSettings("vyrtl");
  return *s;
}
