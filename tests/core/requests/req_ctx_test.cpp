// The request container with both request forms; its DER is read back by
// `openssl asn1parse`.
#include "core/requests/req_ctx.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/common/result_codes.h"
#include "core/objects/class_table.h"
#include "core/requests/req_fixture.h"
#include "core/requests/signed_req.h"
#include "core/support/openssl_pki.h"

using pkitest::CertSpec;

namespace {

// Puts one request into the container twice, as a plain P10 and wrapped in a signed P7. The DER of
// both forms is taken first and serves as the reference for everything read out later. Each
// container is then written to a file, parsed by openssl and read back, and the bare bytes of both
// forms are decoded without a container around them.
class RequestContainer : public reqtest::ReqTest {};

TEST_F(RequestContainer, BothFormsAndTheirData) {
  TVyX509* signer = make(CertSpec("ca", "/CN=Container CA", "ec", pkitest::kCaExts));
  ASSERT_NE(signer, nullptr);
  auto key = newKey("ec", "owner");
  TVyX509Name name;
  name.addEntryByNid(NID_commonName, "Container Owner");
  TVyX509Req req;
  ASSERT_EQ(req.create(key.get(), name, nullptr), 0u);
  const std::vector<unsigned char> p10 = pkitest::derOf(req);
  TVyXSignedReq signedReq(&req);
  ASSERT_EQ(signedReq.x509Sign(signer), 0u);
  const std::vector<unsigned char> p7 = pkitest::derOf(signedReq);

  TVyX509ReqCtx plain;
  EXPECT_TRUE(plain.empty());
  // An empty container reports the missing request even with a null length.
  EXPECT_EQ(plain.getReqData(nullptr, nullptr), vyrc::kKeyMissing);
  plain.assignReq(&req);
  EXPECT_EQ(plain.getType(), VYX_REQ_P10);
  EXPECT_EQ(plain.getKeySize(), static_cast<int>(p10.size()));
  unsigned length = 0;
  // A P10 container does not produce a P7 form. The reverse works: the P7 container below gives
  // out its inner P10.
  EXPECT_EQ(plain.getP7ReqData(nullptr, &length), vyrc::kKeyMissing);
  length = 10;
  // A length that is too small fails but is replaced by the needed size: 10 becomes p10.size().
  // With enough length and still no buffer, the call succeeds and reports the size.
  EXPECT_EQ(plain.getReqData(nullptr, &length), vyrc::kBufferTooSmall);
  EXPECT_EQ(length, p10.size());
  std::vector<unsigned char> out(p10.size() + 10);
  length = static_cast<unsigned>(out.size());
  EXPECT_EQ(plain.getReqData(nullptr, &length), 0u);
  EXPECT_EQ(length, p10.size());
  // Allows five seconds between creating the container and reading the clock.
  EXPECT_LE(std::labs(plain.getGenTime() - static_cast<long>(time(nullptr))), 5);

  TVyX509ReqCtx wrapped;
  wrapped.assignReq(&signedReq);
  EXPECT_EQ(wrapped.getType(), VYX_REQ_P7);
  length = static_cast<unsigned>(out.size());
  ASSERT_EQ(wrapped.getP10ReqData(out.data(), &length), 0u);
  EXPECT_EQ(std::vector<unsigned char>(out.begin(), out.begin() + length), p10);
  EXPECT_EQ(wrapped.getKeyID().toHex(false).str(), plain.getKeyID().toHex(false).str());
  ASSERT_NE(wrapped.getReq(), nullptr);
  EXPECT_EQ(wrapped.getReq()->commonName().str(), "Container Owner");

  // The container's DER as openssl reads it, and back here.
  for (TVyX509ReqCtx* ctx : {&plain, &wrapped}) {
    const std::string file = f_.path("ctx.der");
    ASSERT_TRUE(ctx->write(file.c_str(), false));
    int status = -1;
    const std::string parsed = keytest::run("openssl asn1parse -inform DER -in " + file, &status);
    EXPECT_EQ(status, 0) << parsed;
    EXPECT_NE(parsed.find("INTEGER           :00"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("GENERALIZEDTIME"), std::string::npos) << parsed;
    const bool isP7 = ctx == &wrapped;
    // The context tag tells the forms apart: 0 for P10, 1 for P7.
    EXPECT_NE(parsed.find(isP7 ? "cont [ 1 ]" : "cont [ 0 ]"), std::string::npos) << parsed;
    TVyX509ReqCtx back;
    ASSERT_TRUE(back.read(file.c_str()));
    EXPECT_EQ(back.getType(), ctx->getType());
    // The generation time comes from the file; reading does not set a new one.
    EXPECT_EQ(back.getGenTime(), ctx->getGenTime());
    EXPECT_EQ(back.getKeyID().toHex(false).str(), req.getKeyID().toHex(false).str());
  }

  // Bare requests of either form are taken as they are.
  for (const auto* bare : {&p10, &p7}) {
    TVyX509ReqCtx ctx;
    ASSERT_NE(ctx.d2i(bare->data(), static_cast<int>(bare->size())), nullptr);
    EXPECT_EQ(ctx.getType(), bare == &p7 ? VYX_REQ_P7 : VYX_REQ_P10);
    // Large enough for either form, as the same code handles both.
    length = static_cast<unsigned>(out.size() + p7.size());
    std::vector<unsigned char> stored(length);
    ASSERT_EQ(ctx.getReqData(stored.data(), &length), 0u);
    EXPECT_EQ(std::vector<unsigned char>(stored.begin(), stored.begin() + length), *bare);
  }
  // Well-formed DER, a SEQUENCE holding the INTEGER 5, so it is refused for its structure and not
  // for broken encoding.
  const unsigned char junk[] = {0x30, 0x03, 0x02, 0x01, 0x05};
  TVyX509ReqCtx none;
  EXPECT_EQ(none.d2i(junk, sizeof junk), nullptr);

  std::unique_ptr<TVyX509Base> made(buildVyXBase(kVyXClassRequestContainer));
  EXPECT_NE(dynamic_cast<TVyX509ReqCtx*>(made.get()), nullptr);
}

}  // namespace
