// Shared by the fuzz targets of NSKZ envelopes (plain, typed messages,
// signed and revocation requests): signers, certificates, signature checks,
// tag data and views of an envelope taken from outside bytes.
#pragma once

#include "core/nskz/nskz_pkcs7.h"
#include "core/x509/x509_cert.h"
#include "fuzz/fuzz_check.h"
#include "rtl/TCStringList.h"

namespace vyfuzz {

inline void readEnvelope(TVyXNPkcs7& envelope) {
  for (int i = 0; i < envelope.numOfSign(); ++i) {
    (void)envelope.getSignerKeyIDStr(i);
    (void)envelope.findIssuerBySignNumber(i);
  }
  // The embedded certificates, taken once into the envelope's signer list.
  TVyX509* first = nullptr;
  for (TVyX509* cert : envelope.issuers()) {
    VY_FUZZ_CHECK(cert != nullptr);
    (void)envelope.findSignByCertificate(cert);
    if (first == nullptr) first = cert;
  }
  // Signatures are checked against the embedded certificates, the first one
  // standing in for the confirming CA.
  int index = -1;
  (void)envelope.verifyAll(index);
  envelope.setConfirmingCA(first);
  (void)envelope.getConfirmInfo();
  (void)envelope.isRAConfirmed(true);
  envelope.setConfirmingCA(nullptr);

  long code = 0;
  (void)envelope.getCode(code);
  TCString reason;
  (void)envelope.isRejected(&reason);
  TCStringList ids;
  (void)envelope.initIssuerIDList(ids, false);
  (void)envelope.getDescription();
  TCString signers, page;
  checkNoScript(envelope.getSignersView(signers, false).c_str());
  checkNoScript(envelope.getView(page, false, "").c_str());
}

}  // namespace vyfuzz
