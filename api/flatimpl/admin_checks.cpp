/*
 * Decides whether an administrator's context may carry out an operation. checkAdmin first compares
 * the requested mode bits with the flags of the context's own certificate, then examines that
 * certificate, and returns the first non-zero code. Revocation is asked through a replaceable
 * function pointer; that pointer and the CA mode switch are atomics shared by the whole process.
 * Certificates are looked for in the context's container before the database.
 */
#include "api/flatimpl/admin_checks.h"

#include <openssl/x509.h>
#include <strings.h>

#include <atomic>

#include "api/csp/x509_csp.h"
#include "api/db/db_client.h"
#include "api/flatimpl/crl_cache.h"
#include "core/asn1/asn1_octet_string.h"
#include "core/common/result_codes.h"
#include "core/x509/certs_chain.h"
#include "core/x509/x509_cert.h"
#include "rtl/log.h"
#include "rtl/textutil.h"
#include "rtl/translate.h"

namespace {

std::atomic<bool> caModeFlag{false};
// The CRL cache answers unless a caller installs another look-up.
std::atomic<TVyXCertStatusLookup> certStatusLookup{crlCacheCertStatus};

constexpr int32_t kCaModeStatus = 4099;
constexpr int32_t kRaModeStatus = 4100;

}  // namespace

uint32_t checkAdminRights(TVyX509Csp& admin, uint32_t mode) {
  TVyX509* own = admin.empty() ? nullptr : admin.getSelfCrt();
  if (own == nullptr) return vyrc::kNotInitialised;
  const unsigned flags = own->getFlags();
  const struct {
    uint32_t modeBit;
    unsigned flag;
  } rights[] = {{vyadmin::kModeCountersign, 0x2}, {vyadmin::kModeIssueStart, 0x2000}, {vyadmin::kModeRevoke, 0x80}};
  // Every requested right must be there. Mode 0x5 asks for flags 0x2 and 0x80, so a certificate
  // with only 0x2 is refused at the third row; mode 0 asks for nothing beyond having a
  // certificate.
  for (const auto& r : rights)
    if ((mode & r.modeBit) != 0 && (flags & r.flag) == 0) return vyrc::kNoIssuingRights;
  return 0;
}

uint32_t checkAdminCertificate(TVyX509Csp& admin, HVyXDB db, bool verify) {
  TVyX509* own = admin.getSelfCrt();
  if (own == nullptr) return vyrc::kCertificateNotFound;
  if (own->isStart()) return vyrc::kCertificateStatusInvalid;
  TVyX509* root = admin.getRootCACrt();
  if (root == nullptr) return vyrc::kUnknownRootCertificate;
  // The checks below belong to work with a database; without one the answer is given here and
  // verify plays no part.
  if (db == 0) return 0;
  const TCString issuerId = own->getIssuerKeyIDStr();
  // Declared at this level because issuer may point to it until the signature check at the end.
  TVyX509 loaded;
  TVyX509* issuer = root;
  // An own certificate issued directly by the root needs no look-up. Identifiers are hexadecimal
  // text, hence the comparison without regard to case.
  if (strcasecmp(issuerId.c_str(), root->getKeyIDStr().c_str()) != 0) {
    if (loadCertificate(admin, db, issuerId.c_str(), loaded) != 0) {
      VY_HLogFmtText(vyrc::kUnknownCertifier,
                     vlmTranslateString("Не удалось загрузить сертификат издателя ключей владельца \"%s\""),
                     own->getCName().c_str());
      return vyrc::kUnknownCertifier;
    }
    issuer = &loaded;
  }
  const uint32_t status = certRevocationStatus(admin, own->getKeyIDStr().c_str());
  // Only codes from kErrorBase up stop the check; a lower status goes on to the signature.
  if (status >= vyrc::kErrorBase) return status;
  return verify ? own->x509verify(issuer) : 0;
}

uint32_t checkAdmin(TVyX509Csp& admin, uint32_t mode) {
  const uint32_t rc = checkAdminRights(admin, mode);
  return rc != 0 ? rc : checkAdminCertificate(admin, admin.dbHandle(), true);
}

void setVyXCertStatusLookup(TVyXCertStatusLookup lookup) {
  // Null is replaced before the store, so certRevocationStatus can call the pointer without
  // testing it.
  certStatusLookup = lookup != nullptr ? lookup : crlCacheCertStatus;
}

uint32_t certRevocationStatus(TVyX509Csp& csp, const char* keyId) { return certStatusLookup.load()(csp, keyId); }

bool vyxCAMode() { return caModeFlag; }
void setVyXCAMode(bool on) { caModeFlag = on; }
int32_t caRequestStatus() { return vyxCAMode() ? kCaModeStatus : kRaModeStatus; }

uint32_t loadCertificate(TVyX509Csp& csp, HVyXDB db, const char* keyId, TVyX509& out) {
  std::vector<unsigned char> bytes(64);
  const int n = hex2bin(keyId, bytes.data(), static_cast<int>(bytes.size()));
  // Text that yields no bytes skips the container, and any failure there falls through to the
  // database, which is asked with the original text.
  if (n > 0 && csp.getCertificate(out, TCASN1OctetString(bytes.data(), n)) == 0) return 0;
  if (db == 0) return vyrc::kCertificateNotFound;
  return loadObjectFromBase(db, &out, keyId);
}
