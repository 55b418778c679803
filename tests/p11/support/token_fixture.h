#pragma once
// A fresh SoftHSM2 token per test (user PIN set by its SO), a logged-in
// TCP11Token on it, and pkcs11-tool as the peer that lists, reads and makes
// objects on the same token.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "p11/cryptoki/p11_lib.h"
#include "p11/token/p11_token.h"
#include "tests/p11/support/softhsm_env.h"

namespace vytest {

struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

// A self-signed certificate of the key (a new P-256 key when null), with or
// without a subject key identifier (SHA-1 of the public key, as key IDs are).
inline X509Ptr MakeCertificate(const char* commonName, bool withKeyId, EVP_PKEY* subjectKey = nullptr) {
  EVP_PKEY* key = subjectKey != nullptr ? subjectKey : EVP_EC_gen("P-256");
  if (subjectKey != nullptr) EVP_PKEY_up_ref(subjectKey);
  X509Ptr cert(X509_new());
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 7);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName), -1, -1,
                             0);
  X509_set_issuer_name(cert.get(), name);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
  X509_set_pubkey(cert.get(), key);
  if (withKeyId) {
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_key_identifier, "hash");
    X509_add_ext(cert.get(), ext, -1);
    X509_EXTENSION_free(ext);
  }
  X509_sign(cert.get(), key, EVP_sha256());
  EVP_PKEY_free(key);
  return cert;
}


// One object as pkcs11-tool -O prints it.
struct ToolObject {
  std::string kind;  // "Private Key", "Public Key", "Certificate", "Data"
  std::string label, id, access, application;
  bool privateFlag = false;
};

inline std::vector<ToolObject> ParseToolObjects(const std::string& text) {
  std::vector<ToolObject> objects;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    for (const char* kind : {"Private Key", "Public Key", "Certificate", "Data"}) {
      if (strncasecmp(line.c_str(), (std::string(kind) + " Object").c_str(), strlen(kind) + 7) == 0) {
        objects.emplace_back();
        objects.back().kind = kind;
      }
    }
    if (objects.empty() || line.empty() || line[0] != ' ') continue;
    const std::string key = line.substr(0, line.find(':'));
    if (key.find("label") != std::string::npos) objects.back().label = FieldAfterColon(line);
    if (key.find("ID") != std::string::npos) objects.back().id = FieldAfterColon(line);
    if (key.find("Access") != std::string::npos) objects.back().access = FieldAfterColon(line);
    if (key.find("application") != std::string::npos) objects.back().application = FieldAfterColon(line);
    if (key.find("flags") != std::string::npos) objects.back().privateFlag = line.find("private") != std::string::npos;
  }
  return objects;
}

class SoftHsmToken : public ::testing::Test {
 protected:
  void SetUp() override {
    VY_NEED_SOFTHSM();
    static int made = 0;
    TCP11Slots slots;
    ASSERT_EQ(P11GetLibs().getSlotList(slots, kSoftHsmKind, nullptr, 0), 0u);
    TCP11Slot* empty = slots.findEmpty();
    ASSERT_NE(empty, nullptr);
    label_ = "vy-obj-" + std::to_string(++made);
    ASSERT_EQ(empty->initialize(kSoPin, label_.c_str()), 0u);
    serial_ = empty->getSerial();
    TCP11Token so;
    char soPin[kP11PinBufferSize] = {};
    strcpy(soPin, kSoPin);
    ASSERT_EQ(so.startSession(empty, true), 0u);
    ASSERT_EQ(so.login(soPin, true), 0u);
    ASSERT_EQ(so.setUserPin(kUserPin), 0u);
    so.close();
    ASSERT_EQ(OpenToken(token_), 0u);
  }

  // The medium's device name under a kind's prefix ("@:FWD_", "#:SHM_"): the serial in capitals.
  std::string DeviceName(const std::string& prefix) const {
    std::string name = prefix + serial_;
    for (size_t i = prefix.size(); i < name.size(); ++i)
      name[i] = static_cast<char>(toupper(static_cast<unsigned char>(name[i])));
    return name;
  }

  // Opens (and logs in) another token object on the same medium, through
  // the module of the kind (SoftHSM2 itself, or the forwarding module).
  uint32_t OpenToken(TCP11Token& token, uint32_t kind = kSoftHsmKind) {
    TCP11Slots slots;
    P11GetLibs().getSlotList(slots, kind, nullptr, 0);
    TCP11Slot* slot = slots.bySerial(serial_.c_str());
    if (slot == nullptr) return 0xFFFFFFFFu;
    return token.open(kUserPin, slot);
  }

