/*
 * Loads and saves the settings of a CA workstation and publishes some of them to the whole process
 * as configuration macros and global numbers. Load and save first bring in the shipped file if
 * needed; withStore then opens the section and runs readValues or writeValues, which hand the
 * connection to readDatabase or writeDatabase. The order of reads matters: the flags come before
 * the steps that test or change their bits, and a login or user name comes before the secret
 * enciphered under it.
 */
#include "ctxviewer/config/ca_config.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "core/common/ca_result_codes.h"
#include "core/common/cfg_macros.h"
#include "core/common/result_codes.h"
#include "ctxviewer/config/enciphered_setting.h"
#include "ctxviewer/net/stall_setting.h"
#include "rtl/log.h"
#include "rtl/settings.h"
#include "rtl/translate.h"

namespace {

constexpr const char* kCaConfigSection = "Config";

// Guards the two values below, which belong to the process and not to one settings object.
std::mutex g_caConfigMutex;
TCSecret g_defaultDbPassword;
bool g_caConfigLoaded = false;

// A text value of at most capacity - 1 characters; false when the result
// (default included) is empty.
bool readCaText(TCBaseCFGFile& store, const char* key, TCString& out, int capacity, const char* def) {
  // Zero-filled, so the assignment below finds a terminated text even if the read stores nothing.
  std::vector<char> buffer(static_cast<size_t>(capacity), '\0');
  const bool read = store.readString(key, buffer.data(), capacity, def);
  out = buffer.data();
  return read;
}

// Returns the value itself and reports success through found, which may be null; only the LdapPort
// read asks for it.
uint32_t readCaNumber(TCBaseCFGFile& store, const char* key, uint32_t def, bool* found = nullptr) {
  uint32_t value = def;
  const bool read = store.readInt(key, value, def);
  if (found != nullptr) *found = read;
  return value;
}

// A null or empty prefix leaves the name as it is; prefix "A" turns "poolSize" into "A_poolSize".
TCString dbKey(const char* prefix, const char* name) {
  return prefix != nullptr && *prefix ? TCString::format("%s_%s", prefix, name) : TCString(name);
}

}  // namespace

// readDatabase copies this password while it runs, so it must be set before loadConfig to count
// for that load.
void TVyxCaConfig::setDefaultDbPassword(const char* password) {
  std::lock_guard<std::mutex> lock(g_caConfigMutex);
  g_defaultDbPassword.assign(password);
}

TVyxCaConfig::TVyxCaConfig() { setDefaults(); }

// The base step comes first because it clears the flags; kCfgUseEMail is set afterwards and would
// be lost in the other order.
void TVyxCaConfig::setDefaults() {
  TVyXCABaseConfig::setDefaults();
  ldapAddress = "127.0.0.1";
  ldapPort = 389;
  ldapLogin = ldapKeyFile = ldapServerFile = ldapBaseDN = "";
  ldapPassword.wipe();
  ldapSecret2.wipe();
  // The base version is named explicitly because this class's getDataDir just returns
  // localDataDir, the field being set here.
  localDataDir = TVyXCABaseConfig::getDataDir();
  inputDir = outputDir = userEmail = userID = mailSubjPrefix = "";
  userSecret.wipe();
  smtpHost = pop3Host = "127.0.0.1";
  mailTimeOut = 15;
  smtpPort = 25;
  pop3Port = 110;
  db = TVyXDbSettings();
  servicePort = 831;
  clientCheckTimeout = 0;
  extCrlRepository = "";
  crlPreupdateTime = 0;
  hsmAddress = caServiceAddress = "";
  caServiceTimeout = 0;
  brokerAddress = inQueue = outQueue = "";
  flags_.set(kCfgUseEMail);
}

TCString TVyxCaConfig::getLogDir() { return makeDir("Logs"); }

// The setup common to both directions. The call through the member pointer is dispatched
// virtually, so a derived class that overrides readValues or writeValues gets its own version run.
bool TVyxCaConfig::withStore(bool (TVyxCaConfig::*fn)(TCBaseCFGFile&)) {
  const TCString path = getConfigPath();
  makeDirectory(configDataDir().c_str(), 0700);
  registerCFGMacro("CONFIG", path.c_str());
  TCIniFile store(path.c_str(), kCaConfigSection);
  return (this->*fn)(store);
}

// False means that a counted value was not read, not that nothing was loaded: the values that were
// read stay in the object.
bool TVyxCaConfig::loadConfig() {
  copyShippedConfigFile();
  const bool ok = withStore(&TVyxCaConfig::readValues);
  const TCString path = getConfigPath();
  if (!ok) {
    VY_HLogFmtText(vyrc::kOperationFailed, vlmTranslateString("Ошибка загрузки настроек программы из файла '%s'"), path.c_str());
  } else {
    std::lock_guard<std::mutex> lock(g_caConfigMutex);
    // Success is logged for the first good load in the process, whichever object makes it; a
    // failure is logged each time.
    if (!g_caConfigLoaded)
      VY_HLogFmtText(0, vlmTranslateString("Настройки программы успешно загружены из файла '%s'"), path.c_str());
    g_caConfigLoaded = true;
  }
  return ok;
}

