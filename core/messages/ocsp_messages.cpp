/*
 * Builds OCSP requests from certificate and issuer pairs and reads certificate statuses out of
 * OCSP responses. A response keeps the outer structure plus the basic response that body()
 * extracts from it on first use, and the entry lookups go through body(). Its free() drops both
 * together, so that the extracted part never outlives the structure it came from.
 */
#include "core/messages/ocsp_messages.h"

#include "core/objects/class_table.h"
#include "core/velmar_engine/nid_predicates.h"
#include "core/velmar_engine/ossl_binding.h"
#include "core/x509/x509_cert.h"

TVyXOCSPRequest::TVyXOCSPRequest() : TVyXAsn1Holder(kVyXClassOcspRequest) {}

TVyXOCSPRequest::TVyXOCSPRequest(const void* der, int length) : TVyXOCSPRequest() {
  d2i(static_cast<const unsigned char*>(der), length);
}

TVyXOCSPRequest::TVyXOCSPRequest(X509* cert, X509* issuer, const EVP_MD* md) : TVyXOCSPRequest() {
  create(cert, issuer, md);
}

TVyXOCSPRequest::TVyXOCSPRequest(TVyX509* cert, TVyX509* issuer, const EVP_MD* md) : TVyXOCSPRequest() {
  create(cert, issuer, md);
}

bool TVyXOCSPRequest::create(TVyX509* cert, TVyX509* issuer, const EVP_MD* md) {
  return cert != nullptr && issuer != nullptr && create(cert->getCert(), issuer->getCert(), md);
}

bool TVyXOCSPRequest::create(X509* cert, X509* issuer, const EVP_MD* md) {
  if (cert == nullptr || issuer == nullptr) return false;
  if (md == nullptr) {
    // The key algorithm of cert, not that of issuer, picks the digest when the caller gives none.
    const int keyNid = getX509_ALGOR_nid(X509_PUBKEY_getAlg(X509_get_X509_PUBKEY(cert)));
    md = isDSTU4145wsG34311_nid(keyNid) ? defUA_md() : defNonUA_md();
  }
  if (md == nullptr) return false;
  OCSP_CERTID* id = OCSP_cert_to_id(md, cert, issuer);
  if (id == nullptr) return false;
  // The request owns id only after a successful add, so id is freed here on failure alone. Each
  // successful call appends one more entry, so a request can ask about several certificates.
  if (OCSP_request_add0_id(req(), id) == nullptr) {
    OCSP_CERTID_free(id);
    return false;
  }
  return true;
}

OCSP_ONEREQ* TVyXOCSPRequest::oneReq(int i) const {
  // peek() keeps this query from creating an empty request.
  OCSP_REQUEST* p = peek();
  if (p == nullptr || i < 0 || i >= OCSP_request_onereq_count(p)) return nullptr;
  return OCSP_request_onereq_get0(p, i);
}

OCSP_CERTID* TVyXOCSPRequest::certID(int i) const {
  OCSP_ONEREQ* one = oneReq(i);
  return one == nullptr ? nullptr : OCSP_onereq_get0_id(one);
}

TVyXOCSPResponse::TVyXOCSPResponse() : TVyXAsn1Holder(kVyXClassOcspResponse) {}

TVyXOCSPResponse::TVyXOCSPResponse(const void* der, int length) : TVyXOCSPResponse() {
  d2i(static_cast<const unsigned char*>(der), length);
}

TVyXOCSPResponse::TVyXOCSPResponse(OCSP_RESPONSE* p, bool keepCopy) : TVyXOCSPResponse() {
  adopt(keepCopy && p != nullptr ? TVyXOcspResponseOps::dup(p) : p);
}

// The base destructor releases only the outer structure, so basic_ must be freed here.
TVyXOCSPResponse::~TVyXOCSPResponse() { TVyXOCSPResponse::free(); }

void TVyXOCSPResponse::free() {
  OCSP_BASICRESP_free(basic_);
  basic_ = nullptr;
  TVyXAsn1Holder::free();
}

OCSP_BASICRESP* TVyXOCSPResponse::body() {
  // The get1 call returns an object that this class must free. A failed extraction leaves basic_
  // null, and the next call tries again.
  if (basic_ == nullptr && peek() != nullptr) basic_ = OCSP_response_get1_basic(peek());
  return basic_;
}

int TVyXOCSPResponse::status() const {
  return peek() == nullptr ? kNoResponse : OCSP_response_status(peek());
}

OCSP_SINGLERESP* TVyXOCSPResponse::singleResp(int i) {
  OCSP_BASICRESP* b = body();
  if (b == nullptr || i < 0 || i >= OCSP_resp_count(b)) return nullptr;
  return OCSP_resp_get0(b, i);
}

int TVyXOCSPResponse::statusOf(OCSP_SINGLERESP* single) {
  if (single == nullptr) return kNoSingleResponse;
  return OCSP_single_get0_status(single, nullptr, nullptr, nullptr, nullptr);
}

int TVyXOCSPResponse::certStatus(int i) { return statusOf(singleResp(i)); }

OCSP_SINGLERESP* TVyXOCSPResponse::findSingleResp(OCSP_CERTID* id) {
  OCSP_BASICRESP* b = body();
  if (b == nullptr || id == nullptr) return nullptr;
  // Starting after index -1 makes the search begin at entry 0; a negative result means no match.
  const int i = OCSP_resp_find(b, id, -1);
  return i < 0 ? nullptr : OCSP_resp_get0(b, i);
}

int TVyXOCSPResponse::findStatus(OCSP_CERTID* id) { return statusOf(findSingleResp(id)); }
