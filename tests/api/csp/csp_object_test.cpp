// The CSP over a container that `openssl pkcs12 -export` made of a key and
// its certificate (as the key-container tests make them): load, own objects,
// signing judged by `openssl pkeyutl`, save-as, the update bracket and the
// edge cases of the empty CSP.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "api/csp/x509_csp.h"
#include "api/devices/storage_kinds.h"
#include "core/common/result_codes.h"
#include "core/container/keys_context.h"
#include "core/keys/private_evp_key.h"
#include "core/keys_container/container_fixture.h"
#include "core/records/sign_record.h"
#include "core/x509/x509_cert.h"
#include "rtl/files.h"
#include "tests/support/file_contents.h"

namespace {

using ctxtest::Bytes;

class CspObject : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
    PKITEST_NEED_KEY_KIND(GetParam());
    made_ = std::make_unique<ctxtest::OpensslContainer>(GetParam());
    file_ = made_->exportP12("user.p12", "pass:pw-1");
    ASSERT_EQ(csp_.load(file_.c_str(), "pw-1"), 0u);
  }
  pkitest::TestPki& pki() { return made_->pki; }

  // Declared first and so destroyed last: csp_ is gone before the OpensslContainer whose file it
  // was loaded from.
  std::unique_ptr<ctxtest::OpensslContainer> made_;
  std::string file_;
  TVyX509Csp csp_;
};

TEST_P(CspObject, LoadsTheContainerAndAnswersForItsOwnCertificate) {
  EXPECT_FALSE(csp_.empty());
  EXPECT_STREQ(csp_.getContainerName().c_str(), file_.c_str());
  TVyX509* own = csp_.getSelfCrt();
  ASSERT_NE(own, nullptr);
  // The certificate points back to the CSP that holds it; the cast compares both as the same
  // interface pointer.
  EXPECT_EQ(own->getCSP(), static_cast<TVyXCspInterface*>(&csp_));
  EXPECT_STREQ(csp_.commonName().c_str(), "Test User");
  EXPECT_FALSE(csp_.keyIDStr().empty());
  EXPECT_FALSE(csp_.algIDStr().empty());
  EXPECT_NE(csp_.getContainerId(), 0u);
  ASSERT_NE(csp_.getRootCACrt(), nullptr);
  EXPECT_STREQ(csp_.getRootCACrt()->getCName().c_str(), "Test CA");
  EXPECT_TRUE(csp_.isSutable4SignThis(csp_.algID_nid(), 0, true));
  // A signature NID of 0 accepts any signature algorithm, as in the line above. One more than the
  // real NID is a sure mismatch.
  EXPECT_FALSE(csp_.isSutable4SignThis(csp_.algID_nid(), csp_.signID_nid() + 1, true));

  // The DER bytes of kinds 3 and 5 are the files openssl made.
  struct Case {
    int kind;
    std::string file;
  };
  for (const Case& c : {Case{3, pki().der("user")}, Case{5, pki().der("ca")}}) {
    SCOPED_TRACE(c.kind);
    const Bytes expected = vytest::FileBytes(c.file);
    unsigned len = 0;
    // Three calls for each kind: a null buffer asks for the size, a length of 10 must be refused,
    // and the last call fetches the bytes. The last one relies on the refused call having put the
    // full size back into len.
    ASSERT_EQ(csp_.VyX_GetX509Object(nullptr, &len, c.kind), 0u);
    ASSERT_EQ(len, expected.size());
    Bytes got(len);
    len = 10;
    EXPECT_EQ(csp_.VyX_GetX509Object(got.data(), &len, c.kind), vyrc::kBufferTooSmall);
    EXPECT_EQ(len, expected.size());
    ASSERT_EQ(csp_.VyX_GetX509Object(got.data(), &len, c.kind), 0u);
    EXPECT_EQ(got, expected);
  }
  unsigned len = 0;
  // Kinds the CSP does not know answer kNotSupported. Known kinds for which this container holds
  // no object answer kKeyMissing, so a caller can tell the two apart.
  for (int kind : {0, 11, -1}) EXPECT_EQ(csp_.VyX_GetX509Object(nullptr, &len, kind), vyrc::kNotSupported) << kind;
  for (int kind : {1, 2, 4, 7}) EXPECT_EQ(csp_.VyX_GetX509Object(nullptr, &len, kind), vyrc::kKeyMissing) << kind;
}

