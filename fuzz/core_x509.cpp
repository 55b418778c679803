// Certificates from DER: a certificate taken is written and read back to the
// same bytes; its HTML page, extension text and distribution points are made
// (texts from the certificate must reach the page escaped).
#include <openssl/err.h>

#include <cstdint>

#include "core/x509/x509_cert.h"
#include "fuzz/der_round_trip.h"
#include "fuzz/fuzz_check.h"
#include "rtl/TCStringList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TVyX509 cert(data, static_cast<int>(size));
  if (!cert.empty()) {
    TVyX509 fresh;
    vyfuzz::checkDerRoundTrip(cert, fresh);
    for (bool forPrint : {false, true}) {
      TCString page;
      cert.getView(page, forPrint, "caption");
      vyfuzz::checkNoScript(page.c_str());
    }
    TCString extText;
    cert.printV3ext(extText);
    TCStringList points;
    cert.getCDP(points, 0);
    (void)cert.isCA();
    (void)cert.canSign(true);
    (void)cert.isSelfSigned();
  }
  ERR_clear_error();
  return 0;
}
