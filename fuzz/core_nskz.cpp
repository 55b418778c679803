// NSKZ envelopes from DER, from PEM ("NSPKCS7"), or as typed messages (first
// byte mod 3). An envelope taken is written and read back to the same bytes;
// its signers, certificates, tag data and views are read out and every
// signature is checked against the embedded certificates.
#include <openssl/err.h>

#include <cstdint>

#include "core/messages/typed_message.h"
#include "core/nskz/nskz_pk7_lib.h"
#include "core/nskz/nskz_pkcs7.h"
#include "fuzz/der_round_trip.h"
#include "fuzz/nskz_envelope.h"
#include "fuzz/pem_round_trip.h"

namespace {

void contentReadOut(const TVyXNPkcs7& envelope) {
  const NSKZ_PKCS7* p7 = envelope.get(false);
  (void)NSKZ_PKCS7_type_is_other(p7);
  (void)getNSKZData(p7);
  X509_REQ_free(getNSKZRequest(p7));
  X509_REVOKED_free(getNSKZRevoked(p7));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t* body = data + 1;
  const int length = static_cast<int>(size - 1);
  switch (data[0] % 3) {
    case 0: {
      TVyXNPkcs7 envelope, fresh;
      if (envelope.d2i(body, length) != nullptr && envelope.get(false) != nullptr) {
        vyfuzz::checkDerRoundTrip(envelope, fresh);
        contentReadOut(envelope);
        vyfuzz::readEnvelope(envelope);
      }
      break;
    }
    case 1: {
      TVyXNPkcs7 envelope, fresh;
      if (vyfuzz::readPem(envelope, body, length) && envelope.get(false) != nullptr) {
        vyfuzz::checkPemRoundTrip(envelope, fresh);
        vyfuzz::readEnvelope(envelope);
      }
      break;
    }
    default: {
      TVyX509Message message, fresh;
      if (message.d2i(body, length) != nullptr && !message.empty()) {
        vyfuzz::checkDerRoundTrip(message, fresh);
        (void)message.messageType();
        vyfuzz::readEnvelope(message);
      }
      break;
    }
  }
  ERR_clear_error();
  return 0;
}
