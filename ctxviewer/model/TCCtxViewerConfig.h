// The program's own settings: autolock time, HSM and CA-service addresses,
// the CA-service time-out and protocol, and the flag bits the program gives
// meaning to. They live in the program's settings file, in the section with
// the empty name. Beside them: the two settings objects of the run.
#pragma once

#include <cstdint>

#include "ctxviewer/config/ca_base_config.h"
#include "ctxviewer/framework/TCBaseCFGFile.h"
#include "rtl/TCString.h"

class TVyxCaConfig;

// Flag bits of the viewer settings (beside kCfgSntpOff).
inline constexpr uint32_t kViewerSendRequests = 0x10000;     // requests are sent to the CA service
inline constexpr uint32_t kViewerUpdateServiceFiles = 0x100000;  // service files are updated at start
inline constexpr uint32_t kViewerAlwaysDstu7564 = 0x400000;  // DSTU 7564 hashes with every DSTU 4145 key

// CA-service protocols.
enum : uint32_t { kCmpModeJson = 0, kCmpModeBinary = 1 };

class TCCtxViewerConfig : public TVyXCABaseConfig {
 public:
  static constexpr int kHsmAddressCapacity = 260;
  static constexpr int kJCmpAddressCapacity = 100;

  TCCtxViewerConfig();

  void setDefaults() override;
  // False when the settings file does not exist (the settings keep their defaults).
  bool loadConfig() override;
  bool saveConfig() override;
  TCString getJCMPAddress() override { return jCmpAddress; }
  virtual bool readValues(TCBaseCFGFile& store);
  virtual bool writeValues(TCBaseCFGFile& store);

  int32_t autolockTime = 0;
  TCString hsmAddress;
  TCString jCmpAddress;
  int16_t jCmpTimeout = 0;
  uint32_t cmpMode = kCmpModeJson;
};

// The settings objects of the run, made at start in this order.
TVyxCaConfig& programCaConfig();
TCCtxViewerConfig& programViewerConfig();
// The address of the service-file update registry: empty unless the settings
// ask for service-file updates at start.
TCString serviceUpdateAddress(TCCtxViewerConfig& settings);
