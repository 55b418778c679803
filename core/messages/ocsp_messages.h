// OCSP requests and responses (RFC 6960) as ASN.1 objects of the model:
// built, encoded, decoded and stored like the other objects.
#pragma once

#include <openssl/ocsp.h>

#include "core/messages/asn1_holder.h"

class TVyX509;

struct TVyXOcspRequestOps {
  static OCSP_REQUEST* create() { return OCSP_REQUEST_new(); }
  static void release(OCSP_REQUEST* p) { OCSP_REQUEST_free(p); }
  static OCSP_REQUEST* dup(OCSP_REQUEST* p) {
    return static_cast<OCSP_REQUEST*>(ASN1_item_dup(ASN1_ITEM_rptr(OCSP_REQUEST), p));
  }
  static int i2d(OCSP_REQUEST* p, unsigned char** out) { return i2d_OCSP_REQUEST(p, out); }
  static OCSP_REQUEST* d2i(const unsigned char** in, long size) { return d2i_OCSP_REQUEST(nullptr, in, size); }
};

struct TVyXOcspResponseOps {
  static OCSP_RESPONSE* create() { return OCSP_RESPONSE_new(); }
  static void release(OCSP_RESPONSE* p) { OCSP_RESPONSE_free(p); }
  static OCSP_RESPONSE* dup(OCSP_RESPONSE* p) {
    return static_cast<OCSP_RESPONSE*>(ASN1_item_dup(ASN1_ITEM_rptr(OCSP_RESPONSE), p));
  }
  static int i2d(OCSP_RESPONSE* p, unsigned char** out) { return i2d_OCSP_RESPONSE(p, out); }
  static OCSP_RESPONSE* d2i(const unsigned char** in, long size) { return d2i_OCSP_RESPONSE(nullptr, in, size); }
};

class TVyXOCSPRequest : public TVyXAsn1Holder<OCSP_REQUEST, TVyXOcspRequestOps> {
 public:
  TVyXOCSPRequest();
  TVyXOCSPRequest(const void* der, int length);
  TVyXOCSPRequest(TVyX509* cert, TVyX509* issuer, const EVP_MD* md);
  TVyXOCSPRequest(X509* cert, X509* issuer, const EVP_MD* md);

  OCSP_REQUEST* req() { return structure(); }

  // Adds the certificate ID of cert under issuer. A null md takes the
  // national default digest for DSTU 4145 keys, the international one else.
  bool create(TVyX509* cert, TVyX509* issuer, const EVP_MD* md);
  bool create(X509* cert, X509* issuer, const EVP_MD* md);
  // The i-th single request and its certificate ID; null out of range.
  OCSP_ONEREQ* oneReq(int i) const;
  OCSP_CERTID* certID(int i) const;
};

class TVyXOCSPResponse : public TVyXAsn1Holder<OCSP_RESPONSE, TVyXOcspResponseOps> {
 public:
  // Certificate status when there is no such single response.
  static constexpr int kNoSingleResponse = 3;
  // Response status when there is no response.
  static constexpr int kNoResponse = 7;

  TVyXOCSPResponse();
  TVyXOCSPResponse(const void* der, int length);
  // keepCopy: holds a duplicate of p; otherwise takes p itself.
  TVyXOCSPResponse(OCSP_RESPONSE* p, bool keepCopy);
  ~TVyXOCSPResponse() override;

  void free() override;
  OCSP_RESPONSE* resp() { return structure(); }

  // The basic response, decoded once and kept; null without one.
  OCSP_BASICRESP* body();
  int status() const;
  OCSP_SINGLERESP* singleResp(int i);
  // 0 good, 1 revoked, 2 unknown; kNoSingleResponse when there is no such entry.
  int certStatus(int i);
  OCSP_SINGLERESP* findSingleResp(OCSP_CERTID* id);
  int findStatus(OCSP_CERTID* id);

 private:
  static int statusOf(OCSP_SINGLERESP* single);
  OCSP_BASICRESP* basic_ = nullptr;
};
