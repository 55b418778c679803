// Keys and certificates made at test time by the openssl command line (req,
// x509, ca) in a folder of their own, and `openssl verify` as the judge of
// chains. Names given to root/issue are file stems: <name>.pem, <name>.der,
// <name>.key.
#pragma once

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/asn1/asn1_base.h"
#include "core/ext/ext_fixture.h"
#include "core/keys/test_util.h"
#include "core/oid/national_objects.h"

namespace pkitest {

// The DER of an object of the model.
inline std::vector<unsigned char> derOf(TCASN1Base& object) {
  unsigned size = 0;
  void* der = object.i2d(size, nullptr);
  std::vector<unsigned char> out(static_cast<unsigned char*>(der), static_cast<unsigned char*>(der) + size);
  CRYPTO_free(der, OPENSSL_FILE, OPENSSL_LINE);
  return out;
}

inline constexpr const char* kCaExt =
    "basicConstraints=critical,CA:true\nkeyUsage=critical,keyCertSign,cRLSign\n"
    "subjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid:always\n";
inline constexpr const char* kLeafExt =
    "basicConstraints=CA:false\nkeyUsage=critical,digitalSignature,keyEncipherment\n"
    "subjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid:always\n";

// The key kinds the certificate tests run over. DSTU 4145 keys come from the
// national engine through `openssl -engine`; until its key method is
// registered with the crypto library those cases are skipped, saying so.
inline constexpr const char* kDstuKind = "dstu4145";
inline bool keyKindAvailable(const std::string& alg) {
  return alg != kDstuKind || EVP_PKEY_asn1_find(nullptr, vyNid(VyObj::Dstu4145le)) != nullptr;
}
#define PKITEST_NEED_KEY_KIND(alg)                                                                  \
  do {                                                                                              \
    vyBindNationalObjects();                                                                        \
    if (!::pkitest::keyKindAvailable(alg))                                                          \
      GTEST_SKIP() << "DSTU 4145 keys need the national engine's key method, not registered yet"; \
  } while (0)

class TestPki {
 public:
  // keyAlg: "rsa", "ec" (P-256) or kDstuKind.
  explicit TestPki(std::string keyAlg = "rsa") : alg_(std::move(keyAlg)) {}

  std::string path(const std::string& file) const { return dir_ / file.c_str(); }
  std::string pem(const std::string& name) const { return path(name + ".pem"); }
  std::string der(const std::string& name) const { return path(name + ".der"); }
  std::string key(const std::string& name) const { return path(name + ".key"); }

  // A self-signed certificate. keyOf: reuse the key of an earlier certificate.
  void root(const std::string& name, const std::string& subject, const std::string& ext = kCaExt,
            const std::string& keyOf = "") {
    useKey(name, keyOf);
    writeConfig(name, ext);
    ok("openssl req -x509 -new -utf8 -multivalue-rdn -config " + path(name + ".cnf") + " -extensions ext -key " +
       key(name) + " -subj '" + subject + "' -days 30 -sha256 -out " + pem(name));
    toDer(name);
  }

  // A certificate of `issuer`; notBefore/notAfter as YYYYMMDDHHMMSSZ when
  // given (issued by `openssl ca`), else valid from now for 30 days.
  void issue(const std::string& name, const std::string& issuer, const std::string& subject,
             const std::string& ext = kLeafExt, const std::string& notBefore = "", const std::string& notAfter = "",
             const std::string& keyOf = "") {
    useKey(name, keyOf);
    writeConfig(name, ext);
    ok("openssl req -new -utf8 -multivalue-rdn -config " + path(name + ".cnf") + " -key " + key(name) + " -subj '" +
       subject + "' -out " + path(name + ".csr"));
    if (notBefore.empty()) {
      ok("openssl x509 -req -in " + path(name + ".csr") + " -CA " + pem(issuer) + " -CAkey " + key(issuer) +
         " -set_serial " + std::to_string(++serial_) + " -days 30 -sha256 -extfile " + path(name + ".cnf") +
         " -extensions ext -out " + pem(name));
    } else {
      ok("openssl ca -batch -notext -utf8 -multivalue-rdn -preserveDN -config " + path(name + ".cnf") +
         " -name ca_sect -cert " + pem(issuer) + " -keyfile " + key(issuer) + " -in " + path(name + ".csr") +
         " -startdate " + notBefore + " -enddate " + notAfter + " -extfile " + path(name + ".cnf") +
         " -extensions ext -out " + pem(name));
    }
    toDer(name);
  }

