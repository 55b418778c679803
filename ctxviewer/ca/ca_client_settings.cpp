#include "ctxviewer/ca/ca_client_settings.h"

#include "core/common/cfg_macros.h"
#include "ctxviewer/ca/VyX509jCMPClient.h"
#include "ctxviewer/framework/TCBaseCFGFile.h"

void applyCaClientSettings(TCjCMPClient& client) {
  const unsigned configured = getGlobalIntValue("HTTP_TIMEOUT");
  const long connect = configured != 0 ? static_cast<long>(configured) : TCjCMPClient::kDefaultStallSeconds;
  const unsigned stall = getGlobalIntValue("HTTP_STALL_TIMEOUT");
  client.setTimeouts(connect, stall != 0 ? static_cast<long>(stall) : TCjCMPClient::kDefaultStallSeconds);
  client.setTrustFile(getCFGMacroValue("jCMP_TRUST_FILE").c_str());
}

uint32_t readStallSeconds(TCBaseCFGFile& store) {
  const auto def = static_cast<uint32_t>(TCjCMPClient::kDefaultStallSeconds);
  uint32_t value = def;
  store.readInt("jCMP_stallTimeout", value, def);
  return value != 0 ? value : def;
}
