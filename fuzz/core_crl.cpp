// CRLs from DER or PEM (first byte odd). A CRL taken is written and read
// back to the same bytes (PEM: through PEM); every entry is read out, written
// and read back, and found again by its serial; the revocation records, the
// extension text and the HTML page are made (texts from the CRL must reach
// the page escaped).
#include <openssl/err.h>

#include <cstdint>

#include "core/crl/crl_object.h"
#include "core/crl/revoke_info.h"
#include "fuzz/der_round_trip.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/pem_round_trip.h"
#include "rtl/TCStringList.h"

namespace {

// Enough entries for every path; a long list only repeats them.
constexpr int kMaxEntries = 64;

void entries(TVyXCrl& crl) {
  const int count = crl.numRev() < kMaxEntries ? crl.numRev() : kMaxEntries;
  for (int i = 0; i < count; ++i) {
    TVyX509Rev entry = crl.getRev(i);
    if (entry.get(false) == nullptr) continue;
    TVyX509Rev fresh;
    vyfuzz::checkDerRoundTrip(entry, fresh);
    TCASN1Time invalidity;
    (void)entry.getInvalidityDate(invalidity);
    (void)entry.getReason();
    (void)entry.isCA();
    (void)entry.getSubjectKeyIDStr();
    (void)entry.getRevokeIDStr();
    TCString view, description;
    vyfuzz::checkNoScript(entry.getView(view, false, "").c_str());
    entry.getDescription(description);
    const TCRevokeInfo record(crl.revoked_at(i));
    (void)record;
    // Every listed serial is found again, whatever the order of the list.
    const TCASN1Integer serial(const_cast<ASN1_INTEGER*>(entry.getSerialNum()), true);
    TVyX509Rev found;
    VY_FUZZ_CHECK(crl.findRevoked(serial, found, 0));
    VY_FUZZ_CHECK(crl.findRevoked(serial, found, entry.getReason() < 0 ? 0 : entry.getReason()));
    (void)crl.getCurrentReason(serial, nullptr);
  }
}

void readOut(TVyXCrl& crl) {
  (void)crl.crlNumber();
  (void)crl.baseCrlNumber();
  (void)crl.getAuthorityKeyID();
  (void)crl.getNextUpdateTime(false);
  (void)crl.isActual(0, true, 0);
  (void)crl.crlCapt(true);
  TCRevokeVector last(kMaxEntries), all(kMaxEntries);
  (void)crl.getLastReasonsVector(last);
  TCStringList ids;
  (void)crl.getRevokesInfo(all, ids, 0);
  TCString extText;
  crl.printV3ext(extText);
  for (bool forPrint : {false, true}) {
    TCString page;
    vyfuzz::checkNoScript(crl.htmlView(page, forPrint).c_str());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool pem = data[0] & 1;
  TVyXCrl crl;
  const bool taken = pem ? vyfuzz::readPem(crl, data + 1, size - 1)
                         : crl.d2i(data + 1, static_cast<int>(size - 1)) != nullptr;
  if (taken && crl.get(false) != nullptr) {
    TVyXCrl fresh;
    if (pem)
      vyfuzz::checkPemRoundTrip(crl, fresh);
    else
      vyfuzz::checkDerRoundTrip(crl, fresh);
    entries(crl);
    readOut(crl);
  }
  ERR_clear_error();
  return 0;
}