bool TVyxCaConfig::saveConfig() {
  // A save before any load thus also starts from the shipped file, if there is one.
  copyShippedConfigFile();
  const bool ok = withStore(&TVyxCaConfig::writeValues);
  const TCString path = getConfigPath();
  if (ok)
    VY_HLogFmtText(carc::kSettingsSaved, vlmTranslateString("Настройки программы успешно сохранены из файла '%s'"), path.c_str());
  else
    VY_HLogFmtText(vyrc::kOperationFailed, vlmTranslateString("Ошибка сохранения настроек программы в файле '%s'"), path.c_str());
  return ok;
}

// The user name is read before the password because it is the key text of the stored secret. Each
// read stands to the left of "&& ok", so an earlier failure does not skip it.
bool TVyxCaConfig::readDatabase(TCBaseCFGFile& store, const char* prefix) {
  bool ok = readCaText(store, dbKey(prefix, "DbServerAddress").c_str(), db.address, 260, "127.0.0.1");
  if (!db.address.isEmpty()) ok = readCaText(store, dbKey(prefix, "dbDir").c_str(), db.folder, 260, nullptr) && ok;
  ok = readCaText(store, dbKey(prefix, "DbServerUser").c_str(), db.user, 64, "sysdba") && ok;
  // A secret that is missing or cannot be deciphered is replaced by the process-wide default and
  // does not make the result false.
  if (!readEncipheredSetting(store, dbKey(prefix, "caIniData4").c_str(), db.user.c_str(), db.password)) {
    std::lock_guard<std::mutex> lock(g_caConfigMutex);
    db.password = g_defaultDbPassword;
  }
  db.poolSize = readCaNumber(store, dbKey(prefix, "poolSize").c_str(), 0);
  return ok;
}

// Uses the same keys as readDatabase. User and password are written together, since a password
// enciphered under another user name would not decipher on the next load.
bool TVyxCaConfig::writeDatabase(TCBaseCFGFile& store, const char* prefix) {
  bool ok = store.writeString(dbKey(prefix, "DbServerAddress").c_str(), db.address.c_str());
  ok = store.writeString(dbKey(prefix, "dbDir").c_str(), db.folder.c_str()) && ok;
  ok = store.writeString(dbKey(prefix, "DbServerUser").c_str(), db.user.c_str()) && ok;
  ok = writeEncipheredSetting(store, dbKey(prefix, "caIniData4").c_str(), db.user.c_str(), db.password) && ok;
  store.writeInt(dbKey(prefix, "poolSize").c_str(), db.poolSize);
  return ok;
}

