// The CA's binary CMP answers: a PKCS#7 envelope whose content starts with
// the 8-byte header and may go on with a PKCS#7 object of certificates.
// Decoded as the client decodes it (header, result code, certificates
// copied out, taken into a certificate list); the envelope and the certificates' object are written back
// as DER, read again and written to the same bytes.
#include <openssl/crypto.h>
#include <openssl/x509.h>

#include <cstdint>
#include <cstring>

#include "core/x509/x509_list.h"
#include "ctxviewer/ca/iit_cmp_lib.h"
#include "fuzz/fuzz_check.h"

namespace {

void checkRoundTrip(const ngx_pkcs7_t& first) {
  unsigned char* der = nullptr;
  const int length = first.to_der(&der, true);
  if (length <= 0) return;
  ngx_pkcs7_t second;
  VY_FUZZ_CHECK(second.from_der(der, static_cast<size_t>(length)) == der + length);
  VY_FUZZ_CHECK(second.type() == first.type() && second.certificate_count() == first.certificate_count());
  unsigned char* again = nullptr;
  VY_FUZZ_CHECK(second.to_der(&again, true) == length && std::memcmp(der, again, static_cast<size_t>(length)) == 0);
  OPENSSL_free(again);
  OPENSSL_free(der);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ngx_pkcs7_t envelope;
  if (envelope.from_der(data, size) != nullptr) checkRoundTrip(envelope);

  uint8_t header[CMP_ANSWER_HEADER_SIZE];
  ngx_pkcs7_t certificates;
  if (cmp_decode(data, size, header, &certificates) == CMP_OK) {
    (void)cmp_result_code(header, CMP_KIND_SEARCH, 0);
    if (certificates.get() != nullptr) checkRoundTrip(certificates);
    if (certificates.certificates() != nullptr) {
      TVyX509List list;
      list.fromStack(certificates.certificates());
      VY_FUZZ_CHECK(list.getCount() <= certificates.certificate_count());
    }
  }
  STACK_OF(X509)* found = sk_X509_new_null();
  if (found != nullptr && cmp_decode_certs(data, size, header, found) == CMP_OK)
    for (int i = 0; i < sk_X509_num(found); ++i) VY_FUZZ_CHECK(sk_X509_value(found, i) != nullptr);
  sk_X509_pop_free(found, X509_free);
  return 0;
}
