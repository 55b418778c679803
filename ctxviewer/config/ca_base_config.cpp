#include "ctxviewer/config/ca_base_config.h"

#include <mutex>

#include "rtl/files.h"
#include "rtl/settings.h"

namespace {

std::mutex g_baseConfigMutex;
TVyXSntpSettings g_sntp;
TVyXCABaseConfig* g_programConfig = nullptr;

}  // namespace

// Settings live with the user's other settings; no folder of the system or
// of the program (nor the current one) is written.
TCString configDataDir() { return TCSettings::settingsDir(); }

TCString programNameWithoutExt() { return changeFileExt(extractFileName(getModuleFileName(nullptr).c_str()).c_str(), ""); }

TVyXSntpSettings& sntpSettings() { return g_sntp; }
void resetSntpSettings() { g_sntp = TVyXSntpSettings(); }

void registerProgramConfig(TVyXCABaseConfig* config) {
  std::lock_guard<std::mutex> lock(g_baseConfigMutex);
  if (g_programConfig == nullptr) g_programConfig = config;
}

TVyXCABaseConfig* programConfig() {
  std::lock_guard<std::mutex> lock(g_baseConfigMutex);
  return g_programConfig;
}

TVyXCABaseConfig::TVyXCABaseConfig() { moduleDir_ = getMainPath(); }

void TVyXCABaseConfig::setDefaults() {
  flags_.clear();
  moduleDir_ = getMainPath();
}

TCString TVyXCABaseConfig::getConfigFileName() { return programNameWithoutExt() + ".ini"; }

TCString TVyXCABaseConfig::getConfigPath() {
  // Without a settings folder (no HOME) there is no file: a bare name would
  // be the current folder's.
  const TCString dir = configDataDir();
  return dir.isEmpty() ? TCString() : makePathName(dir.c_str(), getConfigFileName().c_str());
}

void TVyXCABaseConfig::copyShippedConfigFile() {
  const TCString dir = configDataDir();
  const TCString target = makePathName(dir.c_str(), getConfigFileName().c_str());
  if (dir.isEmpty() || fileExists(target.c_str())) return;
  const TCString source = makePathName(moduleDir_.c_str(), getConfigFileName().c_str());
  if (!fileExists(source.c_str()) || makeDirectory(dir.c_str(), 0700) != 0) return;
  // The copy may hold enciphered secrets: private to the user.
  int64_t length = 0;
  uint8_t* bytes = readFileBuff(source.c_str(), &length);
  if (bytes == nullptr) return;
  atomicWriteFile(target.c_str(), bytes, static_cast<size_t>(length), kFileModePrivate);
  freeFileBuff(bytes);
}

bool TVyXCABaseConfig::prepareConfigFile() {
  copyShippedConfigFile();
  const TCString path = getConfigPath();
  return !path.isEmpty() && fileExists(path.c_str());
}

bool TVyXCABaseConfig::checkDirectories(bool) { return true; }

TCString TVyXCABaseConfig::getDataDir() {
  const TCString dir = makePathName(TCSettings::dataDir().c_str(), programNameWithoutExt().c_str());
  checkDir(dir.c_str(), true);
  return dir;
}

void TVyXCABaseConfig::sntpSwitchFromFlags() { g_sntp.off = flags_.has(kCfgSntpOff) ? 1 : 0; }
void TVyXCABaseConfig::sntpSwitchToFlags() { flags_.set(kCfgSntpOff, g_sntp.off != 0); }
