#include "ctxviewer/model/ca_service_address.h"

#include <cstring>

#include "ctxviewer/ca/VyX509jCMP_CtxClient.h"

namespace {

// True when the address names a path below its server ("http://ca/ca/"):
// the service address a CA publishes.
bool namesServicePath(const TCString& address) {
  const int scheme = address.pos("://");
  const char* rest = address.c_str() + (scheme >= 0 ? scheme + 3 : 0);
  const char* slash = std::strchr(rest, '/');
  return slash != nullptr && slash[1] != '\0';
}

}  // namespace

TCString caServiceAddressFor(uint32_t mode, const TCString& typed, const TCString& servicePath) {
  if (mode == TVyXCspJCMPClient::kCmpMode || typed.isEmpty() || namesServicePath(typed)) return typed;
  TCString below = typed;
  if (!below.endsWith("/")) below += "/";
  return below + servicePath;
}
