// Seed maker of the signed-XML fuzz targets (run by fuzz/make_signed_corpus.sh):
//   vy_fuzz_sign_xml <key.pem> <cert.der> <in.xml> <out.xml>
// signs the XML file as the XML signer does, with the key and certificate
// given (put into a PKCS#12 container, the form the signer opens).
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/xmlsign/xml_signer.h"

namespace {

constexpr const char* kPassword = "seed";

// The container file of the key and certificate; empty on failure.
std::string makeContainer(const char* keyFile, const char* certFile) {
  BIO* keyIn = BIO_new_file(keyFile, "r");
  EVP_PKEY* key = keyIn == nullptr ? nullptr : PEM_read_bio_PrivateKey(keyIn, nullptr, nullptr, nullptr);
  BIO_free(keyIn);
  BIO* certIn = BIO_new_file(certFile, "rb");
  X509* cert = certIn == nullptr ? nullptr : d2i_X509_bio(certIn, nullptr);
  BIO_free(certIn);
  PKCS12* p12 = key == nullptr || cert == nullptr
                    ? nullptr
                    : PKCS12_create(kPassword, nullptr, key, cert, nullptr, 0, 0, 1, 1, 0);
  std::string file;
  if (p12 != nullptr) {
    const char* tmp = std::getenv("TMPDIR");
    file = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vy-seed-signer-XXXXXX";
    const int fd = mkstemp(file.data());
    BIO* out = fd < 0 ? nullptr : BIO_new_fd(fd, BIO_CLOSE);
    if (out == nullptr || i2d_PKCS12_bio(out, p12) != 1) file.clear();
    BIO_free(out);
  }
  PKCS12_free(p12);
  X509_free(cert);
  EVP_PKEY_free(key);
  return file;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s <key.pem> <cert.der> <in.xml> <out.xml>\n", argv[0]);
    return 2;
  }
  const std::string container = makeContainer(argv[1], argv[2]);
  if (container.empty()) {
    std::fprintf(stderr, "cannot read the key %s or the certificate %s\n", argv[1], argv[2]);
    return 1;
  }
  unsigned rc = 0;
  {
    TVyXMLSigner signer;
    rc = signer.csp() == nullptr ? 1u : signer.openCsp(container.c_str(), kPassword);
    if (rc == 0) rc = signer.signXMLFile(argv[3], argv[4]);
  }
  unlink(container.c_str());
  if (rc != 0) std::fprintf(stderr, "signing %s failed: 0x%08X\n", argv[3], rc);
  return rc == 0 ? 0 : 1;
}
