// An ordinary PKCS#7 message (RFC 2315) as a PKI object: a certificate
// bundle, a signed message, a request signed in PKCS#7 by another product or
// an enveloped file. It reads and writes its DER and PEM forms, hands out its
// content and certificates, signs with a container's key, encrypts a file
// for one recipient and checks one signer.
#pragma once

#include <openssl/pkcs7.h>

#include "core/objects/pki_base.h"
#include "rtl/misc.h"

class TVyX509;

class TVyXPkcs7 : public TVyX509Base {
 public:
  // The sign mode every message starts with: no certificates, no chain,
  // binary content, no S/MIME capabilities.
  static constexpr unsigned kDefaultSignMode = PKCS7_NOCERTS | PKCS7_NOCHAIN | PKCS7_BINARY | PKCS7_NOSMIMECAP;

  // A signed-data message whose content type is data, without content.
  TVyXPkcs7();
  // A data message holding a copy of the bytes.
  TVyXPkcs7(const void* data, unsigned length);
  // Read from a DER or PEM file.
  explicit TVyXPkcs7(const TCString& fileName);
  ~TVyXPkcs7() override;

  int _do_i2d(unsigned char* out) override;
  const unsigned char* _do_d2i(const unsigned char* p, int size) override;
  int derSize() const override;
  bool pem_write(BIO* bio) const override;
  bool pem_read(BIO* bio) override;
  void free() override;
  bool empty() const override { return p7_ == nullptr; }

  // Takes ownership of p7.
  void set(PKCS7* p7);
  // The message, or a duplicate that the caller owns.
  PKCS7* get(bool dup) const;
  TCFlags<unsigned>& signMode() { return signMode_; }

  // A data message with these bytes (take: the buffer, from OPENSSL_malloc, is taken over).
  bool setPlainData(const void* data, unsigned length, bool take);
  // The content of a signed-data message becomes a copy of the bytes.
  bool setData(const void* data, int length);
  int getType() const;
  bool isTypeOf(int nid) const { return p7_ != nullptr && getType() == nid; }
  // True when the type is none of the six PKCS#7 content types.
  static bool isOther(const PKCS7* p7);

  // The data string of a data message, or of another type whose content is an OCTET STRING.
  static ASN1_OCTET_STRING* getOctetString(PKCS7* p7);
  // The content of the held message by its type; null without readable content.
  ASN1_OCTET_STRING* getOctetString() const;
  // buffer null: *length receives the content size. 0; vyrc::kWrongObjectType
  // without content; vyrc::kBufferTooSmall when *length is too small (unchanged then).
  unsigned getData(void* buffer, unsigned* length) const;

  STACK_OF(X509) * getCertStack() const;
  // -1 without a certificate stack.
  int numCert() const;
  X509* getX509(int i, bool dup) const;
  // A new certificate object over a duplicate; null out of range.
  TVyX509* getCert(int i) const;
  void addX509(X509* cert, bool dup);
  void addCert(TVyX509* cert, bool dup);

  // The first signer info naming the certificate's issuer and serial number.
  PKCS7_SIGNER_INFO* findSignerInfo(const X509* cert) const;
  PKCS7_SIGNER_INFO* findSignInfo(const TVyX509* cert) const;
  PKCS7_SIGNER_INFO* signerInfoAt(int i) const;
  bool isAlreadySigned(const TVyX509* cert) const { return findSignInfo(cert) != nullptr; }

  // Adds a signature of the CSP's own certificate with the container's signing key.
  unsigned sign(TVyXCspInterface* csp) override;
  // Replaces the message by the stream signed with the CSP's certificate and key.
  unsigned signBIO(TVyXCspInterface* csp, BIO* in, const TCFlags<unsigned>& flags);
  unsigned signData(TVyXCspInterface* csp, const void* data, unsigned length, const TCFlags<unsigned>& flags);
  // Signs the input file; the message is written as DER to outName when one is given.
  unsigned signFile(TVyXCspInterface* csp, const char* inName, const char* outName, const TCFlags<unsigned>& flags);
  // Replaces the message by the file enveloped for the recipient (3-key
  // triple DES); the message is null when encryption failed.
  void encryptFile(TVyX509* recipient, const TCString& fileName);
  // Checks the signature of the certificate's signer info over the content.
  unsigned x509verify(TVyX509Base* cert) override;

 private:
  PKCS7* p7_ = nullptr;
  TCFlags<unsigned> signMode_{kDefaultSignMode};
};
