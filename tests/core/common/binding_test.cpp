// The crypto-library binding: start without the engine's algorithms, the
// registrations made once, random bytes without a generator, the helpers.
#include <gtest/gtest.h>
#include <openssl/engine.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/common/result_codes.h"
#include "core/oid/national_objects.h"
#include "core/startup/ossl_startup.h"
#include "core/velmar_engine/engine_loader.h"
#include "core/velmar_engine/nid_predicates.h"
#include "core/velmar_engine/ossl_binding.h"
#include "core/velmar_engine/ossl_stack.h"
#include "rtl/log.h"

// Checks the binding from the outside, from the engine and object registrations already made at
// load to the helpers for digests, keys and buffers. The tests share process-wide state: the
// default digests and the log hook stay as the last caller left them. Each test that changes one
// of these puts it back before it ends. Objects handed out by the key helpers and the stack are
// freed by the test that received them.
TEST(Binding, LoadsTheEngineAndRegistersOnce) {
  // The library's attach has loaded the engine from beside the library.
  ASSERT_NE(getVelmarEngine(), nullptr);
  EXPECT_STREQ(ENGINE_get_id(getVelmarEngine()), "velmar_engine");
  EXPECT_STREQ(ENGINE_get_name(getVelmarEngine()), "VyEngine 1.0.7 VyPlus v2.5.6.9");
  // Loading has already initialised the binding, so this is a repeated call, and it must still
  // report success with 0.
  EXPECT_EQ(VyX_OSSLInit(), 0u);
  // Registrations do not depend on the engine.
  EXPECT_NE(getPlyBadExtNid(), 0);
  // Looking the object up by its dotted form must give the same NID, which ties the registration
  // to exactly this OID.
  EXPECT_EQ(getPlyBadExtNid(), OBJ_txt2nid("1.3.6.1.5.5.7.0.18.3"));
  EXPECT_NE(X509V3_EXT_get_nid(vyNid(VyObj::ExtUserSerial)), nullptr);
  EXPECT_NE(X509V3_EXT_get_nid(vyNid(VyObj::ExtKeyAgreementParams)), nullptr);
  // The K-variant signature names lead to the DSTU 7564 digests by name.
  EXPECT_NE(OBJ_NAME_get("k_dstu4145le", OBJ_NAME_TYPE_MD_METH | OBJ_NAME_ALIAS), nullptr);
}

TEST(Binding, RandomBytesComeFromTheEnginesGenerator) {
  unsigned char a[32] = {}, b[32] = {};
  ASSERT_EQ(VyX_GenRandom(a, sizeof a), 0u);
  ASSERT_EQ(VyX_GenRandom(b, sizeof b), 0u);
  // Two independent 32-byte draws match with a chance of 1 in 2^256, so equal buffers mean the
  // output is constant or was never written.
  EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
  EXPECT_EQ(VyX_GenRandom(a, 0), 0u);
}

TEST(Binding, DefaultDigests) {
  EXPECT_EQ(defNonUA_md(), EVP_sha1());
  EXPECT_EQ(set_defNonUA_md(EVP_sha256()), EVP_sha256());
  EXPECT_EQ(defNonUA_md(), EVP_sha256());
  // Null restores the built-in digest, SHA-1 here, and also keeps SHA-256 from leaking into later
  // tests.
  set_defNonUA_md(nullptr);
  EXPECT_EQ(defNonUA_md(), EVP_sha1());
  set_defUA_md(EVP_sha512());
  EXPECT_EQ(defUA_md(), EVP_sha512());
  set_defUA_md(nullptr);
  EXPECT_EQ(defUA_md(), dstu34311_md());
}

TEST(Binding, SmallHelpers) {
  EXPECT_EQ(calcEncodedSize(0), 0);
  // A size of 1 gives 8 while 16 stays 16, as rounding up to a multiple of 8 would; zero and
  // negative sizes give 0.
  EXPECT_EQ(calcEncodedSize(1), 8);
  EXPECT_EQ(calcEncodedSize(16), 16);
  EXPECT_EQ(calcEncodedSize(-5), 0);
  unsigned char buf[5] = {1, 2, 3, 4, 5};
  // Source and destination are the same buffer, so the reversal must not overwrite bytes it has
  // yet to read.
  ec_reverceBuf(buf, buf, 5);
  EXPECT_EQ(std::vector<unsigned char>(buf, buf + 5), (std::vector<unsigned char>{5, 4, 3, 2, 1}));
  unsigned char out[5];
  // buf now holds 5, 4, 3, 2, 1, so the reversed copy starts with 1 again.
  ec_reverceBuf(buf, out, 5);
  EXPECT_EQ(out[0], 1);
  ec_reverceBuf(buf, out, 0);
  EXPECT_EQ(out[0], 1);
}

namespace {

std::vector<std::pair<uint32_t, std::string>> g_logLines;

int captureLog(uint32_t code, const char* text) {
  // Constructing a std::string from a null pointer is undefined, so null text is stored as an
  // empty line.
  g_logLines.emplace_back(code, text != nullptr ? text : "");
  return 1;
}

}  // namespace

