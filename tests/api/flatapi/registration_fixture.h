// The registration office of the flat API tests: a root CA and its
// administrators made by the openssl command line (their rights are extended
// key usages), users' containers made from parameter strings, a real SQLite
// database holding the CA certificates, the administrators' certificates
// and each root's CRL from `openssl ca -gencrl`.
#pragma once

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <string>
#include <vector>

#include "api/csp/x509_csp.h"
#include "api/flatapi/VyX509API.h"
#include "api/flatimpl/crl_cache.h"
#include "api/reqparams/default_profile.h"
#include "api/reqparams/req_param_maker.h"
#include "core/profiles/profile_list.h"
#include "core/support/openssl_pki.h"
#include "core/support/template_algs.h"
#include "tests/api/csp/csp_fixture.h"
#include "tests/support/default_profile_fixture.h"
#include "tests/support/file_contents.h"
#include "tests/support/oracle.h"
#include "tests/support/shell.h"

namespace {

// Purposes of the system's own arc that carry the administrator's rights.
constexpr const char* kCertifyRequests = "1.3.6.1.4.1.32473.9.2.2";
constexpr const char* kCertifyRevocations = "1.3.6.1.4.1.32473.9.2.7";
constexpr const char* kIssueStartCerts = "1.3.6.1.4.1.32473.9.2.11";

std::string adminExts(const std::string& purposes) {
  return std::string(pkitest::kCaExts) + "extendedKeyUsage=" + purposes + "\n";
}

std::string sqlite(const std::string& db, const std::string& sql) {
  return vytest::ShellOutput("sqlite3 " + vytest::ShellQuote(db) + " " + vytest::ShellQuote(sql));
}

int collectRecord(void* data, const TVyXObjectRec* rec) {
  static_cast<std::vector<TVyXObjectRec>*>(data)->push_back(*rec);
  return 0;
}

class Registration : public vytest::DefaultProfileFixture<pkitest::CertTest> {
 protected:
  void SetUp() override {
    DefaultProfileFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    VY_NEED_ORACLE(vytest::Oracle::kSqlite3);
    X509_ALGOR* alg = tmpltest::ecAlg(NID_X9_62_prime256v1);
    ASSERT_EQ(template_.addParameters(alg, 0, nullptr), 0u);
    X509_ALGOR_free(alg);
    ASSERT_NE(template_.addProfile(5, "Без узгодження", "0", ""), nullptr);
    ASSERT_NE(template_.addProfile(6, "Підпис і узгодження", "0", "0"), nullptr);

    // Made by openssl once per build tree and day; each test works on a copy.
    f_.made("registration", [this] {
      f_.root("root", "/CN=Registration Root");
      f_.issue("admin", "root", "/CN=Registrar",
               adminExts(std::string(kCertifyRequests) + "," + kIssueStartCerts + "," + kCertifyRevocations));
      f_.issue("clerk", "root", "/CN=Clerk", adminExts(kCertifyRequests));  // countersigns only
      f_.issue("nobody", "root", "/CN=Nobody", adminExts("clientAuth"));    // no right at all
      f_.root("otherroot", "/CN=Other Root");
      f_.issue("stranger", "otherroot", "/CN=Stranger",
               adminExts(std::string(kCertifyRequests) + "," + kIssueStartCerts + "," + kCertifyRevocations));
      // Users the CA issued certificates to, held in the database.
      f_.issue("Erin", "root", "/CN=Erin", pkitest::kLeafExts);
      f_.issue("Frank", "root", "/CN=Frank", pkitest::kLeafExts);
    });
    db_ = f_.path("registry.sqlite");
    // The CA certificates, the administrators' and the users' certificates,
    // and each root's CRL: the administrators' own certificates are looked up there.
    for (const char* name : {"root", "otherroot", "admin", "clerk", "nobody", "stranger", "Erin", "Frank"})
      putFile(2, f_.der(name));
    f_.write("other.index", "");
    putCrl("root", "index.txt");
    putCrl("otherroot", "other.index");
    admin_ = context("admin", "root", true);
  }

  // An object file into the database (a CRL with its number as status).
  void putFile(int objectClass, const std::string& file, int32_t status = 0) {
    HVyXDB db = 0;
    ASSERT_EQ(VyXDB_Open(&db, db_.c_str(), ""), 0u);
    const std::vector<unsigned char> der = vytest::FileBytes(file);
    EXPECT_EQ(VyXDB_PutX509Object(db, objectClass, der.data(), static_cast<uint32_t>(der.size()), status), 0u)
        << file;
    ASSERT_EQ(VyXDB_Close(db), 0u);
  }

