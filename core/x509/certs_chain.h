// A certificate chain: a certificate list that knows its first (end-entity)
// certificate and its root, completes itself upwards through the list, a
// second list or a caller's issuer look-up, and verifies every link from the
// first certificate to a root. Verification runs the system's own link checks
// (start-certificate rights, issuer link, signature) and then the RFC 5280
// path validation of the crypto library against the trust anchors the
// caller configured (without them nothing verifies): validity
// periods, basicConstraints and path length, key usage of every issuer and
// names compared in their canonical form. Every walk is bounded: a cycle or a
// chain longer than the bound is reported as a missing link.
#pragma once

#include <openssl/x509_vfy.h>

#include <vector>

#include "core/x509/x509_list.h"
#include "rtl/TCStringList.h"

// Fills `out` with the issuer of `cert`; `authorityKeyId` is cert's own
// authority key identifier (null when it has none). An answer at or above
// vyrc::kErrorBase means that no issuer was supplied.
using TCXIssuerLookup = unsigned (*)(TVyX509* out, void* context, const ASN1_OCTET_STRING* authorityKeyId,
                                     TVyX509* cert);

class TCXCertsChain : public TVyX509List {
 public:
  // Walks and chains are at most this many certificates long unless set otherwise.
  static constexpr int kDefaultMaxLength = 32;

  TCXCertsChain() = default;
  // A chain holding a copy of cert as its first certificate.
  explicit TCXCertsChain(TVyX509* cert);
  ~TCXCertsChain() override;

  TVyX509* getFirst() const { return first_; }
  TVyX509* getRoot() const { return root_; }

  using TVyX509List::addCert;
  int addCert(TVyX509* cert, bool copy) override;
  void clean() override;
  void freeItem(void* item) override;
  void* atRemoveItem(int i) override;

  // When no first certificate is set: the listed one whose subject key identifier is keyID.
  TVyX509* setFirst(const ASN1_OCTET_STRING* keyID);
  // True when the chain cannot be walked from its first item through all of
  // its items; *index tells how far the walk came.
  bool isBroken(int* index);
  // Verifies cert up to a root with issuers from the chain or the look-up;
  // the chain is not changed.
  unsigned verifyCert(TVyX509* cert, TCXIssuerLookup lookup, void* context);
  // Completes the chain through the look-up when one is given, then verifies
  // it from the first certificate to a root; *index names the failed link
  // (the root's index on success).
  unsigned verify(int* index, TCXIssuerLookup lookup, void* context);
  unsigned update(TCXIssuerLookup lookup, void* context);
  unsigned load(TVyX509* cert, TCXIssuerLookup lookup, void* context);
  unsigned addChain(TVyX509* cert, TCXIssuerLookup lookup, void* context);
  unsigned loadFromList(TVyX509* cert, const TVyX509List& list);
  bool containsAnyCert(const TCStringList& keyIDs);

  // The certificates a verified path must end in; copies are kept. With
  // none configured no path verifies: the root a chain ends in is not
  // trusted for being there.
  void setTrustAnchors(const TVyX509List* anchors);
  int trustAnchorCount() const { return anchors_.getCount(); }
  // Bound of every walk and of the verified path (at least 1).
  void setMaxLength(int length) { maxLength_ = length < 1 ? 1 : length; }
  int maxLength() const { return maxLength_; }
  // The crypto library's reason (X509_V_ERR_...) for the last path
  // validation that failed; X509_V_OK after a success or before any.
  int lastVerifyError() const { return lastError_; }
  const char* lastVerifyErrorText() const { return X509_verify_cert_error_string(lastError_); }
  // A failed path validation is logged (the refused certificate and the
  // crypto library's reason) unless this is off; a caller that turns it off
  // logs it with logVerifyFailure where it has nothing plainer to say.
  void setVerifyFailureLog(bool on) { logFailures_ = on; }
  void logVerifyFailure() const;

 private:
  // The walk of update and addChain; mapNotFound: a look-up that found no
  // certificate (vyrc::kCertificateNotFound) reports a missing link.
  unsigned completeFrom(TVyX509* start, TCXIssuerLookup lookup, void* context, bool mapNotFound);
  // RFC 5280 validation of leaf through path (its issuers up to the root);
  // *depth: the position of the refused certificate (0 the leaf).
  unsigned validatePath(TVyX509* leaf, const std::vector<TVyX509*>& path, int* depth = nullptr);
  void forget(const TVyX509* item);

  TVyX509* root_ = nullptr;
  TVyX509* first_ = nullptr;
  TVyX509List anchors_;
  int maxLength_ = kDefaultMaxLength;
  int lastError_ = X509_V_OK;
  bool logFailures_ = true;
  unsigned failureCode_ = 0;
  TCString failingName_;
};