TEST_P(CspObject, SignsHashesThatOpensslVerifies) {
  unsigned char hash[64];
  // In and out: the buffer's capacity of 64 goes in, and the hash's real length, 32 bytes for
  // every key kind here, comes back.
  unsigned hashLen = sizeof hash;
  EXPECT_EQ(csp_.hashUpdate("payload", 7), vyrc::kUnsupportedAlgorithm);  // no operation started
  EXPECT_EQ(csp_.hashBegin(), vyrc::kUnsupportedAlgorithm);
  ASSERT_EQ(csp_.initSign(nullptr, true), 0u);
  ASSERT_EQ(csp_.hashUpdate("pay", 3), 0u);
  ASSERT_EQ(csp_.hashBegin(), 0u);  // restarts: what came before is dropped
  // If the restart had kept "pay", the hash would cover "paypayload" and openssl would reject the
  // signature over payload.bin.
  ASSERT_EQ(csp_.hashUpdate("payload", 7), 0u);
  ASSERT_EQ(csp_.hashFinal(hash, hashLen), 0u);
  ASSERT_EQ(hashLen, 32u);
  TCSBaseKey signature;
  ASSERT_EQ(csp_.signHash(hash, hashLen, signature), 0u);
  EXPECT_EQ(csp_.verifyHash(hash, hashLen, signature), 0u);

  // The oracle: openssl verifies the signature over the data with the
  // certificate's public key (national signatures are checked by the engine's
  // own tests; their byte form here is the raw one).
  if (std::string(GetParam()) != pkitest::kDstuKind) {
    pki().write("payload.bin", "payload");
    ctxtest::writeBytes(pki().path("sig.bin"), Bytes(signature.buffPtr(), signature.buffPtr() + signature.getSize()));
    ASSERT_TRUE(pki().ok("openssl x509 -pubkey -noout -in " + pki().pem("user") + " -out " + pki().path("pub.pem")));
    int status = -1;
    // openssl hashes payload.bin itself, so this confirms the CSP's hash as well as its signature.
    const std::string out = keytest::run("openssl dgst -sha256 -verify " + pki().path("pub.pem") + " -signature " +
                                             pki().path("sig.bin") + " " + pki().path("payload.bin"),
                                         &status);
    EXPECT_EQ(status, 0) << out;
  }

  // One flipped bit in the middle leaves the length as it was, and the damage must be reported as
  // an invalid signature.
  signature.buffPtr()[signature.getSize() / 2] ^= 0x20;
  EXPECT_EQ(csp_.verifyHash(hash, hashLen, signature), vyrc::kSignatureInvalid);
}

TEST_P(CspObject, SignedDataVerifiesUnderTheOwnCertificateOnly) {
  const std::string data = "data signed through the CSP";
  TVyXSign sign;
  ASSERT_EQ(csp_.signData(data.data(), static_cast<unsigned>(data.size()), sign), 0u);
  // The signature record carries the identifier of the signing key, by which a verifier can find
  // the certificate.
  EXPECT_TRUE(sign.id() == csp_.signPrivateKey()->keyID());
  EXPECT_EQ(csp_.verifyData(data.data(), static_cast<unsigned>(data.size()), sign, csp_.getSelfCrt()), 0u);
  EXPECT_EQ(csp_.verifyData("other", 5, sign, csp_.getSelfCrt()), vyrc::kSignatureInvalid);
  EXPECT_NE(csp_.verifyData(data.data(), static_cast<unsigned>(data.size()), sign, csp_.getRootCACrt()), 0u);
  // A null certificate is an error; the CSP does not fall back to its own.
  EXPECT_EQ(csp_.verifyData(data.data(), static_cast<unsigned>(data.size()), sign, nullptr), vyrc::kKeyMissing);
}

TEST_P(CspObject, SaveAsAndPasswordsAsOpensslSeesThem) {
  const std::string copy = pki().path("copy.p12");
  // Saving under a new name also moves the CSP to that file: from here on its container name is
  // the copy's.
  ASSERT_EQ(csp_.saveAs(copy.c_str(), "pw-2"), 0u);
  EXPECT_STREQ(csp_.getContainerName().c_str(), copy.c_str());
  std::string info;
  EXPECT_TRUE(csptest::opensslTakesPassword(GetParam(), copy, "pass:pw-2", &info)) << info;
  EXPECT_FALSE(csptest::opensslTakesPassword(GetParam(), copy, "pass:pw-1", &info)) << info;

  TVyX509Csp other;
  EXPECT_EQ(other.load(copy.c_str(), "wrong"), vyrc::kWrongPassword);
  ASSERT_EQ(other.load(copy.c_str(), "pw-2"), 0u);
  EXPECT_EQ(other.keyIDStr(), csp_.keyIDStr());

  static std::atomic<int> writes{0};
  // The counter is static so that the lambda can reach it without a capture, and it is zeroed
  // because a run over several key kinds enters this body more than once.
  writes = 0;
  rtlSetAtomicWritePause([](const char*) { ++writes; });
  ASSERT_EQ(other.changePassword("pw-2", "pw-3"), 0u);
  // The hook is global, so it is removed before the check, and later writes are neither counted
  // nor affected.
  rtlSetAtomicWritePause(nullptr);
  EXPECT_EQ(writes.load(), 1) << "one write of the container for one change";
  EXPECT_TRUE(csptest::opensslTakesPassword(GetParam(), copy, "pass:pw-3", &info)) << info;
  EXPECT_FALSE(csptest::opensslTakesPassword(GetParam(), copy, "pass:pw-2", &info)) << info;
  EXPECT_EQ(TVyX509Csp().load(copy.c_str(), "pw-3"), 0u);
}

