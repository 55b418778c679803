// The maker on a container of a SoftHSM2 token reached through the token
// library (active kind, forwarding module): the medium's identifier, asked
// of the device with the PIN, goes into the token information, and the
// purpose that the token-kind descriptor names into the extended key usage.
// pkcs11-tool names the token's serial independently.
#include <gtest/gtest.h>
#include <openssl/objects.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "api/csp/x509_csp.h"
#include "core/container/keys_context.h"
#include "core/oid/national_objects.h"
#include "core/profiles/profile_descriptor.h"
#include "ctxviewer/model/TCRequestParamMaker.h"
// The token fixture names a variable "slots", which Qt's keywords take.
#pragma push_macro("slots")
#undef slots
#include "tests/p11/support/token_fixture.h"
#pragma pop_macro("slots")

namespace {
namespace keychangetoken {

class KeyChangeTokenTest : public vytest::SoftHsmToken {};

TEST_F(KeyChangeTokenTest, TokenContainerGetsTheMediumsPurposeAndIdentifier) {
  vyBindNationalObjects();
  std::string serial = serial_;
  for (char& c : serial) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  const std::string name = "@:FWD_" + serial;
  // The token as pkcs11-tool lists it.
  bool listed = false;
  for (const auto& t : vytest::Pkcs11ToolTokens(VY_SOFTHSM_MODULE)) listed = listed || t.serial == serial_;
  EXPECT_TRUE(listed) << serial_;

  TCBaseUserKeysContext ctx;
  ctx.setFileName(name.c_str());
  ctx.cpy_dp(vytest::kUserPin);
  TVyX509Csp csp;
  csp.setContainer(&ctx);
  TCXProfileDescriptor profile("pf_token", "Токен", "", 7, "CN");
  TCRequestParamMaker maker(&profile, &csp);
  maker.applyMediaDetails();
  const std::string mediaID = maker.mediaID();
  EXPECT_EQ(mediaID, "FWD" + serial);

  maker.prepareParams();
  auto* eku = static_cast<EXTENDED_KEY_USAGE*>(maker.x509Extensions().d2iExt(NID_ext_key_usage));
  bool serverAuth = false;
  for (int i = 0; i < sk_ASN1_OBJECT_num(eku); ++i)
    serverAuth = serverAuth || OBJ_obj2nid(sk_ASN1_OBJECT_value(eku, i)) == NID_server_auth;
  EXTENDED_KEY_USAGE_free(eku);
  EXPECT_TRUE(serverAuth) << "the descriptor's purpose of the forwarded kind";
  x509v3ext* info = maker.x509Extensions().byNid(vyNid(VyObj::ExtTokenInfo));
  ASSERT_NE(info, nullptr);
  ASN1_OCTET_STRING* value = X509_EXTENSION_get_data(info->get(false));
  const std::string der(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)),
                        static_cast<size_t>(ASN1_STRING_length(value)));
  EXPECT_NE(der.find(serial), std::string::npos) << "the serial in the token information";
  csp.setContainer(nullptr);
}

}  // namespace keychangetoken
}  // namespace