  // pkcs11-tool on this token, logged in; its standard output, status in
  // *status. The forwarding module also shows the DSTU 4145 keys it keeps.
  std::string Tool(const std::string& arguments, int* status = nullptr, const char* module = VY_SOFTHSM_MODULE) {
    return RunCommand(std::string("pkcs11-tool --module ") + module + " --token-label " + label_ + " --login --pin " +
                          kUserPin + " " + arguments + " 2>/dev/null",
                      status);
  }

  std::vector<ToolObject> ToolObjects(const char* module = VY_SOFTHSM_MODULE) {
    return ParseToolObjects(Tool("-O", nullptr, module));
  }

  // The token's flags as pkcs11-tool -L prints them, read without a login
  // (a login would reset SoftHSM2's count of wrong PINs).
  std::string ToolTokenFlags() {
    std::istringstream in(RunCommand(std::string("pkcs11-tool --module ") + VY_SOFTHSM_MODULE + " -L 2>/dev/null"));
    std::string line, flags;
    bool ours = false;
    while (std::getline(in, line)) {
      if (line.find("token label") != std::string::npos) ours = FieldAfterColon(line) == label_;
      if (ours && line.find("token flags") != std::string::npos) flags = FieldAfterColon(line);
    }
    return flags;
  }

  // A key pair made on the token by pkcs11-tool; its public key as the token gives it.
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> ToolKeyPair(const std::string& keyType, const std::string& id) {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> none(nullptr, EVP_PKEY_free);
    int status = -1;
    Tool("--keypairgen --key-type " + keyType + " --id " + id + " --label outside", &status);
    if (status != 0) return none;
    const std::string pub = ProcessTempDir() + label_ + "-" + id + "-pub.der";
    Tool("--read-object --type pubkey --id " + id + " -o " + Quoted(pub), &status);
    FILE* f = status == 0 ? fopen(pub.c_str(), "rb") : nullptr;
    if (f == nullptr) return none;
    EVP_PKEY* key = d2i_PUBKEY_fp(f, nullptr);
    fclose(f);
    return {key, EVP_PKEY_free};
  }

  // Writes a DER file onto the token with pkcs11-tool (--type privkey, cert ...); the file goes afterwards.
  bool ToolWrite(const std::string& file, const std::string& type, const std::string& id) {
    int status = -1;
    Tool("--write-object " + Quoted(file) + " --type " + type + " --id " + id + " --label outside", &status);
    std::remove(file.c_str());
    return status == 0;
  }

  // A private key imported without its public-key object, as keys moved from files are left.
  bool ImportPrivateKey(EVP_PKEY* key, const std::string& id) {
    const std::string file = ProcessTempDir() + label_ + "-" + id + "-key.der";
    FILE* f = fopen(file.c_str(), "wb");
    if (f == nullptr) return false;
    const bool written = i2d_PKCS8PrivateKey_fp(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    fclose(f);
    return written && ToolWrite(file, "privkey", id);
  }

  // Keys of another program, both in force: an RSA pair made on the token
  // (CKA_ID 01) and a P-384 key imported without its public-key object (03),
  // each certified under its CKA_ID, the imported key's certificate the older.
  bool PutOutsideKeysInForce() {
    const auto rsa = ToolKeyPair("rsa:2048", "01");
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> p384(EVP_EC_gen("P-384"), EVP_PKEY_free);
    return rsa && p384 && PutCertificate(rsa.get(), "01", "Outside owner", 1) &&
           ImportPrivateKey(p384.get(), "03") && PutCertificate(p384.get(), "03", "Outside owner", 30);
  }

  // A certificate of the public key, issued by a throw-away CA and valid from
  // daysBefore days ago for a year, written under the CKA_ID.
  bool PutCertificate(EVP_PKEY* subjectKey, const std::string& id, const char* commonName, int daysBefore) {
    EVP_PKEY* issuer = EVP_EC_gen("P-256");
    X509Ptr cert(X509_new());
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), daysBefore + 11);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(cert.get()), "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509_NAME* issuerName = X509_NAME_new();
    X509_NAME_add_entry_by_txt(issuerName, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Outside CA"),
                               -1, -1, 0);
    X509_set_issuer_name(cert.get(), issuerName);
    X509_NAME_free(issuerName);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -86400L * daysBefore);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400L * 365);
    X509_set_pubkey(cert.get(), subjectKey);
    const bool signedOk = X509_sign(cert.get(), issuer, EVP_sha256()) > 0;
    EVP_PKEY_free(issuer);
    const std::string file = ProcessTempDir() + label_ + "-" + id + "-cert.der";
    FILE* f = signedOk ? fopen(file.c_str(), "wb") : nullptr;
    if (f == nullptr) return false;
    const bool written = i2d_X509_fp(f, cert.get()) == 1;
    fclose(f);
    return written && ToolWrite(file, "cert", id);
  }

  std::string label_, serial_;
  TCP11Token token_;
};

}  // namespace vytest