  // A new CRL of the issuer by `openssl ca -gencrl` from its CA database,
  // stored under its number; answers the PEM file. The folder's one CRL
  // counter numbers the CRLs 1, 2, ... in the order they are made.
  std::string putCrl(const std::string& issuer, const std::string& database) {
    const int32_t number = ++crls_;
    const std::string pem = f_.path(issuer + "-" + std::to_string(number) + ".crl.pem");
    EXPECT_TRUE(f_.gencrl(issuer, pem, "", database));
    BIO* bio = BIO_new_file(pem.c_str(), "r");
    X509_CRL* crl = bio == nullptr ? nullptr : PEM_read_bio_X509_CRL(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    EXPECT_NE(crl, nullptr) << pem;
    ASN1_INTEGER* stored = crl == nullptr ? nullptr
                                          : static_cast<ASN1_INTEGER*>(X509_CRL_get_ext_d2i(crl, NID_crl_number,
                                                                                            nullptr, nullptr));
    EXPECT_EQ(stored == nullptr ? -1 : ASN1_INTEGER_get(stored), number) << pem;
    ASN1_INTEGER_free(stored);
    unsigned char* der = nullptr;
    const int length = crl == nullptr ? -1 : i2d_X509_CRL(crl, &der);
    X509_CRL_free(crl);
    HVyXDB db = 0;
    EXPECT_EQ(VyXDB_Open(&db, db_.c_str(), ""), 0u);
    EXPECT_EQ(length > 0 ? VyXDB_PutX509Object(db, 6, der, static_cast<uint32_t>(length), number) : 1u, 0u) << pem;
    VyXDB_Close(db);
    OPENSSL_free(der);
    return pem;
  }

  TVyXObjectRec recordOf(const std::string& commonName) {
    const std::vector<TVyXObjectRec> found = rows(2, commonName);
    EXPECT_EQ(found.size(), 1u) << commonName;
    return found.empty() ? TVyXObjectRec{} : found[0];
  }
  void TearDown() override {
    for (HVyXCnt h : handles_) VyX_DestroyCtx(h);
    crlCacheList().clear();
    DefaultProfileFixture::TearDown();
  }

  // A context over the administrator container of `name`, with its database when asked.
  HVyXCnt context(const std::string& name, const std::string& root, bool withDatabase) {
    HVyXCnt h = 0;
    EXPECT_EQ(VyX_CreateCtx(&h), 0u);
    handles_.push_back(h);
    EXPECT_EQ(VyX_LoadCtx(h, csptest::exportP12(f_, name, {root}).c_str(), "pw") & 0xC0000000u, 0u) << name;
    if (withDatabase) {
      EXPECT_EQ(VyX_OpenDataBase(h, db_.c_str(), "", nullptr, nullptr), 0u);
    }
    return h;
  }

  // A new user's container with keys and their requests, made from the parameters.
  // flags: the key kinds (0: signing only; 0x30000 with a key-agreement key, profile 6).
  HVyXCnt user(const std::string& commonName, unsigned flags = 0) {
    const std::string path = f_.path(commonName + ".pfx");
    {
      TVyX509Csp csp;
      TCBaseRequestParamMaker maker;
      EXPECT_EQ(maker.createNewCSP_ex(&template_, flags == 0 ? 5 : 6, ("COMMON_NAME=" + commonName + ";").c_str(),
                                      path.c_str(), "pw", &csp, flags),
                0u);
    }
    HVyXCnt h = 0;
    EXPECT_EQ(VyX_CreateCtx(&h), 0u);
    handles_.push_back(h);
    EXPECT_EQ(VyX_LoadCtx(h, path.c_str(), "pw") & 0xC0000000u, 0u);
    return h;
  }

  // The database rows of a class whose common name is that.
  std::vector<TVyXObjectRec> rows(int objectClass, const std::string& commonName) {
    TVyXObjectRec filter;
    VyXRec_Clear(&filter);
    filter.ObjectClass = objectClass;
    VyXRec_setSubjectCommonName(&filter, commonName.c_str());
    std::vector<TVyXObjectRec> out;
    EXPECT_EQ(VyX_EnumDBX509Objects(admin_, &filter, collectRecord, &out), 0u);
    return out;
  }

  // The issued certificate of the user as a PEM file; empty when there is none.
  std::string issuedPem(const std::string& commonName, TVyXObjectRec* rec) {
    const std::vector<TVyXObjectRec> found = rows(2, commonName);
    if (found.size() != 1) return {};
    *rec = found[0];
    uint32_t size = 0;
    EXPECT_EQ(VyX_GetDBX509Object(admin_, 2, nullptr, &size, rec->SubjectKeyID), 0xC0800006u);
    std::vector<unsigned char> der(size);
    EXPECT_EQ(VyX_GetDBX509Object(admin_, 2, der.data(), &size, rec->SubjectKeyID), 0u);
    ctxtest::writeBytes(f_.path(commonName + ".der"), der);
    f_.ok("openssl x509 -inform DER -in " + f_.path(commonName + ".der") + " -out " + f_.pem(commonName));
    return f_.pem(commonName);
  }

  TVyXP12Template template_;
  int crls_ = 0;
  std::string db_;
  HVyXCnt admin_ = 0;
  std::vector<HVyXCnt> handles_;
};

}  // namespace
