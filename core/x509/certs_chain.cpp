/*
 * Builds certificate chains by walking from a certificate to its issuer, and judges them. load,
 * addChain and update complete the list through completeFrom, asking the lookup for issuers it
 * lacks; loadFromList takes them from another list. verify walks the list's own items and
 * verifyCert private copies; both check each signature on the way and, at the root, pass the
 * collected issuers to validatePath, which has the crypto library test them against the configured
 * anchors. So setTrustAnchors has to precede verification. These walks are bounded by maxLength_.
 */
#include "core/x509/certs_chain.h"

#include <openssl/err.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/common/core_log.h"
#include "core/common/ossl_ptr.h"
#include "core/common/result_codes.h"

namespace {

// Certificates met on one walk, by their SHA-1 fingerprint: a certificate met
// twice closes a cycle.
class SeenSet {
 public:
  // False when the certificate was met before.
  bool add(const TVyX509& cert) {
    const unsigned char* sha1 = cert.sha1_hesh();
    // Without a fingerprint the answer is the same as for a repeat, so the walk ends instead of
    // going on unguarded.
    if (sha1 == nullptr) return false;
    // The length is given explicitly because a SHA-1 value may contain zero bytes.
    return seen_.insert(std::string(reinterpret_cast<const char*>(sha1), 20)).second;
  }

 private:
  std::set<std::string> seen_;
};

unsigned chainBroken(TVyX509* at) {
  vyxLog(vyrc::kChainBroken, "Цепочка сертификата \"%s\" замкнута в цикл или длиннее допустимого",
         at == nullptr ? "" : at->getCName().c_str());
  return vyrc::kChainBroken;
}

// The result code of a path the crypto library refused, by its reason.
unsigned codeOfVerifyError(int error) {
  switch (error) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
    case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD:
      return vyrc::kCertificateExpired;
    case X509_V_ERR_INVALID_CA:
    case X509_V_ERR_PATH_LENGTH_EXCEEDED:
    case X509_V_ERR_KEYUSAGE_NO_CERTSIGN:
    case X509_V_ERR_INVALID_PURPOSE:
    case X509_V_ERR_INVALID_NON_CA:
      return vyrc::kNoIssuingRights;
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
    case X509_V_ERR_UNABLE_TO_DECRYPT_CERT_SIGNATURE:
      return vyrc::kSignatureInvalid;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED:
    case X509_V_ERR_CERT_CHAIN_TOO_LONG:
      return vyrc::kChainBroken;
    default:
      return vyrc::kIssuerNotUsable;
  }
}

using StorePtr = TVyOsslPtr<X509_STORE, X509_STORE_free>;
using StoreCtxPtr = TVyOsslPtr<X509_STORE_CTX, X509_STORE_CTX_free>;
// The stack only: its certificates belong to the chain.
void freeStack(STACK_OF(X509) * stack) { sk_X509_free(stack); }
using StackPtr = TVyOsslPtr<STACK_OF(X509), freeStack>;

}  // namespace

TCXCertsChain::TCXCertsChain(TVyX509* cert) { addCert(cert, true); }

TCXCertsChain::~TCXCertsChain() { freeAll(); }

int TCXCertsChain::addCert(TVyX509* cert, bool copy) {
  const int index = TVyX509List::addCert(cert, copy);
  TVyX509* item = at(index);
  if (item == nullptr) return index;
  // root_ follows the latest root added, while first_ is set only when the list holds a single
  // item.
  if (item->isRootCA()) root_ = item;
  if (getCount() == 1) first_ = item;
  return index;
}

void TCXCertsChain::clean() {
  TVyX509List::clean();
  root_ = nullptr;
  first_ = nullptr;
}

void TCXCertsChain::forget(const TVyX509* item) {
  if (item == root_) root_ = nullptr;
  if (item == first_) first_ = nullptr;
}

void TCXCertsChain::freeItem(void* item) {
  // Compared while the item still exists, so that root_ and first_ are not left pointing at a
  // freed certificate.
  forget(static_cast<TVyX509*>(item));
  TVyX509List::freeItem(item);
}

void* TCXCertsChain::atRemoveItem(int i) {
  void* item = TVyX509List::atRemoveItem(i);
  forget(static_cast<TVyX509*>(item));
  return item;
}

TVyX509* TCXCertsChain::setFirst(const ASN1_OCTET_STRING* keyID) {
  if (first_ == nullptr) first_ = byKeyID(keyID);
  return first_;
}

bool TCXCertsChain::isBroken(int* index) {
  int local = -1;
  if (index == nullptr) index = &local;
  *index = -1;
  if (getCount() == 0) return true;
  TVyX509* current = at(0);
  // *index counts the certificates linked so far: in a list of three where the second has no
  // signer it stops at 2, and a full walk ends with getCount(). No root is demanded at the top,
  // and x509verify is not called.
  for (*index = 1; *index < getCount(); ++*index) {
    TVyX509* signer = findSigner(current);
    if (signer == nullptr) {
      vyxLog(vyrc::kChainBroken, "В цепочке отсутствует ключ удостоверителя сертфиката \"%s\"",
             current->getCName().c_str());
      return true;
    }
    current = signer;
  }
  return false;
}

