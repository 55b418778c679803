// The address the CA client is given, by protocol, typed CA address and the
// service path the system descriptor names: the binary protocol takes the
// typed address as it is, JSON joins the path to a bare server address and
// takes a published service address (a path below the server) as it is.
#include <gtest/gtest.h>

#include "ctxviewer/ca/VyX509jCMP_CtxClient.h"
#include "ctxviewer/model/ca_service_address.h"

namespace {

constexpr uint32_t kJson = TVyXCspJCMPClient::kJsonMode;
constexpr uint32_t kCmp = TVyXCspJCMPClient::kCmpMode;

TEST(CaServiceAddress, ByProtocolTypedAddressAndDescriptorPath) {
  const struct {
    uint32_t mode;
    const char* typed;
    const char* servicePath;
    const char* address;
  } rows[] = {
      {kJson, "http://ca.example:8080", "JCMP", "http://ca.example:8080/JCMP"},
      {kJson, "http://ca.example/", "JCMP", "http://ca.example/JCMP"},
      {kJson, "https://127.0.0.1:9", "ca", "https://127.0.0.1:9/ca"},
      {kJson, "ca.example", "cmp", "ca.example/cmp"},  // no scheme: still a bare server
      // A published service address is used as it is, whatever the descriptor says.
      {kJson, "http://127.0.0.1:8080/ca/", "JCMP", "http://127.0.0.1:8080/ca/"},
      {kJson, "https://ca.example/JCMP", "other", "https://ca.example/JCMP"},
      {kJson, "ca.example/service", "JCMP", "ca.example/service"},
      {kJson, "", "JCMP", ""},
      // The binary protocol posts to the typed address.
      {kCmp, "https://127.0.0.1:9", "JCMP", "https://127.0.0.1:9"},
      {kCmp, "https://127.0.0.1:9/cmp", "JCMP", "https://127.0.0.1:9/cmp"},
      {kCmp, "http://ca.example/", "cmp", "http://ca.example/"},
      {kCmp, "", "JCMP", ""},
      // A mode the settings do not know (an unchosen radio group) is JSON.
      {0xFFFFFFFFu, "http://ca.example", "JCMP", "http://ca.example/JCMP"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.typed) + " mode " + std::to_string(row.mode) + " path " + row.servicePath);
    EXPECT_STREQ(caServiceAddressFor(row.mode, TCString(row.typed), TCString(row.servicePath)).c_str(), row.address);
  }
}

}  // namespace