// Results joined into ok are the counted ones; the other reads may fail without failing the load.
// The calls stand before "&& ok" so that one missing value does not stop the rest from being read.
bool TVyxCaConfig::readValues(TCBaseCFGFile& store) {
  bool ok = true;
  flags_.assign(readCaNumber(store, "flags", 1));
  ok = readCaText(store, "LdapAddress", ldapAddress, 128, "127.0.0.1") && ok;
  bool found = false;
  ldapPort = readCaNumber(store, "LdapPort", 389, &found);
  ok = found && ok;
  readCaText(store, "LdapLogin", ldapLogin, 256, "");
  readEncipheredSetting(store, "caIniData1", ldapLogin.c_str(), ldapPassword);
  readCaText(store, "LdapServerFile", ldapServerFile, 260, "");
  readCaText(store, "LdapKeyFile", ldapKeyFile, 260, "");
  readCaText(store, "LdapBaseDN", ldapBaseDN, 260, "");
  readCaText(store, "InputDir", inputDir, 260, "");
  readCaText(store, "OutputDir", outputDir, 260, "");
  readCaText(store, "rbMQAddress", brokerAddress, 130, "");
  const int32_t useEMail = static_cast<int32_t>(readCaNumber(store, "useEMail", static_cast<uint32_t>(-1)));
  // An absent "useEMail" arrives as -1 and turns mail on only when no broker address is set, so
  // brokerAddress must be read first. A stored 1 turns mail on, and 0 or 2 turns it off.
  flags_.set(kCfgUseEMail, useEMail < 0 ? brokerAddress.isEmpty() : useEMail == 1);

  bool mail = true;
  // With mail switched off the address is neither read nor required.
  if (flags_.has(kCfgUseEMail)) mail = readCaText(store, "UserEmail", userEmail, 65, nullptr);
  mail = readCaText(store, "UserID", userID, 65, nullptr) && mail;
  readEncipheredSetting(store, "caIniData3", userID.c_str(), userSecret);
  mail = readCaText(store, "SmtpHost", smtpHost, 260, "127.0.0.1") && mail;
  smtpPort = readCaNumber(store, "SmtpPort", 25);
  mail = readCaText(store, "Pop3Host", pop3Host, 260, "127.0.0.1") && mail;
  pop3Port = readCaNumber(store, "Pop3Port", 110);
  // Missing mail values fail the load unless the kCfgMailOptional bit was read with the flags.
  if (!flags_.has(kCfgMailOptional)) ok = mail && ok;

  scanPeriod_ = readCaNumber(store, "ScanPeriod", 0);
  // Values below 20 are multiplied by 60: 5 becomes 300, while 20 stays 20. A saved 300 is read
  // back unchanged.
  if (scanPeriod_ < 20) scanPeriod_ *= 60;  // minutes
  mailTimeOut = readCaNumber(store, "MailTimeOut", 10);
  readCaText(store, "MailSubjPrefix", mailSubjPrefix, 65, "");
  TCString local;
  ok = readCaText(store, "localDataDir", local, 260, nullptr) && ok;
  // Without a stored folder the load counts as failed, but localDataDir keeps its earlier value
  // and "DATA" is not registered here.
  if (!local.isEmpty()) {
    localDataDir = local;
    registerCFGMacro("DATA", localDataDir.c_str());
  }
  ok = readDatabase(store, "") && ok;
  servicePort = readCaNumber(store, "ServerPort", 831);
  clientCheckTimeout = readCaNumber(store, "ClientCheckTimeout", 0);
  if (clientCheckTimeout == 1) clientCheckTimeout = 0;
  readCaText(store, "extCrlRepository", extCrlRepository, 65, "");
  msgPerSession = static_cast<uint16_t>(readCaNumber(store, "msgPerseance", 100));
  autolockTime = static_cast<int32_t>(readCaNumber(store, "autolockTime", 0));
  crlPreupdateTime = static_cast<uint16_t>(readCaNumber(store, "crlPreupdationTime", 0));

  TVyXSntpSettings& sntp = sntpSettings();
  // Needs flags_ as read above, since it copies one of their bits into the shared time-service
  // record.
  sntpSwitchFromFlags();
  TCString server;
  readCaText(store, "sntpServer", server, sizeof sntp.server, "");
  // The record holds a fixed array of 85 bytes, so at most 84 characters and the terminator fit.
  snprintf(sntp.server, sizeof sntp.server, "%s", server.c_str());
  sntp.port = static_cast<uint16_t>(readCaNumber(store, "sntpsntpPort", 123));
  sntp.delta = static_cast<uint16_t>(readCaNumber(store, "sntpDelta", 120));

  readCaText(store, "HSM_addr", hsmAddress, 112, "");
  // The environment variable serves only when the settings give no address; 111 characters match
  // the limit of the stored value, whose capacity of 112 includes the terminator.
  if (hsmAddress.isEmpty()) {
    const char* proxy = std::getenv("PKCS11_PROXY_SOCKET");
    if (proxy != nullptr) hsmAddress = TCString(proxy).left(111);
  }
  if (!hsmAddress.isEmpty()) registerCFGMacro("HSM_URI", hsmAddress.c_str());
  readCaText(store, "jCMP_addr", caServiceAddress, 100, "");
  if (!caServiceAddress.isEmpty()) registerCFGMacro("jCMP_URI", caServiceAddress.c_str());
  caServiceTimeout = static_cast<uint16_t>(readCaNumber(store, "jCMP_timeout", 1));
  registerGlobalIntValue("HTTP_TIMEOUT", caServiceTimeout);
  registerGlobalIntValue("HTTP_STALL_TIMEOUT", static_cast<unsigned>(readStallSeconds(store)));
  readServiceTrustFile(store);
  readCaText(store, "rbMQ_in_queieName", inQueue, 260, "");
  readCaText(store, "rbMQ_out_queieName", outQueue, 260, "");
  maxRecsLoadCount = readCaNumber(store, "maxRecsLoadCount", 200000);
  return ok;
}

void TVyxCaConfig::readServiceTrustFile(TCBaseCFGFile& store) {
  // Roots the CA service's TLS certificate may chain to beside the system's.
  readCaText(store, "jCMP_trustFile", caServiceTrustFile, 260, "");
  registerCFGMacro("jCMP_TRUST_FILE", caServiceTrustFile.c_str());
}

// Touches no other setting of this object. prepareConfigFile copies the shipped file if needed and
// tells whether there is a file to read.
void TVyxCaConfig::loadServiceTrustFile() {
  caServiceTrustFile = "";
  if (prepareConfigFile()) {
    TCIniFile store(getConfigPath().c_str(), kCaConfigSection);
    readServiceTrustFile(store);
  } else {
    // Clears the macro, so a path registered by an earlier load does not stay in force.
    registerCFGMacro("jCMP_TRUST_FILE", "");
  }
}

