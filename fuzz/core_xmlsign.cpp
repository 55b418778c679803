// Signed XML files read and checked as the signer's check does: the file is
// read through the signer's own loader and the signature verified. The
// certificate that checks it comes from the file itself, an
// X509Certificate element (Base64 DER) beside SignedInfo, which the digest
// does not cover. A file that loads is saved, loaded again and checked
// again: the same tree and the same verdict.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "core/asn1/asn1_octet_string.h"
#include "core/x509/x509_cert.h"
#include "core/xmlsign/xml_signer.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/xml_tree.h"

namespace {

// The signer reads and writes files (a save replaces its file by a
// rename): a folder of this process under the temporary folder, removed at
// exit.
class ScratchFolder {
 public:
  ScratchFolder() {
    const char* tmp = std::getenv("TMPDIR");
    path_ = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vy-fuzz-xmlsign-XXXXXX";
    VY_FUZZ_CHECK(mkdtemp(path_.data()) != nullptr);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

const std::string& scratchFolder() {
  static const ScratchFolder folder;
  return folder.path();
}

std::string scratchFile(const char* name) { return scratchFolder() + "/" + name; }

// The certificate look-up: the signed file's own certificate element, when
// its key identifier is the one asked for.
int certificateOfFile(TVyX509* out, void* user, const TCASN1OctetString& keyId) {
  const auto* signer = static_cast<const TVyXMLSigner*>(user);
  TCXMLNode* root = signer->getSignRoot(false);
  const TCXMLNode* element = root != nullptr ? root->_findNode("X509Certificate") : nullptr;
  if (element == nullptr || element == root) return -1;
  bool decoded = false;
  const std::vector<uint8_t> der = TCString(element->getValue().c_str()).fromBase64(&decoded);
  if (!decoded || der.empty()) return -1;
  TVyX509 certificate(der.data(), static_cast<int>(der.size()));
  if (certificate.getKeyID().compare(keyId) != 0) return -1;
  *out = certificate;
  return 0;
}

struct Verdict {
  unsigned loaded;
  unsigned verified;
};

Verdict check(TVyXMLSigner& signer, const std::string& file) {
  signer.setGetCertFunc(certificateOfFile, &signer);
  const unsigned loaded = signer.loadFromFile(file.c_str());
  if (loaded != 0) return {loaded, 0};
  (void)signer.signer();
  (void)signer.getSignerIDStr();
  return {0, signer.verify()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file = scratchFile("input.xml");
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    VY_FUZZ_CHECK(out.good());
  }
  TVyXMLSigner first;
  // Without the API library's crypto interface nothing would be checked.
  VY_FUZZ_CHECK(first.csp() != nullptr);
  const Verdict verdict = check(first, file);
  if (verdict.loaded != 0 || first.getSignRoot(false) == nullptr) return 0;

  const std::string saved = scratchFile("saved.xml");
  if (first.saveToFile(saved.c_str()) != 0) return 0;
  TVyXMLSigner second;
  const Verdict again = check(second, saved);
  VY_FUZZ_CHECK(again.loaded == 0 && again.verified == verdict.verified);
  VY_FUZZ_CHECK(vyfuzz::sameTree(*first.getSignRoot(false), *second.getSignRoot(false)));
  return 0;
}
