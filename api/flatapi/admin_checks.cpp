/*
 * Decides whether an administrator's own certificate permits an operation, and finds certificates
 * in the CSP or the database. checkAdmin tests the rights first, then the certificate with its
 * issuer's signature, and the first failure ends the check. Issuer lookup and chain building share
 * loadCertificate, which asks the CSP before the database. The mode flag and the status lookup are
 * process-wide atomics, so setting them affects every later call.
 */
#include "api/flatapi/admin_checks.h"

#include <openssl/x509.h>
#include <strings.h>

#include <atomic>

#include "api/csp/x509_csp.h"
#include "api/db/db_client.h"
#include "core/asn1/asn1_octet_string.h"
#include "core/common/result_codes.h"
#include "core/x509/certs_chain.h"
#include "core/x509/x509_cert.h"
#include "rtl/log.h"
#include "rtl/textutil.h"
#include "rtl/translate.h"

namespace {

std::atomic<bool> caModeFlag{false};
std::atomic<TVyXCertStatusLookup> certStatusLookup{nullptr};

constexpr int32_t kCaModeStatus = 4099;
constexpr int32_t kRaModeStatus = 4100;

// Borrowed context for the issuer callback; it lives on loadChainVia's stack, so it must not be
// used after that call returns.
struct ChainSource {
  TVyX509Csp* csp;
  HVyXDB db;
};

unsigned issuerFromCspOrBase(TVyX509* out, void* context, const ASN1_OCTET_STRING* authorityKeyId, TVyX509*) {
  if (authorityKeyId == nullptr || out == nullptr) return vyrc::kIssuerNotFound;
  const auto* source = static_cast<ChainSource*>(context);
  const std::string hex = bin2hex(ASN1_STRING_get0_data(authorityKeyId), ASN1_STRING_length(authorityKeyId));
  // Any load failure becomes kIssuerNotFound, so the chain loader never sees the underlying code.
  return loadCertificate(*source->csp, source->db, hex.c_str(), *out) == 0 ? 0 : vyrc::kIssuerNotFound;
}

}  // namespace

uint32_t checkAdminRights(TVyX509Csp& admin, uint32_t mode) {
  TVyX509* own = admin.empty() ? nullptr : admin.getSelfCrt();
  if (own == nullptr) return vyadmin::kNoDatabase;
  const unsigned flags = own->getFlags();
  const struct {
    uint32_t modeBit;
    unsigned flag;
  } rights[] = {{vyadmin::kModeCountersign, 0x2}, {vyadmin::kModeIssueStart, 0x2000}, {vyadmin::kModeRevoke, 0x80}};
  // Every requested right needs its flag: countersign plus revoke with flags 0x2 passes the first
  // test but fails on 0x80. Mode bits outside the table are ignored.
  for (const auto& r : rights)
    if ((mode & r.modeBit) != 0 && (flags & r.flag) == 0) return vyadmin::kNoRight;
  return 0;
}

uint32_t checkAdminCertificate(TVyX509Csp& admin, HVyXDB db, bool verify) {
  TVyX509* own = admin.getSelfCrt();
  if (own == nullptr) return vyadmin::kNoOwnCertificate;
  if (own->isStart()) return vyadmin::kStartCertificate;
  TVyX509* root = admin.getRootCACrt();
  if (root == nullptr) return vyadmin::kNoRootCertificate;
  // Without a database the check succeeds here, before the issuer, revocation and signature steps.
  if (db == 0) return 0;
  const TCString issuerId = own->getIssuerKeyIDStr();
  TVyX509 loaded;
  TVyX509* issuer = root;
  if (strcasecmp(issuerId.c_str(), root->getKeyIDStr().c_str()) != 0) {
    if (loadCertificate(admin, db, issuerId.c_str(), loaded) != 0) {
      VY_HLogFmtText(vyadmin::kForeignIssuer,
                     vlmTranslateString("Не удалось загрузить сертификат издателя ключей владельца \"%s\""),
                     own->getCName().c_str());
      return vyadmin::kForeignIssuer;
    }
    issuer = &loaded;
  }
  const uint32_t status = certRevocationStatus(admin, own->getKeyIDStr().c_str());
  // Only codes from kErrorBase up stop the check; lower ones count as a pass.
  if (status >= vyrc::kErrorBase) return status;
  return verify ? own->x509verify(issuer) : 0;
}

uint32_t checkAdmin(TVyX509Csp& admin, uint32_t mode) {
  const uint32_t rc = checkAdminRights(admin, mode);
  return rc != 0 ? rc : checkAdminCertificate(admin, admin.dbHandle(), true);
}

void setVyXCertStatusLookup(TVyXCertStatusLookup lookup) { certStatusLookup = lookup; }

uint32_t certRevocationStatus(TVyX509Csp& csp, const char* keyId) {
  // One copy serves both the test and the call, so a concurrent reset to null cannot come between
  // them.
  const TVyXCertStatusLookup lookup = certStatusLookup;
  return lookup == nullptr ? 0 : lookup(csp, keyId);
}

bool vyxCAMode() { return caModeFlag; }
void setVyXCAMode(bool on) { caModeFlag = on; }
int32_t caRequestStatus() { return vyxCAMode() ? kCaModeStatus : kRaModeStatus; }

uint32_t loadCertificate(TVyX509Csp& csp, HVyXDB db, const char* keyId, TVyX509& out) {
  std::vector<unsigned char> bytes(64);
  const int n = hex2bin(keyId, bytes.data(), static_cast<int>(bytes.size()));
  // An identifier that yields no bytes skips the CSP and goes to the database as text.
  if (n > 0 && csp.getCertificate(out, TCASN1OctetString(bytes.data(), n)) == 0) return 0;
  if (db == 0) return vyrc::kCertificateNotFound;
  return loadObjectFromBase(db, &out, keyId);
}

uint32_t loadChainVia(TVyX509Csp& csp, HVyXDB db, TVyX509& cert, TCXCertsChain& chain) {
  ChainSource source{&csp, db};
  return chain.load(&cert, issuerFromCspOrBase, &source);
}
