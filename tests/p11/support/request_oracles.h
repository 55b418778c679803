#pragma once
// Certification requests signed with token keys, judged by parties we did not
// write: `openssl req -verify` (with our engine loaded from a configuration
// file for DSTU 4145 keys) and Bouncy Castle's DSTU 4145 signature classes.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/keys/gen_params.h"
#include "core/keys/private_evp_key.h"
#include "core/oid/national_objects.h"
#include "tests/p11/support/softhsm_env.h"
#include "tests/support/bc_oracle.h"
#include "tests/support/process_temp_dir.h"

namespace vytest {

// A DSTU 4145 key of the engine on the curve of key-agreement keys, little-endian form.
inline EVP_PKEY* NewDstuKey() {
  TVyX509GenParams params;
  params.setDSTUNamedCurve(vyNid(VyObj::AgreementCurve), vyNid(VyObj::Dstu4145le));
  params.setType(vyNid(VyObj::Dstu4145le));
  TCPrivateEVPKey key;
  if (!key.generate(&params) || key.get() == nullptr) return nullptr;
  EVP_PKEY_up_ref(key.get());
  return key.get();
}

// Generation parameters that carry the DSTU 4145 domain parameters (the
// algorithm's SEQUENCE), as a token needs them.
inline bool DstuTokenParams(TVyX509GenParams& params) {
  EVP_PKEY* pattern = NewDstuKey();
  const bool ok = pattern != nullptr && params.fromEVP(pattern);
  EVP_PKEY_free(pattern);
  return ok;
}

// The digest a request of the key is signed with.
inline const EVP_MD* RequestDigest(EVP_PKEY* key) {
  if (EVP_PKEY_base_id(key) == vyNid(VyObj::Dstu4145le)) return EVP_get_digestbynid(vyNid(VyObj::Gost34311));
  return EVP_sha256();
}

// A request for the public key of `publicKey`, signed with `signer`; DER, empty on failure.
inline std::vector<uint8_t> SignedRequest(EVP_PKEY* publicKey, EVP_PKEY* signer, const char* commonName) {
  std::vector<uint8_t> der;
  X509_REQ* request = X509_REQ_new();
  X509_NAME_add_entry_by_txt(X509_REQ_get_subject_name(request), "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  if (X509_REQ_set_pubkey(request, publicKey) == 1 && X509_REQ_sign(request, signer, RequestDigest(signer)) > 0) {
    unsigned char* out = nullptr;
    const int length = i2d_X509_REQ(request, &out);
    if (length > 0) der.assign(out, out + length);
    OPENSSL_free(out);
  }
  X509_REQ_free(request);
  return der;
}

// The configuration that makes the openssl command line load our engine.
inline std::string EngineConfFile() {
  const std::string path = ProcessTempDir() + "velmar-engine.cnf";
  WriteText(path,
            "openssl_conf = init\n[init]\nengines = engines\n[engines]\nvelmar_engine = velmar\n"
            "[velmar]\ndynamic_path = " VY_TEST_BIN_DIR "/velmar_engine.so\ndefault_algorithms = ALL\n");
  return path;
}

// `openssl req -verify` on a request file, PEM or DER (our engine loaded):
// its output, "verify OK" when it verifies.
inline std::string OpensslRequestFileVerify(const std::string& path, bool der) {
  int status = -1;
  std::string out = RunCommand("OPENSSL_CONF=" + Quoted(EngineConfFile()) + " openssl req -inform " +
                                   (der ? "DER" : "PEM") + " -noout -verify -in " + Quoted(path) + " 2>&1",
                               &status);
  if (status != 0) out += " (exit " + std::to_string(status) + ")";
  return out;
}

inline std::string OpensslRequestVerify(const std::vector<uint8_t>& der, const std::string& name) {
  const std::string path = ProcessTempDir() + name + ".p10";
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return "cannot write " + path;
  fwrite(der.data(), 1, der.size(), f);
  fclose(f);
  return OpensslRequestFileVerify(path, true);
}

// A self-signed certificate of the key (SHA-1 key identifier); with `start`
// it is a start certificate (the start-certificate extended key usage).
inline std::vector<uint8_t> SelfSignedCertificate(EVP_PKEY* key, const char* commonName, bool start) {
  std::vector<uint8_t> der;
  X509* cert = X509_new();
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 11);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName), -1, -1,
                             0);
  X509_set_issuer_name(cert, name);
  X509_gmtime_adj(X509_getm_notBefore(cert), -60);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_set_pubkey(cert, key);
  X509V3_CTX ctx;
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  std::vector<std::pair<int, std::string>> extensions = {{NID_subject_key_identifier, "hash"},
                                                         {NID_key_usage, "critical,digitalSignature"}};
  if (start) {
    char oid[80] = {};
    OBJ_obj2txt(oid, sizeof oid, OBJ_nid2obj(vyNid(VyObj::EkuStartCertificate)), 1);
    extensions.emplace_back(NID_ext_key_usage, oid);
  }
  bool ok = true;
  for (const auto& [nid, value] : extensions) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    ok = ok && ext != nullptr && X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
  }
  if (ok && X509_sign(cert, key, RequestDigest(key)) > 0) {
    unsigned char* out = nullptr;
    const int length = i2d_X509(cert, &out);
    if (length > 0) der.assign(out, out + length);
    OPENSSL_free(out);
  }
  X509_free(cert);
  return der;
}

// Bouncy Castle's answers ("01" verifies) for DSTU 4145 requests, one Java start for all.
inline std::vector<std::string> BouncyCastleVerifiesRequests(const std::vector<std::vector<uint8_t>>& requests) {
  std::vector<std::string> lines;
  for (const auto& der : requests) lines.push_back("dstu-signed-verify " + BcField(der));
  return RunBouncyCastleLines(lines);
}

}  // namespace vytest
