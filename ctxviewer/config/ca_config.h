// The full configuration of a CA workstation: directory service (LDAP), mail
// transport, database, service port, CRL and queue settings, HSM and
// CA-service addresses, kept in section "Config" of its own settings file.
#pragma once

#include <cstdint>

#include "ctxviewer/config/ca_base_config.h"
#include "ctxviewer/framework/TCBaseCFGFile.h"
#include "rtl/files.h"
#include "rtl/secret.h"

// The database connection; key names may carry a prefix ("%s_%s").
struct TVyXDbSettings {
  TCString address;  // 260
  TCString folder;   // 260
  TCString user;     // 64
  TCSecret password;
  uint32_t poolSize = 0;
};

class TVyxCaConfig : public TVyXCABaseConfig {
 public:
  TVyxCaConfig();

  void setDefaults() override;
  bool loadConfig() override;
  bool saveConfig() override;
  bool checkDirectories(bool withKeys) override;
  bool isConfigured() override { return !ldapAddress.isEmpty(); }
  TCString getDataDir() override { return localDataDir; }
  TCString getLogDir() override;
  TCString getConfigFileName() override { return "VyXCA" + nameSuffix_ + ".ini"; }
  TCString getJCMPAddress() override { return caServiceAddress; }

  // Every value of section "Config": true when the counted values were read
  // (the rest take their defaults).
  virtual bool readValues(TCBaseCFGFile& store);
  virtual bool writeValues(TCBaseCFGFile& store);
  // Reads only the CA service's extra roots (jCMP_trustFile; none without a
  // settings file), for a program that keeps its other settings itself.
  void loadServiceTrustFile();

  TCString getCAKeysDir() { return makeDir("CAKeys"); }
  TCString getDBDir() { return db.folder; }
  TCString getLocalDataDir() { return localDataDir; }
  TCString getIncomingMasks() { return "*.p7m,*.crl,*.ok?"; }
  TCString getCRLMasks() { return "*.crl,*.iz3,*.iz1"; }
  // Queries kept in the table for settings classes that answer them; this
  // class has no value for them.
  virtual TCString reservedTextQuery19() { return {}; }
  virtual TCString reservedTextQuery21() { return {}; }
  virtual int reservedIntQuery25() { return 1; }
  virtual int reservedIntQuery26() { return 0; }

  // Folders below the local data folder.
  TCString tempDir() { return makeDir("Temp"); }
  TCString incomingMailDir() { return makePathName(tempDir().c_str(), "mailIn"); }
  TCString outgoingMailDir() { return makePathName(tempDir().c_str(), "mailOut"); }
  TCString incomingMailboxDir() { return makePathName(incomingMailDir().c_str(), "mailBox"); }
  TCString outgoingMailboxDir() { return makePathName(outgoingMailDir().c_str(), "mailBox"); }
  TCString rejectedDir() { return makeDir("bad"); }
  TCString crlArchiveDir() { return makeDir("crlArch"); }

  // The password a database connection takes when the settings hold none.
  static void setDefaultDbPassword(const char* password);

  int32_t autolockTime = 0;
  TCString ldapAddress;     // 128
  uint32_t ldapPort = 389;
  TCString ldapLogin;       // 256
  TCSecret ldapPassword;
  TCString ldapKeyFile;     // 260
  TCSecret ldapSecret2;
  TCString ldapServerFile;  // 260
  TCString ldapBaseDN;      // 260
  TCString localDataDir, inputDir, outputDir;  // 260 each
  TCString userEmail, userID;                  // 65 each
  TCSecret userSecret;
  TCString smtpHost, pop3Host;  // 260 each
  TCString mailSubjPrefix;      // 65
  uint32_t smtpPort = 25, pop3Port = 110, mailTimeOut = 15;
  TVyXDbSettings db;
  uint32_t servicePort = 831;
  uint32_t clientCheckTimeout = 0;
  TCString extCrlRepository;  // 65
  uint16_t msgPerSession = 100;
  uint16_t crlPreupdateTime = 0;
  TCString hsmAddress;        // 112
  TCString caServiceAddress;  // 100
  uint16_t caServiceTimeout = 0;
  TCString caServiceTrustFile;  // 260: extra trusted roots (PEM) of the CA service
  TCString brokerAddress;     // 130
  TCString inQueue, outQueue;  // 260 each
  uint32_t maxRecsLoadCount = 200000;

 private:
  TCString makeDir(const char* name) { return makePathName(localDataDir.c_str(), name); }
  bool readDatabase(TCBaseCFGFile& store, const char* prefix);
  bool writeDatabase(TCBaseCFGFile& store, const char* prefix);
  void readServiceTrustFile(TCBaseCFGFile& store);
  // Runs fn on the store of section "Config" of the settings file.
  bool withStore(bool (TVyxCaConfig::*fn)(TCBaseCFGFile&));

  TCString nameSuffix_;
};
