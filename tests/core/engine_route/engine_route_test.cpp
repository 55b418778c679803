// The route every national algorithm takes on OpenSSL 3.0: an engine from this
// tree registers a digest under a new object identifier, the core library loads
// it from an in-memory configuration text, and PKCS#12 uses it for its MAC.
#include <gtest/gtest.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs12.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "route_test_engine.h"
#include "core/velmar_engine/engine_loader.h"

namespace {

// Makes a deleter type out of a free function, so that a unique_ptr releases OpenSSL objects
// without storing a function pointer.
template <typename T, void (*F)(T*)>
struct Deleter {
  void operator()(T* p) const { F(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using P12Ptr = std::unique_ptr<PKCS12, Deleter<PKCS12, PKCS12_free>>;

// The static is filled on the first call, so the tests share one load of the engine; a failed load
// is remembered as null too.
const EVP_MD* loadRouteDigest() {
  static const EVP_MD* md = [] {
    const std::string path = std::string(VY_TEST_BIN_DIR) + "/libvy_route_test_engine.so";
    ENGINE* e = vyx::loadEngineFromConf(path, ROUTE_ENGINE_ID);
    if (e == nullptr) return static_cast<const EVP_MD*>(nullptr);
    // This drops only the reference returned by the loader; the digest is looked up by name
    // afterwards.
    ENGINE_free(e);
    return EVP_get_digestbyname(ROUTE_DIGEST_SN);
  }();
  return md;
}

X509Ptr selfSigned(EVP_PKEY* key) {
  X509Ptr cert(X509_new());
  // The version field counts from zero, so 2 means an X.509 v3 certificate.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Тест"), -1, -1, 0);
  // The issuer equals the subject because the certificate is signed with its own key. Names, dates
  // and key must be in place before X509_sign, as the signature covers them.
  X509_set_issuer_name(cert.get(), name);
  X509_set_pubkey(cert.get(), key);
  X509_sign(cert.get(), key, EVP_sha256());
  return cert;
}

}  // namespace

TEST(EngineRoute, ConfTextEscapesPathMarkup) {
  const std::string text = vyx::engineConfText("/tmp/a $x#y/lib.so", "velmar_engine");
  // In OpenSSL's configuration syntax $ starts a variable and # a comment, so both are escaped in
  // the path, and so is the space.
  EXPECT_NE(text.find("dynamic_path = /tmp/a\\ \\$x\\#y/lib.so \n"), std::string::npos) << text;
  EXPECT_NE(text.find("velmar_engine = velmar_engine_section\n"), std::string::npos);
  EXPECT_NE(text.find("default_algorithms = DSA,DH,EC,RAND,CIPHERS,DIGESTS,PKEY\n"), std::string::npos);
}

TEST(EngineRoute, MissingEngineIsReportedNotFatal) {
  EXPECT_EQ(vyx::loadEngineFromConf("/nonexistent/libnothing.so", "vy_missing"), nullptr);
  // A space, a line break and brackets in the identifier would change the structure of the
  // configuration text; the loader must answer with null.
  EXPECT_EQ(vyx::loadEngineFromConf("/tmp/x.so", "bad id\n[x]"), nullptr);
}

TEST(EngineRoute, DigestUnderNewOidComesFromTheEngine) {
  const EVP_MD* md = loadRouteDigest();
  ASSERT_NE(md, nullptr);
  EXPECT_EQ(EVP_MD_type(md), OBJ_txt2nid(ROUTE_DIGEST_OID));

  const std::string message = "abc";
  unsigned char ours[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  ASSERT_EQ(EVP_Digest(message.data(), message.size(), ours, &len, md, nullptr), 1);
  ASSERT_EQ(len, 32u);

  // The engine's digest must equal SHA-256 over the tag followed by the message, which is
  // recomputed here without the engine.
  std::vector<unsigned char> tagged{ROUTE_DIGEST_TAG};
  tagged.insert(tagged.end(), message.begin(), message.end());
  unsigned char expected[SHA256_DIGEST_LENGTH];
  SHA256(tagged.data(), tagged.size(), expected);
  EXPECT_EQ(0, memcmp(ours, expected, sizeof expected));
}

TEST(EngineRoute, Pkcs12MacWithEngineDigestRoundTrips) {
  const EVP_MD* md = loadRouteDigest();
  ASSERT_NE(md, nullptr);
  PkeyPtr key(EVP_EC_gen("P-256"));
  ASSERT_TRUE(key);
  X509Ptr cert = selfSigned(key.get());
  const char* password = "пароль-1";

  // A MAC iteration count of -1 makes PKCS12_create leave out the MAC, so the one set next, with
  // the engine's digest, is the only one.
  P12Ptr p12(PKCS12_create(password, "route", key.get(), cert.get(), nullptr, 0, 0, 0, -1, 0));
  ASSERT_TRUE(p12);
  // No salt is given, so a random one is generated; 2048 is the iteration count.
  ASSERT_EQ(PKCS12_set_mac(p12.get(), password, -1, nullptr, 0, 2048, md), 1);

  // The process id keeps test processes running at the same time from sharing a file.
  const auto file = std::filesystem::temp_directory_path() / ("vy_route_" + std::to_string(getpid()) + ".p12");
  {
    FILE* out = std::fopen(file.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(i2d_PKCS12_fp(out, p12.get()), 1);
    std::fclose(out);
  }
  FILE* in = std::fopen(file.c_str(), "rb");
  ASSERT_NE(in, nullptr);
  P12Ptr read(d2i_PKCS12_fp(in, nullptr));
  std::fclose(in);
  // Removed before the content is checked, so that a failure there leaves no file behind.
  std::filesystem::remove(file);
  ASSERT_TRUE(read);

  // The algorithm read back from the file must name the engine's digest. The get0 pointers belong
  // to the PKCS12 object and are not freed.
  const X509_ALGOR* macAlg = nullptr;
  PKCS12_get0_mac(nullptr, &macAlg, nullptr, nullptr, read.get());
  ASSERT_NE(macAlg, nullptr);
  const ASN1_OBJECT* macOid = nullptr;
  X509_ALGOR_get0(&macOid, nullptr, nullptr, macAlg);
  EXPECT_EQ(OBJ_obj2nid(macOid), EVP_MD_type(md));

  EXPECT_EQ(PKCS12_verify_mac(read.get(), password, -1), 1);
  EXPECT_EQ(PKCS12_verify_mac(read.get(), "wrong", -1), 0);

  EVP_PKEY* gotKey = nullptr;
  X509* gotCert = nullptr;
  ASSERT_EQ(PKCS12_parse(read.get(), password, &gotKey, &gotCert, nullptr), 1);
  // PKCS12_parse hands ownership to the caller, so the holders are set up before the comparisons.
  PkeyPtr keyHolder(gotKey);
  X509Ptr certHolder(gotCert);
  EXPECT_EQ(EVP_PKEY_eq(gotKey, key.get()), 1);
  EXPECT_EQ(X509_cmp(gotCert, cert.get()), 0);
}
