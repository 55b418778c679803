// PKCS#7 messages from DER: a message taken is written and read back to the
// same bytes; its content, certificates and signer infos are read out.
#include <openssl/err.h>

#include <cstdint>
#include <vector>

#include "core/pkcs7/pkcs7_message.h"
#include "core/x509/x509_cert.h"
#include "fuzz/der_round_trip.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TVyXPkcs7 message;
  if (message.d2i(data, static_cast<int>(size)) != nullptr && !message.empty()) {
    TVyXPkcs7 fresh;
    vyfuzz::checkDerRoundTrip(message, fresh);
    (void)message.getType();
    unsigned length = 0;
    if (message.getData(nullptr, &length) == 0 && length > 0 && length < (1u << 24)) {
      std::vector<unsigned char> content(length);
      (void)message.getData(content.data(), &length);
    }
    const int certs = message.numCert();
    for (int i = 0; i < certs; ++i) {
      TVyX509* cert = message.getCert(i);
      VY_FUZZ_CHECK(cert != nullptr);
      (void)message.findSignInfo(cert);
      delete cert;
    }
  }
  ERR_clear_error();
  return 0;
}