// Adds nothing to the list: q is the certificate in hand and p its issuer, both copies, and
// issuers fetched by lookup are kept only for this call.
unsigned TCXCertsChain::verifyCert(TVyX509* cert, TCXIssuerLookup lookup, void* context) {
  if (cert == nullptr || cert->getCert() == nullptr) return vyrc::kParameterMissing;
  TVyX509 q(*cert);
  TVyX509 p;
  std::vector<std::unique_ptr<TVyX509>> issuers;
  SeenSet seen;
  seen.add(q);
  for (int steps = 0; steps < maxLength_; ++steps) {
    if (q.isRootCA()) {
      const unsigned code = q.x509verify(&q);
      if (vyIsError(code)) return code;
      std::vector<TVyX509*> path;
      for (auto& issuer : issuers) path.push_back(issuer.get());
      const unsigned checked = validatePath(cert, path);
      return vyIsError(checked) ? checked : code;
    }
    if (TVyX509* signer = findSigner(&q)) {
      p = *signer;
    } else if (lookup == nullptr) {
      return vyrc::kChainBroken;
    } else {
      const unsigned code = lookup(&p, context, q.getIssuerSubjectKeyID(), &q);
      if (vyIsError(code)) return code;
      if (p.getCert() == nullptr) return vyrc::kChainBroken;
    }
    const unsigned code = q.x509verify(&p);
    if (vyIsError(code)) return code;
    if (!seen.add(p)) return chainBroken(&q);
    // p is overwritten on the next step, so the path needs its own copy, which must live until
    // validatePath returns.
    issuers.push_back(std::make_unique<TVyX509>(p));
    q = p;
  }
  return chainBroken(&q);
}

// *index follows the walk: on failure it is the certificate being examined or the one validatePath
// refused, on success the root, and -1 when nothing was walked.
unsigned TCXCertsChain::verify(int* index, TCXIssuerLookup lookup, void* context) {
  int local = -1;
  if (index == nullptr) index = &local;
  *index = -1;
  if (getCount() == 0) return 0;
  if (lookup != nullptr) {
    const unsigned code = update(lookup, context);
    if (vyIsError(code)) return code;
  }
  TVyX509* current = first_;
  if (current == nullptr) return vyrc::kChainBroken;
  std::vector<TVyX509*> path;
  // Pointers can identify certificates here because the walk stays within the list; verifyCert
  // works on copies and needs fingerprints.
  std::set<const TVyX509*> seen{current};
  for (int steps = 0; steps < maxLength_; ++steps) {
    *index = indexOf(current);
    if (current->isRootCA()) {
      const unsigned code = current->x509verify(current);
      if (vyIsError(code)) return code;
      int depth = 0;
      const unsigned checked = validatePath(first_, path, &depth);
      if (!vyIsError(checked)) return code;
      *index = indexOf(depth == 0 || depth > static_cast<int>(path.size()) ? first_ : path[depth - 1]);
      return checked;
    }
    TVyX509* signer = findSigner(current);
    if (signer == nullptr) return vyrc::kChainBroken;
    const unsigned code = current->x509verify(signer);
    if (vyIsError(code)) return code;
    if (!seen.insert(signer).second) return chainBroken(current);
    path.push_back(signer);
    current = signer;
  }
  return chainBroken(current);
}

// Climbs from start until a root CA, adding a copy of each fetched issuer so that later walks find
// it in the list. x509verify is not called here. On failure the certificates added so far stay.
unsigned TCXCertsChain::completeFrom(TVyX509* start, TCXIssuerLookup lookup, void* context, bool mapNotFound) {
  TVyX509 found;
  TVyX509* current = start;
  std::set<const TVyX509*> seen{current};
  for (int steps = 0; steps < maxLength_; ++steps) {
    if (current->isRootCA()) return 0;
    TVyX509* signer = findSigner(current);
    if (signer == nullptr) {
      if (lookup == nullptr) return vyrc::kChainBroken;
      const unsigned code = lookup(&found, context, current->getIssuerSubjectKeyID(), current);
      // load and addChain report a missing issuer as a broken chain; update passes the lookup's
      // own code through.
      if (vyIsError(code)) return mapNotFound && code == vyrc::kCertificateNotFound ? vyrc::kChainBroken : code;
      signer = at(addCert(&found, true));
      if (signer == nullptr) return vyrc::kChainBroken;
    }
    if (!seen.insert(signer).second) return chainBroken(current);
    current = signer;
  }
  return chainBroken(current);
}

