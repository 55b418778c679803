/*
 * Keeps one application's settings in memory as an INI file and writes the whole file back after
 * changes. Accessors lock, map the key path to a section and work on ini_; the number, boolean and
 * binary writers end in writeString. Changes pass through commit, which saves at once with
 * autoSave and otherwise leaves that to sync or the destructor. A writer still holds cs_ when sync
 * locks it again, so the lock must be recursive.
 */
#include "rtl/settings.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "rtl/files.h"
#include "rtl/textutil.h"

namespace {

// "Velmar" in the XDG folder the variable names, else below the home folder.
TCString velmarFolder(const char* variable, const char* belowHome) {
  const char* x = getenv(variable);
  // A relative value is ignored like a missing one. With "/x" the result is "/x/Velmar"; without
  // the variable and with home "/home/u" it is "/home/u/.config/Velmar" for the settings.
  if (x && *x == '/') return makePathName(x, "Velmar");
  const TCString home = TCSettings::homeDir();
  if (!home.isEmpty()) return makePathName(makePathName(home.c_str(), belowHome).c_str(), "Velmar");
  return TCString();
}

}  // namespace

TCString TCSettings::homeDir() {
  const char* home = getenv("HOME");
  if (home && *home == '/') return TCString(home);
  // A process started without HOME (a service, a cleared environment) still
  // has a user: its folder is the one its passwd entry names.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it knows no limit, hence the fallback size.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  // ERANGE means the buffer was too small. It doubles from 16384 up to at most 1048576 in that
  // fallback case, and the lookup is tried once more at the final size.
  while (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
    buffer.resize(buffer.size() * 2);
  // pw_dir points into the local buffer, so it is copied into the result before returning.
  if (found && found->pw_dir && found->pw_dir[0] == '/') return TCString(found->pw_dir);
  return TCString();
}

TCString TCSettings::settingsDir() { return velmarFolder("XDG_CONFIG_HOME", ".config"); }

TCString TCSettings::dataDir() { return velmarFolder("XDG_DATA_HOME", ".local/share"); }

TCSettings::TCSettings(const char* application, bool autoSave, bool fullKeyPaths)
    : autoSave_(autoSave), fullKeyPaths_(fullKeyPaths) {
  TCString dir = settingsDir();
  TCString app(application && *application ? application : "vyrtl");
  file_ = makePathName(dir.c_str(), (app + ".ini").c_str());
  reload();
}

TCSettings::~TCSettings() {
  // With autoSave each change has already gone through commit, so only the manual mode can have
  // something left to save.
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
    // Only a missing folder is created, with access for its owner alone; an existing one keeps its
    // mode.
    int r = makeDirectory(dir.c_str(), 0700);
    if (r < 0) return r;
  }
  TCString text = ini_.toText();
  // The lock is held through the write, so concurrent saves cannot put an older text over a newer
  // one.
  return atomicWriteFile(file_.c_str(), text.c_str(), static_cast<size_t>(text.length()), kFileModePrivate);
}

TCString TCSettings::normaliseKey(const char* key) {
  std::string in = normalisePath(key).c_str(), out;
  // A slash is kept only after a character that is not a slash: "/A//B/" becomes "A/B/", and the
  // loop after this one drops the last slash.
  for (char c : in)
    if (c != '/' || (!out.empty() && out.back() != '/')) out += c;
  while (!out.empty() && out.back() == '/') out.pop_back();
  return TCString(out);
}

TCString TCSettings::sectionOf(const char* key) {
  // "Software\Velmar\A\B" becomes "Software/Velmar/A/B"; skipping the 15 characters of the root
  // leaves "/A/B", and the second normaliseKey makes that "A/B".
  TCString k = normaliseKey(key);
  // "Software/Velmar/..." (the registry form) drops its root.
  if (k.startsWith("Software/Velmar", true)) k = normaliseKey(k.c_str() + 15);
  return k;
}

TCString TCSettings::readString(const char* key, const char* name, const char* def) const {
  TCCSLocker g(cs_);
  return ini_.readString(section(key).c_str(), name, def);
}
int TCSettings::readInt(const char* key, const char* name, int def) const {
  TCCSLocker g(cs_);
  return ini_.readInt(section(key).c_str(), name, def);
}
int64_t TCSettings::readInt64(const char* key, const char* name, int64_t def) const {
  TCCSLocker g(cs_);
  return ini_.readInt64(section(key).c_str(), name, def);
}
bool TCSettings::readBool(const char* key, const char* name, bool def) const {
  TCCSLocker g(cs_);
  return ini_.readBool(section(key).c_str(), name, def);
}
std::vector<uint8_t> TCSettings::readBinary(const char* key, const char* name) const {
  // No lock is taken here, as readString takes it and returns a copy.
  TCString v = readString(key, name, "");
  bool ok = false;
  std::vector<uint8_t> r = v.asBytes(&ok);
  // Text that does not decode gives an empty vector, not the part decoded so far.
  return ok ? r : std::vector<uint8_t>();
}
bool TCSettings::exists(const char* key, const char* name) const {
  TCCSLocker g(cs_);
  return ini_.valueExists(section(key).c_str(), name);
}
int TCSettings::writeString(const char* key, const char* name, const char* value) {
  TCCSLocker g(cs_);
  // Memory changes before the save, so a negative result means the file was not written, not that
  // the old value still stands.
  ini_.writeString(section(key).c_str(), name, value);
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
  // Produces the text that readBinary turns back with asBytes.
  v.assignBuffer(data, static_cast<int>(len));
  return writeString(key, name, v.c_str());
}
int TCSettings::deleteValue(const char* key, const char* name) {
  TCCSLocker g(cs_);
  // Nothing removed means nothing to save: the result is 0 and the file is not rewritten.
  if (!ini_.deleteKey(section(key).c_str(), name)) return 0;
  return commit();
}
int TCSettings::deleteKey(const char* key) {
  TCCSLocker g(cs_);
  if (!ini_.eraseSection(section(key).c_str())) return 0;
  return commit();
}
int TCSettings::names(const char* key, TCStringList& out) const {
  TCCSLocker g(cs_);
  return ini_.readSection(section(key).c_str(), out);
}

bool TCSettings::keyExists(const char* key) const {
  TCCSLocker g(cs_);
  return ini_.sectionExists(section(key).c_str());
}
int TCSettings::addKey(const char* key) {
  TCCSLocker g(cs_);
  TCString sec = section(key);
  // An existing section is success and causes no write.
  if (ini_.sectionExists(sec.c_str())) return 0;
  ini_.addSection(sec.c_str());
  return commit();
}

TCSettings& rtlSettings() {
  // Never deleted, so its destructor does not run; the default autoSave has saved each change by
  // then.
  static TCSettings* s = new TCSettings("vyrtl");
  return *s;
}
