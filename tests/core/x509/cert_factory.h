// Certificates made at test time by the openssl command line: keys with
// `genpkey`, requests with `req`, self-signed roots with `req -x509`, and
// certificates with chosen validity dates and extensions with `ca`.
#pragma once

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <fstream>
#include <memory>
#include <string>
#include <utility>

#include "core/ext/ext_fixture.h"
#include "core/keys/test_util.h"
#include "core/x509/x509_cert.h"
#include "tests/support/oracle.h"

namespace certtest {

struct CertSpec {
  CertSpec(std::string n, std::string subj, std::string a = "ec", std::string e = "", std::string iss = "",
           std::string from = "", std::string to = "")
      : name(std::move(n)), subject(std::move(subj)), alg(std::move(a)), exts(std::move(e)),
        issuer(std::move(iss)), start(std::move(from)), end(std::move(to)) {}
  std::string name;     // file stem: name.key, name.pem
  std::string subject;  // "/CN=.../O=..." as `openssl req -subj` reads it
  std::string alg;      // "ec" (P-256) or "rsa" (2048 bits)
  std::string exts;     // extension configuration lines
  std::string issuer;   // name of the issuing certificate; empty: self-signed
  std::string start;    // YYYYMMDDHHMMSSZ; empty: now
  std::string end;      // YYYYMMDDHHMMSSZ; empty: 30 days on
};

// A time `days` days from now in the form `openssl ca` reads.
inline std::string caDate(long days) {
  time_t t = time(nullptr) + days * 86400;
  tm g{};
  gmtime_r(&t, &g);
  char out[32];
  strftime(out, sizeof out, "%Y%m%d%H%M%SZ", &g);
  return out;
}

class CertFactory {
 public:
  CertFactory() {
    write("index.txt", "");
    write("serial", "01\n");
    write("ca.cnf",
          "[ca]\ndefault_ca = CA_default\n"
          "[CA_default]\ndir = " + dir() + "\ndatabase = " + dir_ / "index.txt" + "\nserial = " + dir_ / "serial" + "\nnew_certs_dir = " + dir() +
              "\ndefault_md = sha256\npolicy = policy_any\nunique_subject = no\nstring_mask = utf8only\n"
              "[policy_any]\ncommonName = supplied\n");
  }
  std::string dir() const { return dir_ / "."; }
  std::string path(const std::string& name) const { return dir_ / name.c_str(); }

  // Makes the certificate and answers the path of its PEM file (empty on failure).
  std::string make(const CertSpec& spec) {
    const std::string key = path(spec.name + ".key");
    const std::string pem = path(spec.name + ".pem");
    const std::string keyArgs = spec.alg == "rsa" ? "-algorithm RSA -pkeyopt rsa_keygen_bits:2048"
                                                  : "-algorithm EC -pkeyopt ec_paramgen_curve:P-256";
    if (!ok("openssl genpkey " + keyArgs + " -out " + key)) return {};
    if (!ok("openssl req -new -utf8 -key " + key + " -subj " + quote(spec.subject) + " -out " +
            path(spec.name + ".csr")))
      return {};
    write(spec.name + ".ext", "[ext]\n" + spec.exts + "\n");
    std::string cmd = "openssl ca -batch -notext -utf8 -preserveDN -rand_serial -config " + path("ca.cnf") +
                      " -in " + path(spec.name + ".csr") + " -out " + pem + " -extfile " +
                      path(spec.name + ".ext") + " -extensions ext";
    if (spec.issuer.empty())
      cmd += " -selfsign -keyfile " + key;
    else
      cmd += " -cert " + path(spec.issuer + ".pem") + " -keyfile " + path(spec.issuer + ".key");
    cmd += " -startdate " + (spec.start.empty() ? caDate(0) : spec.start);
    cmd += " -enddate " + (spec.end.empty() ? caDate(30) : spec.end);
    if (!ok(cmd)) return {};
    return pem;
  }

  // Marks a made certificate revoked in the CA database; args as `openssl ca`
  // takes them: "-crl_reason keyCompromise", "-crl_hold holdInstructionReject",
  // "-crl_compromise 20250101000000Z".
  bool revoke(const std::string& name, const std::string& issuer, const std::string& args) {
    return ok("openssl ca -batch -config " + path("ca.cnf") + " -cert " + path(issuer + ".pem") + " -keyfile " +
              path(issuer + ".key") + " -revoke " + path(name + ".pem") + " " + args);
  }

  // `openssl ca -gencrl` of `issuer` into `out` (PEM) from a CA database file
  // of this folder, numbered by the folder's CRL counter, valid `hours`
  // (thisUpdate now). crlExts: extra CRL extension lines.
  bool gencrl(const std::string& issuer, const std::string& out, const std::string& crlExts = "",
              const std::string& database = "index.txt", int hours = 24) {
    if (!std::ifstream(path("crlnumber")).good()) write("crlnumber", "01\n");
    write("crl.cnf", "[ca]\ndefault_ca = CA_default\n[CA_default]\ndatabase = " + path(database) +
                         "\ncrlnumber = " + path("crlnumber") + "\ndefault_md = sha256\n[crlext]\n"
                         "authorityKeyIdentifier=keyid:always\n" + crlExts + "\n");
    return ok("openssl ca -batch -gencrl -config " + path("crl.cnf") + " -cert " + path(issuer + ".pem") +
              " -keyfile " + path(issuer + ".key") + " -crlexts crlext -crlhours " + std::to_string(hours) + " -out " + out);
  }

  // `openssl x509 -text` of a certificate file (PEM or DER).
  std::string text(const std::string& file, const char* inform = "PEM") {
    return keytest::run("openssl x509 -noout -text -inform " + std::string(inform) + " -in " + file);
  }

  // Runs a command; a failure is reported with its output.
  bool ok(const std::string& cmd) {
    int status = -1;
    const std::string out = keytest::run(cmd, &status);
    EXPECT_EQ(status, 0) << cmd << "\n" << out;
    return status == 0;
  }

  void write(const std::string& name, const std::string& text) { std::ofstream(path(name)) << text; }

  static X509* load(const std::string& pem) {
    FILE* f = fopen(pem.c_str(), "r");
    if (f == nullptr) return nullptr;
    X509* x = PEM_read_X509(f, nullptr, nullptr, nullptr);
    fclose(f);
    return x;
  }

 private:
  static std::string quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
  }
  exttest::TempDir dir_;
};

// Extension lines of a CA and of an end entity.
inline const char* kCaExts =
    "basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n"
    "subjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid:always";
inline const char* kLeafExts =
    "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
    "subjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid:always";

using CertPtr = std::unique_ptr<TVyX509>;

// The fixture of the certificate tests: the openssl command line and a factory.
class CertTest : public ::testing::Test {
 protected:
  void SetUp() override { VY_NEED_ORACLE(vytest::Oracle::kOpensslCli); }
  // The certificate object of a made certificate; null when it could not be made.
  CertPtr load(const CertSpec& spec) {
    const std::string pem = f_.make(spec);
    CertPtr cert(pem.empty() ? nullptr : new TVyX509(TCString(pem)));
    return cert && !cert->empty() ? std::move(cert) : nullptr;
  }
  CertFactory f_;
};

}  // namespace certtest
