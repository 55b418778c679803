// What guards the administrator functions: the rights of the
// administrator's own certificate, the soundness of that certificate
// (issuer found, not revoked, signature), the CA mode, and the
// administrator's objects stored in the database.
#pragma once

#include <cstdint>

#include "api/flatapi/VyX509API.h"
#include "core/common/result_codes.h"

class TCXCertsChain;
class TVyX509;
class TVyX509Base;
class TVyX509Csp;

namespace vyadmin {
// The log record of an object stored in the database.
inline constexpr uint32_t kStoredLogCode = vyrc::kObjectStored;
// Rights by check-mode bit.
inline constexpr uint32_t kModeCountersign = 0x1;
inline constexpr uint32_t kModeIssueStart = 0x2;
inline constexpr uint32_t kModeRevoke = 0x4;
}  // namespace vyadmin

// 0xC0800025 for an empty CSP or one without its own certificate,
// 0xC0800023 when a mode bit asks for a right the certificate lacks.
uint32_t checkAdminRights(TVyX509Csp& admin, uint32_t mode);
// The own certificate is no start certificate, the root certificate is
// there; with a database also: its issuer is found, the certificate is not
// revoked, and with verify its signature holds.
uint32_t checkAdminCertificate(TVyX509Csp& admin, HVyXDB db, bool verify);

// Both of the above, the certificate with its signature verified.
uint32_t checkAdmin(TVyX509Csp& admin, uint32_t mode);

// The revocation status of a certificate by its key identifier text: 0 not
// revoked, 0xC080002C revoked or on hold, or why it cannot be told. The CRL
// cache answers (crlCacheCertStatus); null puts it back after a caller
// installed another look-up.
using TVyXCertStatusLookup = uint32_t (*)(TVyX509Csp& csp, const char* keyId);
void setVyXCertStatusLookup(TVyXCertStatusLookup lookup);
uint32_t certRevocationStatus(TVyX509Csp& csp, const char* keyId);

bool vyxCAMode();
void setVyXCAMode(bool on);
// Status under which countersigned requests and revocation requests are stored.
int32_t caRequestStatus();

// A certificate by its key identifier: from the CSP's container, else from the database.
uint32_t loadCertificate(TVyX509Csp& csp, HVyXDB db, const char* keyId, TVyX509& out);
