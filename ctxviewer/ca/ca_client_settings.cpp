/*
 * Copies the connect limit, the stall limit and the trust file from global settings into a client.
 */
#include "ctxviewer/ca/ca_client_settings.h"

#include "core/common/cfg_macros.h"
#include "ctxviewer/ca/VyX509jCMPClient.h"

void applyCaClientSettings(TCjCMPClient& client) {
  // Zero means not configured; each limit falls back to the default on its own.
  const unsigned configured = getGlobalIntValue("HTTP_TIMEOUT");
  const long connect = configured != 0 ? static_cast<long>(configured) : TCjCMPClient::kDefaultStallSeconds;
  const unsigned stall = getGlobalIntValue("HTTP_STALL_TIMEOUT");
  client.setTimeouts(connect, stall != 0 ? static_cast<long>(stall) : TCjCMPClient::kDefaultStallSeconds);
  client.setTrustFile(getCFGMacroValue("jCMP_TRUST_FILE").c_str());
}
