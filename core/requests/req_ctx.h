// The request container as a PKI object: one request, a plain PKCS#10
// request or a signed request, kept as DER with its generation time, handed
// out in either form.
#pragma once

#include "core/objects/pki_base.h"
#include "core/requests/req_ctx_asn1.h"

class TVyX509Req;
class TVyXSignedReq;

class TVyX509ReqCtx : public TVyX509Base {
 public:
  TVyX509ReqCtx();
  ~TVyX509ReqCtx() override;

  int _do_i2d(unsigned char* out) override;
  // A container, else a bare PKCS#10 request or a bare signed request (stored with the current time).
  const unsigned char* _do_d2i(const unsigned char* p, int size) override;
  int derSize() const override;
  bool empty() const override;
  void free() override;
  void clean() override;
  TVyX509Base* duplicate() const override;

  void allocate();
  VYX_REQ_EVP* get(bool dup) const;
  // Takes ownership.
  void set(VYX_REQ_EVP* ctx);
  void freeCtx();
  void freeReq();

  // classType: the PKCS#10 request or the signed request class; others store nothing.
  void assignReq(const void* der, int length, int classType);
  void assignReq(TVyX509Base* request);
  int getType() const;
  // t = 0: now.
  void setGenTime(long t);
  long getGenTime() const;
  int getKeySize() const;

  // Result codes: vyrc::kKeyMissing without (such a) request, vyrc::kBufferTooSmall
  // with the needed length in *length.
  unsigned getReqData(void* buffer, unsigned* length) const;
  unsigned getP7ReqData(void* buffer, unsigned* length) const;
  unsigned getP10ReqData(void* buffer, unsigned* length) const;
  bool asP7Req(TVyXSignedReq* out) const;
  bool asP10Req(TVyX509Req* out) const;
  TVyX509Req* getReq();

  TCASN1OctetString getKeyID() const override;
  TCASN1OctetString getUserID() override;
  unsigned getFlags() override;
  EVP_PKEY* getPubKey() const override;

 private:
  const ASN1_OCTET_STRING* stored() const;

  VYX_REQ_EVP* ctx_ = nullptr;
  TVyX509Req* req_ = nullptr;
  mutable TCASN1OctetString keyId_;
  TCASN1OctetString userIdCache_;
};