  // A new X509 of a certificate made here; the caller frees it.
  X509* load(const std::string& name) const {
    BIO* bio = BIO_new_file(pem(name).c_str(), "r");
    X509* x = bio == nullptr ? nullptr : PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return x;
  }

  // `openssl verify` of `leaf` with the anchors trusted and the others
  // untrusted; true when accepted, its output in *why.
  bool opensslAccepts(const std::string& leaf, const std::vector<std::string>& anchors,
                      const std::vector<std::string>& untrusted, std::string* why = nullptr) const {
    const std::string trusted = bundle("trusted.pem", anchors);
    std::string cmd = "openssl verify -CAfile " + trusted;
    if (!untrusted.empty()) cmd += " -untrusted " + bundle("untrusted.pem", untrusted);
    int status = -1;
    const std::string out = keytest::run(cmd + " " + pem(leaf), &status);
    if (why != nullptr) *why = out;
    return status == 0;
  }

  // The reason number (X509_V_ERR_...) that `openssl verify` printed; 0 when none.
  static int verifyErrorOf(const std::string& output) {
    const size_t at = output.find("error ");
    return at == std::string::npos ? 0 : std::atoi(output.c_str() + at + 6);
  }

  // Runs a command of the openssl tool that must succeed; its output.
  std::string ok(const std::string& cmd) const {
    int status = -1;
    const std::string out = keytest::run(cmd, &status);
    EXPECT_EQ(status, 0) << cmd << "\n" << out;
    return out;
  }

 private:
  void useKey(const std::string& name, const std::string& keyOf) {
    if (!keyOf.empty()) {
      ok("cp " + key(keyOf) + " " + key(name));
    } else if (alg_ == kDstuKind) {
      ok("openssl genpkey -engine velmar_engine -algorithm " + std::string(OBJ_nid2sn(vyNid(VyObj::Dstu4145le))) +
         " -out " + key(name));
    } else if (alg_ == "ec") {
      ok("openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out " + key(name));
    } else {
      ok("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out " + key(name));
    }
  }
  void writeConfig(const std::string& name, const std::string& ext) {
    const std::string db = path(name + ".index");
    std::ofstream(db).close();
    std::ofstream(path(name + ".cnf"))
        << "[req]\ndistinguished_name=dn\n[dn]\n[ext]\n"
        << ext << "[ca_sect]\ndatabase=" << db << "\nnew_certs_dir=" << path("") << "\nserial="
        << path(name + ".serial") << "\ndefault_md=sha256\npolicy=pol\nunique_subject=no\n"
        << "[pol]\ncountryName=optional\norganizationName=optional\norganizationalUnitName=optional\n"
        << "commonName=optional\nserialNumber=optional\n";
    std::ofstream(path(name + ".serial")) << "10" << ++serial_ << "0\n";  // an even number of hex digits
  }
  void toDer(const std::string& name) const {
    ok("openssl x509 -in " + pem(name) + " -outform DER -out " + der(name));
  }
  std::string bundle(const char* file, const std::vector<std::string>& names) const {
    std::string cmd = "cat /dev/null";
    for (const std::string& n : names) cmd += " " + pem(n);
    ok(cmd + " > " + path(file));
    return path(file);
  }

  std::string alg_;
  int serial_ = 100;
  exttest::TempDir dir_;
};

}  // namespace pkitest