unsigned TCXCertsChain::update(TCXIssuerLookup lookup, void* context) {
  if (first_ == nullptr) return vyrc::kChainBroken;
  return completeFrom(first_, lookup, context, false);
}

unsigned TCXCertsChain::load(TVyX509* cert, TCXIssuerLookup lookup, void* context) {
  // Resets first_ as well, so cert becomes the first certificate of the new chain.
  clean();
  return addChain(cert, lookup, context);
}

unsigned TCXCertsChain::addChain(TVyX509* cert, TCXIssuerLookup lookup, void* context) {
  TVyX509* item = at(addCert(cert, true));
  if (item == nullptr) return vyrc::kParameterMissing;
  return completeFrom(item, lookup, context, true);
}

unsigned TCXCertsChain::loadFromList(TVyX509* cert, const TVyX509List& list) {
  if (cert == nullptr || cert->getCert() == nullptr) return 0;
  TVyX509* current = at(addCert(cert, true));
  if (current == nullptr) return vyrc::kParameterMissing;
  std::set<const TVyX509*> seen{current};
  for (int steps = 0; steps < maxLength_; ++steps) {
    // The end here is a self-issued certificate, where the other walks ask isRootCA.
    if (current->isSelfIssued()) return 0;
    TVyX509* next = list.byKeyID(current->getIssuerSubjectKeyID());
    if (next == nullptr) return vyrc::kChainBroken;
    current = at(addCert(next, true));
    // A repeat is noticed when addCert answers with the item already held; otherwise maxLength_
    // ends the walk.
    if (current == nullptr || !seen.insert(current).second) return chainBroken(current);
  }
  return chainBroken(current);
}

bool TCXCertsChain::containsAnyCert(const TCStringList& keyIDs) {
  for (int i = 0; i < keyIDs.getCount(); ++i)
    if (byKeyIDStr(*keyIDs.at(i)) != nullptr) return true;
  return false;
}

void TCXCertsChain::setTrustAnchors(const TVyX509List* anchors) {
  // The old anchors go even when the argument is null, and validatePath then refuses every path.
  anchors_.clean();
  if (anchors != nullptr) anchors_.merge(anchors);
}

// path holds the issuers from the leaf upwards, without the leaf itself. A setup failure returns
// vyrc::kCryptoOpFailed with lastError_ still X509_V_OK, which tells it apart from a refusal.
unsigned TCXCertsChain::validatePath(TVyX509* leaf, const std::vector<TVyX509*>& path, int* depth) {
  int localDepth = 0;
  if (depth == nullptr) depth = &localDepth;
  *depth = 0;
  lastError_ = X509_V_OK;
  StorePtr store(X509_STORE_new());
  StoreCtxPtr ctx(X509_STORE_CTX_new());
  StackPtr untrusted(sk_X509_new_null());
  if (store == nullptr || ctx == nullptr || untrusted == nullptr) return vyrc::kCryptoOpFailed;
  // Only configured anchors are trusted: a chain's own self-signed top
  // proves nothing, so without anchors every path is refused.
  for (TVyX509* anchor : anchors_)
    if (anchor->getCert() != nullptr) X509_STORE_add_cert(store.get(), anchor->getCert());
  // Offered only as building material: the library may climb through these to an anchor but does
  // not trust them. The push takes no reference, so the certificates must outlive the check.
  for (TVyX509* issuer : path) sk_X509_push(untrusted.get(), issuer->getCert());
  if (X509_STORE_CTX_init(ctx.get(), store.get(), leaf->getCert(), untrusted.get()) != 1) {
    ERR_clear_error();
    return vyrc::kCryptoOpFailed;
  }
  X509_VERIFY_PARAM_set_depth(X509_STORE_CTX_get0_param(ctx.get()), maxLength_);
  const int accepted = X509_verify_cert(ctx.get());
  ERR_clear_error();
  if (accepted == 1) return 0;
  lastError_ = X509_STORE_CTX_get_error(ctx.get());
  // A refusal must not look like success, since logVerifyFailure stays silent on X509_V_OK.
  if (lastError_ == X509_V_OK) lastError_ = X509_V_ERR_UNSPECIFIED;
  *depth = X509_STORE_CTX_get_error_depth(ctx.get());
  const unsigned code = codeOfVerifyError(lastError_);
  X509* at = X509_STORE_CTX_get_current_cert(ctx.get());
  TVyX509Ref failing(at != nullptr ? at : leaf->getCert());
  // Kept so that the refusal can still be logged later through logVerifyFailure when logFailures_
  // is off.
  failureCode_ = code;
  failingName_ = failing.getCName();
  if (logFailures_) logVerifyFailure();
  return code;
}

void TCXCertsChain::logVerifyFailure() const {
  if (lastError_ == X509_V_OK) return;
  vyxLog(failureCode_, "Сертификат \"%s\" цепочки не прошел проверку: %s", failingName_.c_str(),
         X509_verify_cert_error_string(lastError_));
}
