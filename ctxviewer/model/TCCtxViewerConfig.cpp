/*
 * Moves the viewer's settings between an INI store and memory and publishes some of them
 * process-wide: the HSM address as a macro, the time-outs as global integers, the time settings
 * through the shared sntpSettings() object. loadConfig fetches the CA service's trust file, then
 * reads the store through readValues; saveConfig goes through writeValues. The time-control switch
 * lives both in the flag word and in the shared object, so it is carried over after reading and
 * before writing.
 */
#include "ctxviewer/model/TCCtxViewerConfig.h"

#include <vector>

#include "core/common/cfg_macros.h"
#include "ctxviewer/config/ca_config.h"
#include "ctxviewer/config/system_descriptor.h"
#include "ctxviewer/config/update_run.h"
#include "ctxviewer/net/stall_setting.h"

namespace {

// The keys live in the section whose name is empty.
constexpr const char* kViewerSection = "";

TCString readViewerText(TCBaseCFGFile& store, const char* key, int capacity) {
  std::vector<char> buffer(static_cast<size_t>(capacity), '\0');
  store.readString(key, buffer.data(), capacity, "");
  return TCString(buffer.data());
}

uint32_t readViewerNumber(TCBaseCFGFile& store, const char* key, uint32_t def) {
  uint32_t value = def;
  store.readInt(key, value, def);
  return value;
}

void registerHsmMacro(const TCString& address) {
  // An empty address leaves the macro as it was.
  if (!address.isEmpty()) registerCFGMacro("HSM_URI", address.c_str());
}

// The CA service's extra roots (jCMP_trustFile) are a setting of the CA
// workstation's file: the TLS certificates of the CA service and of the
// update server may chain to them beside the system's roots.
void loadCaServiceTrust() {
  TVyxCaConfig& ca = programCaConfig();
  ca.loadServiceTrustFile();
  setUpdateTrustFile(ca.caServiceTrustFile.c_str());
}

}  // namespace

TCCtxViewerConfig::TCCtxViewerConfig() {
  setDefaults();
  // The first settings object built becomes the program-wide one and must outlive its users; later
  // objects do not replace it.
  if (programConfig() == nullptr) registerProgramConfig(this);
}

// Runs from the constructor too, where virtual dispatch stops at this class, so a derived override
// is not called then. The time-out of 0 differs from the 1 that readValues takes for a missing
// key.
void TCCtxViewerConfig::setDefaults() {
  hsmAddress = "";
  moduleDir_ = getMainPath();
  jCmpAddress = "";
  jCmpTimeout = 0;
  cmpMode = kCmpModeJson;
  resetSntpSettings();
  sntpSettings().port = 123;
  sntpSettings().delta = 120;
}

bool TCCtxViewerConfig::loadConfig() {
  // Comes before the file check, so the extra roots apply even when there is no settings file.
  loadCaServiceTrust();
  if (!prepareConfigFile()) return false;
  TCIniFile store(getConfigPath().c_str(), kViewerSection);
  return readValues(store);
}

bool TCCtxViewerConfig::saveConfig() {
  makeDirectory(configDataDir().c_str(), 0700);
  TCIniFile store(getConfigPath().c_str(), kViewerSection);
  return writeValues(store);
}

bool TCCtxViewerConfig::readValues(TCBaseCFGFile& store) {
  copyShippedConfigFile();
  flags_ = TCFlags<uint32_t>(readViewerNumber(store, "flags", 128));
  autolockTime = static_cast<int32_t>(readViewerNumber(store, "autolockTime", 0));
  TVyXSntpSettings& sntp = sntpSettings();
  const TCString server = readViewerText(store, "sntpServer", sizeof sntp.server);
  snprintf(sntp.server, sizeof sntp.server, "%s", server.c_str());
  hsmAddress = readViewerText(store, "HSM", kHsmAddressCapacity);
  registerHsmMacro(hsmAddress);
  jCmpTimeout = static_cast<int16_t>(readViewerNumber(store, "jCMP_timeout", 1));
  cmpMode = readViewerNumber(store, "cmpMode", 0);
  jCmpAddress = readViewerText(store, "jCmp", kJCmpAddressCapacity);
  registerGlobalIntValue("HTTP_TIMEOUT", static_cast<unsigned>(static_cast<int>(jCmpTimeout)));
  registerGlobalIntValue("HTTP_STALL_TIMEOUT", static_cast<unsigned>(readStallSeconds(store)));
  sntp.port = static_cast<uint16_t>(readViewerNumber(store, "sntpsntpPort", 123));
  sntp.delta = static_cast<uint16_t>(readViewerNumber(store, "sntpDelta", 120));
  // Needs flags_ from above, and precedes the server check so that a missing server overrides the
  // stored switch.
  sntpSwitchFromFlags();
  // Time control needs a server: without one it starts switched off.
  if (sntp.server[0] == '\0') sntp.off = 1;
  return true;
}

bool TCCtxViewerConfig::writeValues(TCBaseCFGFile& store) {
  // Must precede the writing of flags_, or the file would keep the old switch.
  sntpSwitchToFlags();
  if (!store.writeInt("flags", flags_.value())) return false;
  if (!store.writeInt("autolockTime", static_cast<uint32_t>(autolockTime))) return false;
  const TVyXSntpSettings& sntp = sntpSettings();
  store.writeString("sntpServer", sntp.server);
  store.writeInt("sntpsntpPort", sntp.port);
  store.writeInt("sntpDelta", sntp.delta);
  store.writeString("HSM", hsmAddress.c_str());
  registerHsmMacro(hsmAddress);
  // The uint16_t step stores a negative time-out in 16 bits: -1 is written as 65535, and the
  // int16_t cast in readValues makes it -1 again.
  store.writeInt("jCMP_timeout", static_cast<uint32_t>(static_cast<uint16_t>(jCmpTimeout)));
  store.writeString("jCmp", jCmpAddress.c_str());
  store.writeInt("cmpMode", cmpMode);
  registerGlobalIntValue("HTTP_TIMEOUT", static_cast<unsigned>(static_cast<int>(jCmpTimeout)));
  return true;
}

TVyxCaConfig& programCaConfig() {
  static TVyxCaConfig config;
  return config;
}

TCCtxViewerConfig& programViewerConfig() {
  // Function statics are destroyed in reverse order of construction, so building the CA settings
  // first keeps them alive longer than the viewer settings.
  programCaConfig();
  static TCCtxViewerConfig config;
  return config;
}

TCString serviceUpdateAddress(TCCtxViewerConfig& settings) {
  if (!settings.flags().has(kViewerUpdateServiceFiles)) return TCString();
  return serviceUpdateRegistryAddressOf(settings);
}
