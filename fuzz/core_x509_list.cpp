// Certificate lists from a PKCS#7 certificate bundle (DER) or from a PEM
// file of certificates (first byte odd). A list taken is written as PKCS#7
// and read back to the same certificates in the same order (a PEM file's
// duplicates once each: lists built from PKCS#7 hold each certificate once).
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "core/x509/x509_list.h"
#include "fuzz/fuzz_check.h"

namespace {

// The PEM reader takes a file name: the bytes go into a memory file.
bool readPem(TVyX509List& list, const uint8_t* data, size_t size) {
  const int fd = memfd_create("pem", 0);
  if (fd < 0) return false;
  bool ok = write(fd, data, size) == static_cast<ssize_t>(size);
  if (ok) {
    char name[64];
    std::snprintf(name, sizeof name, "/proc/self/fd/%d", fd);
    ok = list.read_from_pem(name);
  }
  close(fd);
  return ok;
}

bool sameCertificates(const TVyX509List& a, const TVyX509List& b) {
  if (a.count() != b.count()) return false;
  for (int i = 0; i < a.count(); ++i) {
    if (X509_cmp(a.at(i)->get(false), b.at(i)->get(false)) != 0) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  TVyX509List list;
  const bool pem = data[0] & 1;
  const bool taken = pem ? readPem(list, data + 1, size - 1) : list.fromBin(data + 1, size - 1) == 0;
  if (taken && list.count() > 0) {
    unsigned int len = 0;
    unsigned char* der = list.toBin(len);
    VY_FUZZ_CHECK(der != nullptr && len > 0);
    TVyX509List back;
    VY_FUZZ_CHECK(back.fromBin(der, len) == 0);
    TVyX509List once;
    for (int i = 0; i < list.count(); ++i) once.addCert(list.at(i)->get(false), true);
    VY_FUZZ_CHECK(sameCertificates(once, back));
    OPENSSL_free(der);
  }
  ERR_clear_error();
  return 0;
}
