// The API library's CSP over a container that holds what a test made: a key
// (sharing the test's crypto-library key) as the active signing key, the
// issuers' certificates and, when given, the key's own certificate. The core
// library's objects sign and verify through it as they do in the program.
#pragma once

#include <vector>

#include "api/csp/x509_csp.h"
#include "core/container/keys_context.h"
#include "core/keys/private_evp_key.h"
#include "core/records/record_base.h"
#include "core/x509/x509_cert.h"

class KeyCsp : public TVyX509Csp {
 public:
  // own: the key's certificate; issuers: further certificates of the container.
  explicit KeyCsp(TCPrivateEVPKey* key, TVyX509* own = nullptr, const std::vector<TVyX509*>& issuers = {}) {
    TCBaseUserKeysContext* ctx = container();
    if (key != nullptr && key->get() != nullptr) {
      auto* record = new TCPrivateEVPKey(key->get(), true);
      record->initID();
      record->setFlags(kRecordSigningKey, true);
      ctx->activeKeys().insert(record);
      ctx->loaded();
    }
    for (TVyX509* issuer : issuers) ctx->addCertificate(issuer);
    if (own != nullptr) ctx->addCertificate(own);
  }
};