TEST(Binding, MissingEngineIsOneLoggedLineNamingTheStep) {
  g_logLines.clear();
  TVY_HLogOutFunc previous = csSetVY_HLogOutFunc(captureLog);
  EXPECT_EQ(vyx::loadEngineFromConf("/nonexistent/velmar_engine.so", "velmar_engine"), nullptr);
  // The hook goes back before the ASSERT below, which returns from the test on failure and would
  // otherwise leave captureLog installed.
  csSetVY_HLogOutFunc(previous);
  ASSERT_EQ(g_logLines.size(), 1u);
  EXPECT_EQ(g_logLines[0].first, vyrc::kCryptoInitFailed);
  EXPECT_NE(g_logLines[0].second.find("CONF_modules_load"), std::string::npos) << g_logLines[0].second;
}

TEST(Binding, ConfTextRefusesControlCharacters) {
  // A raw newline in the path would start a new line in the configuration text; the next call
  // shows that an empty engine name is refused too.
  EXPECT_EQ(vyx::loadEngineFromConf("/tmp/a\nb.so", "velmar_engine"), nullptr);
  EXPECT_EQ(vyx::loadEngineFromConf("/tmp/a.so", ""), nullptr);
}

TEST(Binding, PublicKeyHelpers) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  ASSERT_NE(key, nullptr);
  X509_PUBKEY* pub = nullptr;
  ASSERT_EQ(X509_PUBKEY_set(&pub, key), 1);
  X509_ALGOR* alg = X509_PUBKEY_getAlg(pub);
  ASSERT_NE(alg, nullptr);
  EXPECT_EQ(getX509_ALGOR_nid(alg), NID_X9_62_id_ecPublicKey);
  const unsigned char* data = nullptr;
  // The parameters of this key are a curve OID, not a SEQUENCE, so asking for that type yields 0.
  EXPECT_EQ(getX509_ALGOR_data(alg, &data, V_ASN1_SEQUENCE), 0);
  ASN1_OCTET_STRING* raw = getX509PublicKey(pub);
  ASSERT_NE(raw, nullptr);
  // An uncompressed P-256 point is the byte 04 followed by two 32-byte coordinates: 1 + 32 + 32 =
  // 65.
  EXPECT_EQ(ASN1_STRING_length(raw), 65);

  X509_PUBKEY* rebuilt = make_X509_PUBKEY(alg, ASN1_STRING_get0_data(raw), 65);
  ASSERT_NE(rebuilt, nullptr);
  EVP_PKEY* decoded = X509_PUBKEY_decode(rebuilt);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(EVP_PKEY_eq(decoded, key), 1);
  EXPECT_EQ(_EVP_PKEY_id(decoded), EVP_PKEY_EC);

  // A national key stored as a DER OCTET STRING is given without its wrapping;
  // the same bytes under another algorithm stay as they are (an EC point
  // 04 len ... looks like an OCTET STRING).
  const unsigned char wrapped[] = {0x04, 0x03, 0xAA, 0xBB, 0xCC};
  X509_ALGOR* dstuAlg = X509_ALGOR_new();
  ASSERT_NE(dstuAlg, nullptr);
  // V_ASN1_UNDEF leaves the parameters absent, and on success the algorithm takes over the object
  // passed in.
  ASSERT_EQ(X509_ALGOR_set0(dstuAlg, OBJ_nid2obj(vyNid(VyObj::Dstu4145le)), V_ASN1_UNDEF, nullptr), 1);
  const struct {
    const X509_ALGOR* alg;
    int expectedLength;
  } cases[] = {{dstuAlg, 3}, {alg, 5}};
  for (const auto& c : cases) {
    X509_PUBKEY* stored = make_X509_PUBKEY(c.alg, wrapped, sizeof wrapped);
    ASSERT_NE(stored, nullptr);
    ASN1_OCTET_STRING* got = getX509PublicKey(stored);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(ASN1_STRING_length(got), c.expectedLength);
    ASN1_OCTET_STRING_free(got);
    // alg and dstuAlg outlive this key and are released separately, so make_X509_PUBKEY must not
    // take ownership of the algorithm it is given.
    X509_PUBKEY_free(stored);
  }
  X509_ALGOR_free(dstuAlg);
  EVP_PKEY_free(decoded);
  X509_PUBKEY_free(rebuilt);
  ASN1_OCTET_STRING_free(raw);
  X509_PUBKEY_free(pub);
  EVP_PKEY_free(key);
}

TEST(Binding, OwningStack) {
  TCOSSLStack stack(reinterpret_cast<TCOSSLStack::FreeFunc>(ASN1_OCTET_STRING_free));
  for (int i = 0; i < 3; ++i) stack.insert(ASN1_OCTET_STRING_new());
  EXPECT_EQ(stack.getCount(), 3);
  void* second = stack.at(1);
  EXPECT_TRUE(stack.freeItem(second));
  EXPECT_EQ(stack.getCount(), 2);
  // atRemove hands the item back without freeing it, so releasing it falls to the caller.
  void* taken = stack.atRemove(0);
  ASN1_OCTET_STRING_free(static_cast<ASN1_OCTET_STRING*>(taken));
  EXPECT_EQ(stack.at(5), nullptr);
  EXPECT_TRUE(stack.freeAll());
  EXPECT_EQ(stack.getCount(), 0);

  TCOSSLStack noFree;
  ASN1_OCTET_STRING* item = ASN1_OCTET_STRING_new();
  noFree.insert(item);
  // With no free function the stack cannot release its items and reports false; the item stays
  // valid and is detached and freed by hand below.
  EXPECT_FALSE(noFree.freeAll());
  EXPECT_FALSE(noFree.atFree(0));
  noFree.remove(item);
  ASN1_OCTET_STRING_free(item);
}
