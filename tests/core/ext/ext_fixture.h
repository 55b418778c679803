// A certificate made at test time that carries the extensions under test,
// and the openssl command line that must read it.
#pragma once

#include <gtest/gtest.h>
#include <openssl/ec.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/keys/test_util.h"

namespace exttest {

// Self-signed EC certificate with the given extensions, written as PEM.
inline void writeCertWith(const std::string& file, STACK_OF(X509_EXTENSION)* exts) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 7);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Test"), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  X509_gmtime_adj(X509_getm_notBefore(cert), 0);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_set_pubkey(cert, key);
  for (int i = 0; i < sk_X509_EXTENSION_num(exts); ++i) X509_add_ext(cert, sk_X509_EXTENSION_value(exts, i), -1);
  X509_sign(cert, key, EVP_sha256());
  FILE* f = fopen(file.c_str(), "w");
  PEM_write_X509(f, cert);
  fclose(f);
  X509_free(cert);
  EVP_PKEY_free(key);
}

// Both readers of the openssl command line accept the certificate; the
// text of `x509 -text` is returned.
inline std::string opensslReads(const std::string& file) {
  int status = -1;
  const std::string parsed = keytest::run("openssl asn1parse -in " + file + " -i", &status);
  EXPECT_EQ(status, 0) << parsed;
  const std::string text = keytest::run("openssl x509 -in " + file + " -noout -text", &status);
  EXPECT_EQ(status, 0) << text;
  return parsed + text;
}

// The primitive fields `openssl asn1parse` reads from DER, in order: the
// field's type ("OBJECT", "PRINTABLESTRING", ...) and its text.
inline std::vector<std::pair<std::string, std::string>> asn1Fields(const std::string& file) {
  int status = -1;
  const std::string text = keytest::run("openssl asn1parse -inform DER -in " + file, &status);
  EXPECT_EQ(status, 0) << text;
  std::vector<std::pair<std::string, std::string>> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    const size_t prim = line.find("prim: ");
    if (prim == std::string::npos) continue;
    const size_t colon = line.find(':', prim + 6);
    std::string type = line.substr(prim + 6, colon == std::string::npos ? std::string::npos : colon - prim - 6);
    type.erase(type.find_last_not_of(' ') + 1);
    out.emplace_back(type, colon == std::string::npos ? std::string() : line.substr(colon + 1));
  }
  return out;
}

// The DER of an extension's value, written to a file.
inline void writeExtensionValue(const std::string& file, X509_EXTENSION* ext) {
  const ASN1_OCTET_STRING* value = X509_EXTENSION_get_data(ext);
  const unsigned char* p = ASN1_STRING_get0_data(value);
  keytest::writeFile(file, std::vector<unsigned char>(p, p + ASN1_STRING_length(value)));
}

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/core3_extXXXXXX";
    if (mkdtemp(tmpl) != nullptr) dir_ = tmpl;
  }
  ~TempDir() { keytest::run("rm -rf " + dir_); }
  std::string operator/(const char* name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
};

}  // namespace exttest