TEST_P(CspObject, UpdateBracketSavesOnlyWhenTheOutermostCloses) {
  // With the file gone, its reappearance shows exactly when a save took place.
  ASSERT_EQ(remove(file_.c_str()), 0);
  csp_.beginUpdate();
  csp_.beginUpdate();
  // Marked by hand, since nothing else in this test changes the container.
  csp_.container()->setModified(true);
  // Inside an open bracket updateCtx reports success but writes nothing. The first endUpdate takes
  // the depth from 2 to 1, still without a file; the second reaches 0 and saves.
  EXPECT_EQ(csp_.updateCtx(), 0u);
  EXPECT_EQ(csp_.endUpdate(false), 0u);
  EXPECT_FALSE(fileExists(file_.c_str()));
  EXPECT_EQ(csp_.endUpdate(false), 0u);
  EXPECT_TRUE(fileExists(file_.c_str()));
  // The container was saved under the password it had been loaded with.
  EXPECT_EQ(TVyX509Csp().load(file_.c_str(), "pw-1"), 0u);
}

TEST_P(CspObject, CopiesHoldTheSameKeysIndependently) {
  csp_.flags() = 0x24;
  TVyX509Csp copy(csp_);
  EXPECT_EQ(copy.flags(), 0x24u);
  EXPECT_EQ(copy.keyIDStr(), csp_.keyIDStr());
  // The copy has a context of its own, which the end of this test depends on.
  EXPECT_NE(copy.container(), csp_.container());

  TVyX509Csp target;
  ASSERT_EQ(csp_.duplicate(target), 0u);
  EXPECT_EQ(target.keyIDStr(), csp_.keyIDStr());
  TVyXBasicCSP notACsp;
  // A target that is only a TVyXBasicCSP has no place for a container, so it is refused by its
  // type.
  EXPECT_EQ(csp_.duplicate(notACsp), vyrc::kWrongObjectType);

  // Ownership passes to the caller, who must delete the context; the CSP is left without a
  // container.
  TCBaseUserKeysContext* taken = csp_.takeAwayCtx();
  ASSERT_NE(taken, nullptr);
  EXPECT_TRUE(csp_.empty());
  EXPECT_FALSE(csp_.hasContainer());
  delete taken;
  EXPECT_FALSE(copy.empty());  // the copy lives on
  TVyXSign sign;
  // Signing after the original context was deleted proves that the copy shares no key with it.
  EXPECT_EQ(copy.signData("x", 1, sign), 0u);
}

INSTANTIATE_TEST_SUITE_P(Keys, CspObject, ::testing::Values("rsa", "ec", pkitest::kDstuKind));

TEST(CspEmpty, EdgeCasesOfACspWithoutContainer) {
  TVyX509Csp csp;
  EXPECT_TRUE(csp.getContainerName().empty());
  EXPECT_FALSE(csp.hasContainer());
  EXPECT_TRUE(csp.empty());
  EXPECT_EQ(csp.getContainerId(), 0u);
  EXPECT_EQ(csp.getProfileID(), 0);
  EXPECT_FALSE(csp.hasContainer());  // none of the above made a context
  // container() makes a context on demand, so the checks that expect none must stay above this
  // call. The ones below run on a context that exists but is empty.
  EXPECT_NE(csp.container(), nullptr);
  EXPECT_TRUE(csp.hasContainer());
  EXPECT_EQ(csp.getSelfCrt(), nullptr);
  EXPECT_EQ(csp.getContanedX509Object(), nullptr);
  EXPECT_TRUE(csp.commonName().empty());
  EXPECT_EQ(csp.initSign(nullptr, true), vyrc::kKeyMissing);
  EXPECT_EQ(csp.hashUpdate("x", 1), vyrc::kUnsupportedAlgorithm);
  TVyXSign sign;
  EXPECT_EQ(csp.signData("x", 1, sign), vyrc::kKeyMissing);
  unsigned len = 0;
  EXPECT_EQ(csp.VyX_GetX509Object(nullptr, &len, 3), vyrc::kKeyMissing);
  // A failed open carries the system's errno in the low bits: with ENOENT equal to 2 the result is
  // 0xC0400002.
  EXPECT_EQ(csp.load("/nonexistent/folder/c.p12", "x"), 0xC0400000u | ENOENT);
  EXPECT_TRUE(csp.empty());
}