bool TVyxCaConfig::writeValues(TCBaseCFGFile& store) {
  bool ok = store.writeString("LdapAddress", ldapAddress.c_str());
  // Must run before "flags" is written below, or the file would get the old state of the
  // time-control switch.
  sntpSwitchToFlags();
  ok = store.writeInt("LdapPort", ldapPort) && ok;
  ok = store.writeString("LdapLogin", ldapLogin.c_str()) && ok;
  store.writeString("LdapServerFile", ldapServerFile.c_str());
  store.writeString("LdapKeyFile", ldapKeyFile.c_str());
  store.writeString("LdapBaseDN", ldapBaseDN.c_str());
  store.writeInt("flags", flags_.value());
  ok = store.writeString("InputDir", inputDir.c_str()) && ok;
  ok = store.writeString("OutputDir", outputDir.c_str()) && ok;
  ok = store.writeString("UserEmail", userEmail.c_str()) && ok;
  ok = store.writeString("UserID", userID.c_str()) && ok;
  ok = store.writeString("SmtpHost", smtpHost.c_str()) && ok;
  store.writeInt("SmtpPort", smtpPort);
  store.writeInt("ServerPort", servicePort);
  store.writeInt("ClientCheckTimeout", clientCheckTimeout);
  ok = store.writeString("Pop3Host", pop3Host.c_str()) && ok;
  store.writeInt("Pop3Port", pop3Port);
  store.writeInt("ScanPeriod", scanPeriod_);
  store.writeInt("MailTimeOut", mailTimeOut);
  store.writeString("MailSubjPrefix", mailSubjPrefix.c_str());
  ok = store.writeString("localDataDir", localDataDir.c_str()) && ok;
  // Stores an explicit 1 or 0, so the next load no longer derives the choice from the broker
  // address.
  store.writeInt("useEMail", flags_.has(kCfgUseEMail) ? 1 : 0);
  writeEncipheredSetting(store, "caIniData2", ldapLogin.c_str(), ldapSecret2);
  // Enciphered under the login saved in this same pass, which readValues uses as the key text when
  // it loads the secret.
  writeEncipheredSetting(store, "caIniData1", ldapLogin.c_str(), ldapPassword);
  writeEncipheredSetting(store, "caIniData3", userID.c_str(), userSecret);
  ok = writeDatabase(store, "") && ok;
  store.writeString("extCrlRepository", extCrlRepository.c_str());
  store.writeInt("msgPerseance", msgPerSession);
  store.writeInt("autolockTime", static_cast<uint32_t>(autolockTime));
  store.writeInt("crlPreupdationTime", crlPreupdateTime);
  const TVyXSntpSettings& sntp = sntpSettings();
  store.writeString("sntpServer", sntp.server);
  store.writeInt("sntpsntpPort", sntp.port);
  store.writeInt("sntpDelta", sntp.delta);
  store.writeString("HSM_addr", hsmAddress.c_str());
  store.writeString("jCMP_addr", caServiceAddress.c_str());
  store.writeInt("jCMP_timeout", caServiceTimeout);
  store.writeString("jCMP_trustFile", caServiceTrustFile.c_str());
  // Publishes the values again, so code that looks up these macros sees the saved settings without
  // a reload.
  registerCFGMacro("jCMP_URI", caServiceAddress.c_str());
  registerCFGMacro("jCMP_TRUST_FILE", caServiceTrustFile.c_str());
  registerGlobalIntValue("HTTP_TIMEOUT", caServiceTimeout);
  store.writeString("rbMQAddress", brokerAddress.c_str());
  store.writeString("rbMQ_in_queieName", inQueue.c_str());
  store.writeString("rbMQ_out_queieName", outQueue.c_str());
  store.writeInt("maxRecsLoadCount", maxRecsLoadCount);
  return ok;
}

bool TVyxCaConfig::checkDirectories(bool withKeys) {
  // The chain stops at the first folder that fails, so the ones after it are not checked. The
  // folders depend on localDataDir, which must be set before this call.
  bool ok = checkDir(getLogDir().c_str(), true) && checkDir(incomingMailboxDir().c_str(), true) &&
            checkDir(outgoingMailboxDir().c_str(), true) && checkDir(rejectedDir().c_str(), true);
  // Here checkDir comes first, so this folder and the archive below are still handled after an
  // earlier failure.
  if (withKeys) ok = checkDir(getCAKeysDir().c_str(), true) && ok;
  if (flags_.has(kCfgKeepCrlArchive)) ok = checkDir(crlArchiveDir().c_str(), true) && ok;
  return ok;
}
