// The signed update registry: the file's signature checked against the
// built-in update signers, then the list of update files built from it. The
// first byte picks the input's form:
//   even: the signed registry file as downloaded;
//   odd:  the registry document unsigned; it is signed here with the
//         trusted test signer first, and what was signed must verify.
// A registry that loads is read by the signer, written back, and loaded
// again: the same tree, the same verdict and the same list of files.
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "core/cfg/xml_node_parser.h"
#include "core/x509/x509_cert.h"
#include "core/xmlsign/xml_signer.h"
#include "ctxviewer/config/app_macros.h"
#include "ctxviewer/config/update_registry.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/xml_tree.h"

#ifndef VY_FUZZ_UPDATE_SIGNER
#error "VY_FUZZ_UPDATE_SIGNER names the test update signer's files (without .key and .der)"
#endif

namespace {

constexpr const char* kApplication = "UpdTest";
constexpr const char* kSignerPassword = "fuzz";

class RegistryScratch {
 public:
  RegistryScratch() {
    const char* tmp = std::getenv("TMPDIR");
    path_ = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vy-fuzz-registry-XXXXXX";
    VY_FUZZ_CHECK(mkdtemp(path_.data()) != nullptr);
  }
  ~RegistryScratch() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  RegistryScratch(const RegistryScratch&) = delete;
  RegistryScratch& operator=(const RegistryScratch&) = delete;
  std::string file(const char* name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

const RegistryScratch& scratch() {
  static const RegistryScratch folder;
  return folder;
}

// The test signer's key and certificate as a PKCS#12 container, the form
// the signer opens (one iteration: cheap to open).
std::string makeSignerContainer() {
  const std::string base = VY_FUZZ_UPDATE_SIGNER;
  BIO* keyIn = BIO_new_file((base + ".key").c_str(), "r");
  EVP_PKEY* key = keyIn == nullptr ? nullptr : PEM_read_bio_PrivateKey(keyIn, nullptr, nullptr, nullptr);
  BIO_free(keyIn);
  BIO* certIn = BIO_new_file((base + ".der").c_str(), "rb");
  X509* cert = certIn == nullptr ? nullptr : d2i_X509_bio(certIn, nullptr);
  BIO_free(certIn);
  VY_FUZZ_CHECK(key != nullptr && cert != nullptr);
  PKCS12* p12 = PKCS12_create(kSignerPassword, nullptr, key, cert, nullptr, 0, 0, 1, 1, 0);
  VY_FUZZ_CHECK(p12 != nullptr);
  const std::string file = scratch().file("signer.p12");
  BIO* out = BIO_new_file(file.c_str(), "wb");
  VY_FUZZ_CHECK(out != nullptr && i2d_PKCS12_bio(out, p12) == 1);
  BIO_free(out);
  PKCS12_free(p12);
  X509_free(cert);
  EVP_PKEY_free(key);
  return file;
}

// Set up once: the application's macros and the signer with its container open.
TVyXMLSigner& testSigner() {
  static TVyXMLSigner* signer = [] {
    setupApplicationMacros(kApplication);
    auto* s = new TVyXMLSigner();
    VY_FUZZ_CHECK(s->csp() != nullptr);
    VY_FUZZ_CHECK(s->openCsp(makeSignerContainer().c_str(), kSignerPassword) == 0);
    return s;
  }();
  return *signer;
}

int builtInSigner(TVyX509* out, void* user, const TCASN1OctetString& keyId) {
  return static_cast<int>(static_cast<const TCUpdateFilesList*>(user)->findSigner(*out, keyId));
}

bool sameEntry(const TCUPFileInfo& a, const TCUPFileInfo& b) {
  return a.str() == b.str() && a.dest.str() == b.dest.str() && a.href.str() == b.href.str() &&
         a.description.str() == b.description.str() && a.kind == b.kind && a.mode == b.mode &&
         a.revisionIsVersion == b.revisionIsVersion && a.flags == b.flags && a.version.str() == b.version.str() &&
         a.revision == b.revision && std::memcmp(a.hash, b.hash, kUpdateHashSize) == 0 &&
         (a.element == nullptr) == (b.element == nullptr) &&
         (a.element == nullptr || vyfuzz::sameTree(*a.element, *b.element));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  TVyXMLSigner& signer = testSigner();
  const bool signHere = (data[0] & 1) != 0;
  const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string file = scratch().file("registry.xml");

  if (signHere) {
    // Read as a registry is written: no includes, no macros.
    TCXMLNodeParser parser;
    parser.setMacroMode(0);
    if (parser.doParse(body.c_str()) != 0 || parser.rootPtr() == nullptr) return 0;
    TCXMLNode* document = parser.rootPtr();
    parser.setRoot(nullptr);
    // A tree that cannot be written as XML is not saved, so not signed.
    if (signer.signXMLNode(document, file.c_str()) != 0) return 0;
  } else {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(body.data(), static_cast<std::streamsize>(body.size()));
    VY_FUZZ_CHECK(out.good());
  }

  TCUpdateFilesList first(kApplication);
  if (signHere) {
    // Whatever was signed verifies under the built-in signer.
    TVyXMLSigner check(builtInSigner, &first);
    VY_FUZZ_CHECK(check.verifyXMLFile(file.c_str()) == 0);
  }
  if (first.loadRegistry(file.c_str()) != 0) return 0;
  for (int i = 0; i < first.count(); ++i) (void)first.describeEntry(*first.at(i));

  // Written back by the signer and loaded again.
  TVyXMLSigner reread;
  VY_FUZZ_CHECK(reread.loadFromFile(file.c_str()) == 0);
  const std::string again = scratch().file("again.xml");
  VY_FUZZ_CHECK(reread.saveToFile(again.c_str()) == 0);
  TVyXMLSigner rereadAgain;
  VY_FUZZ_CHECK(rereadAgain.loadFromFile(again.c_str()) == 0);
  VY_FUZZ_CHECK(vyfuzz::sameTree(*reread.getSignRoot(false), *rereadAgain.getSignRoot(false)));
  TCUpdateFilesList second(kApplication);
  VY_FUZZ_CHECK(second.loadRegistry(again.c_str()) == 0);
  VY_FUZZ_CHECK(second.count() == first.count());
  for (int i = 0; i < first.count(); ++i) VY_FUZZ_CHECK(sameEntry(*first.at(i), *second.at(i)));
  VY_FUZZ_CHECK(second.baseAddress().str() == first.baseAddress().str());
  return 0;
}