// A name's first character chooses the context: a file name keeps the plain
// context object from one file to the next.
TEST(CspEmpty, FileNamesKeepThePlainContext) {
  TVyX509Csp csp;
  csp.setContainerName("/tmp/a.p12");
  TCBaseUserKeysContext* first = csp.container();
  csp.setContainerName("/tmp/b.p12");
  EXPECT_EQ(csp.container(), first);
  EXPECT_STREQ(csp.getContainerName().c_str(), "/tmp/b.p12");
}

}  // namespace

namespace {

// Token contexts as the token storage library would make them: the test
// records what the CSP asked for; opening fails for the PIN "bad".
struct TokenCalls {
  // Media types in the order in which contexts were requested, failed saves included.
  std::vector<int> madeFor;
  int copies = 0;
  int closes = 0;
};
// One shared record, because the callbacks below capture nothing and have no other way to reach
// the test.
TokenCalls& tokenCalls() {
  static TokenCalls calls;
  return calls;
}
// The callbacks, in order: make a context for a media type, open it with a PIN, copy a source
// context onto it, close it.
const TVyXTokenContextOps kTokenOps{
    [](int mediaType) -> TCBaseUserKeysContext* {
      tokenCalls().madeFor.push_back(mediaType);
      return new TCBaseUserKeysContext(true);
    },
    [](TCBaseUserKeysContext*, const char* pin) -> unsigned {
      return std::string(pin) == "bad" ? 0xC080003Fu : 0u;
    },
    [](TCBaseUserKeysContext* token, TCBaseUserKeysContext* source) -> unsigned {
      // Counted before the copy is tried, so the count shows attempts, not successes.
      ++tokenCalls().copies;
      const unsigned rc = source->duplicate(*token);
      token->setModified(false);  // written to the token by the copy
      return rc;
    },
    [](TCBaseUserKeysContext*) { ++tokenCalls().closes; },
};

TEST(CspTokens, TokenNamesGetTokenContextsAndSaveAsCopiesOntoTheToken) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  ctxtest::OpensslContainer made("ec");
  const std::string file = made.exportP12("user.p12", "pass:pw");
  TVyX509Csp csp;
  ASSERT_EQ(csp.load(file.c_str(), "pw"), 0u);
  // The token-storage library installs the real token contexts when it loads;
  // without any, a token name cannot take a container.
  VyX_InitSupportedDevices();
  setVyXTokenContextOps(nullptr);
  EXPECT_EQ(csp.saveAs("@:TOK_1", "1234"), vyrc::kUnsupportedDevice);

  setVyXTokenContextOps(&kTokenOps);
  tokenCalls() = {};
  // Kept only to compare addresses; it must not be used after a successful saveAs, which replaces
  // the context.
  TCBaseUserKeysContext* fileCtx = csp.container();
  // The token context is made, but opening it fails, so the copy never starts and the CSP keeps
  // its file container.
  EXPECT_EQ(csp.saveAs("@:TOK_1", "bad"), 0xC080003Fu);
  EXPECT_EQ(csp.container(), fileCtx);  // the old context stays bound
  EXPECT_EQ(tokenCalls().copies, 0);
  ASSERT_EQ(csp.saveAs("@:TOK_1", "1234"), 0u);
  EXPECT_NE(csp.container(), fileCtx);
  EXPECT_STREQ(csp.getContainerName().c_str(), "@:TOK_1");
  EXPECT_FALSE(csp.empty());
  ASSERT_NE(csp.getSelfCrt(), nullptr);
  EXPECT_EQ(tokenCalls().copies, 1);
  EXPECT_EQ(tokenCalls().closes, 1);

  // An HSM name asks for media type 18; a file name brings back a plain context.
  TVyX509Csp other;
  other.setContainerName("$:SL01");
  other.setContainerName("@:TOK_2");
  other.setContainerName("/tmp/c.p12");
  setVyXTokenContextOps(nullptr);
  // The first two zeros come from the two saveAs calls with the stubs in place, the failed one
  // included. 18 is for "$:SL01" and the last 0 for "@:TOK_2"; "/tmp/c.p12" adds nothing, since a
  // plain context does not come from these callbacks.
  EXPECT_EQ(tokenCalls().madeFor, (std::vector<int>{0, 0, 18, 0}));
  EXPECT_STREQ(other.getContainerName().c_str(), "/tmp/c.p12");
}

}  // namespace
