// CA chains for the administrator functions: chains of the CAs the CRL
// cache holds, and a certificate's chain from a context's container and
// object database.
#include <openssl/objects.h>

#include <string>

#include "api/csp/x509_csp.h"
#include "api/db/db_client.h"
#include "api/flatimpl/ca_chains.h"
#include "api/flatimpl/crl_cache.h"
#include "core/common/result_codes.h"
#include "core/x509/certs_chain.h"
#include "rtl/textutil.h"

namespace {

constexpr int kChainWithCertificate = 0x1;
constexpr int kChainsOfOrganisation = 0x2;
constexpr int kSelfIssuedCAs = 0x4;
constexpr int kEveryValidCA = 0x8;
constexpr int kValidCertificateStatus = 0x2002;

// The cached CA certificates one caller may be given: those its own root
// admitted. The caller holds the cache's lock.
struct CachedCAsOfRoot {
  // A reference, not a copy: the entries are read in place, which is why the lock must outlast
  // this object.
  TVyXLibCrlList& list;
  std::string rootDigest;
};

// The issuer among the cached CA certificates of the caller's root.
unsigned cachedCaIssuer(TVyX509* out, void* context, const ASN1_OCTET_STRING* authorityKeyId, TVyX509*) {
  // A certificate that names no issuer key cannot be matched here, so the search ends with the
  // same code as when no entry fits.
  if (authorityKeyId == nullptr) return vyrc::kIssuerNotFound;
  const auto* cached = static_cast<CachedCAsOfRoot*>(context);
  for (const auto& entry : cached->list.entries) {
    // The same filter as in initCAsChain's own loop, so a chain cannot climb through a CA that was
    // admitted only under another root.
    if (!entry->admittedUnder(cached->rootDigest)) continue;
    const ASN1_OCTET_STRING* subjectKeyId = entry->caCertificate().getSubjectKeyID();
    if (subjectKeyId == nullptr || ASN1_OCTET_STRING_cmp(subjectKeyId, authorityKeyId) != 0) continue;
    *out = entry->caCertificate();
    return 0;
  }
  return vyrc::kIssuerNotFound;
}

// The upper-case serialNumber of the certificate's issuer up to its last '-'.
TCString organisationPrefix(const TVyX509& cert) {
  X509_NAME* issuer = cert.getIssuerName();
  // The search starts before the first entry (-1) and a negative result means no serialNumber,
  // which gives an empty prefix. A value "ab-12-7" gives "AB-12".
  const int i = issuer == nullptr ? -1 : X509_NAME_get_index_by_NID(issuer, NID_serialNumber, -1);
  if (i < 0) return {};
  const ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(issuer, i));
  // The length is passed along because ASN.1 string data need not end in a zero byte.
  TCString serial(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)), ASN1_STRING_length(value));
  return serial.upper().beforeLast('-');
}

struct CspChainLookup {
  TVyX509Csp* csp;
  HVyXDB db;
};

// The container's certificate first, then the object database's.
unsigned cspOrBaseCertificate(TVyX509* out, void* context, const ASN1_OCTET_STRING* authorityKeyId, TVyX509*) {
  if (authorityKeyId == nullptr) return vyrc::kIssuerNotFound;
  const auto* lookup = static_cast<CspChainLookup*>(context);
  unsigned rc = lookup->csp->getCertificate(
      *out, TCASN1OctetString(ASN1_STRING_get0_data(authorityKeyId), ASN1_STRING_length(authorityKeyId)));
  // A code below kErrorBase counts as found. With no database the container's own error is
  // returned unchanged, whereas a failed database look-up is reported as kCertificateNotFound
  // whatever its cause.
  if (rc < vyrc::kErrorBase || lookup->db == 0) return rc;
  const std::string id = bin2hex(ASN1_STRING_get0_data(authorityKeyId), ASN1_STRING_length(authorityKeyId));
  rc = loadObjectFromBase(lookup->db, out, id.c_str());
  return rc == 0 ? 0 : vyrc::kCertificateNotFound;
}

}  // namespace

int initCAsChain(TCXCertsChain* chain, int flags, TVyX509* certificate, TVyX509* root) {
  if (chain == nullptr) return 0;
  TVyXLibCrlList& list = crlCacheList();
  // Held until return: the loop and cachedCaIssuer, called back from addChain, both read the
  // list's entries. The callback must therefore not take this lock itself.
  std::lock_guard<std::mutex> hold(list.crlCacheLock);
  CachedCAsOfRoot cached{list, rootDigest(root)};
  TCString prefix;
  if (certificate != nullptr) {
    if (flags & kChainWithCertificate) chain->addChain(certificate, cachedCaIssuer, &cached);
    // The bit is done with, so a call with 0x1 alone returns at the next test, while 0x3 goes on
    // with 0x2 left.
    flags &= ~kChainWithCertificate;
    if (flags == 0) return chain->getCount();
    // Without a certificate the prefix stays empty, and flag 0x2 then selects nothing.
    prefix = organisationPrefix(*certificate);
  }
  for (const auto& entry : list.entries) {
    if (!entry->admittedUnder(cached.rootDigest)) continue;
    TVyX509& ca = entry->caCertificate();
    // The status must equal this value exactly; it is not tested bit by bit.
    if (ca.getStatus() != kValidCertificateStatus) continue;
    // Each CA is taken by the first rule that fits. With 0x6 a self-issued CA is added alone, and
    // the others are tried against the prefix; with 0x8 set the remaining flags have no effect. An
    // empty prefix is ruled out separately, as it tells no organisation apart.
    if (flags & kEveryValidCA) {
      chain->addCert(&ca, true);
    } else if (ca.isSelfIssued() && (flags & kSelfIssuedCAs)) {
      chain->addCert(&ca, true);
    } else if ((flags & kChainsOfOrganisation) && !prefix.isEmpty() && ca.getSubjectSerial().pos(prefix.c_str()) == 0) {
      chain->addChain(&ca, cachedCaIssuer, &cached);
    }
  }
  return chain->getCount();
}

unsigned loadChain(TVyX509Csp* csp, TCXCertsChain* chain, TVyX509* certificate) {
  if (csp == nullptr || chain == nullptr || certificate == nullptr) return vyrc::kParameterMissing;
  // A handle that checkDBHandle does not recognise becomes 0, which limits cspOrBaseCertificate to
  // the container instead of failing the whole call.
  CspChainLookup lookup{csp, checkDBHandle(csp->dbHandle()) != nullptr ? csp->dbHandle() : 0};
  return chain->load(certificate, cspOrBaseCertificate, &lookup);
}
