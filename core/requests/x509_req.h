// A PKCS#10 certificate request as a PKI object: made and signed for a new
// key from a subject and extension list, re-issued from an existing
// certificate with that certificate's key, turned into a certificate
// template, with its key identifier, user identifier, challenge password
// (which doubles as the lock password) and HTML view.
#pragma once

#include <openssl/x509.h>

#include "core/ext/x509v3_ext_list.h"
#include "core/objects/pki_base.h"

class TCPrivateEVPKey;
class TCXExtList;
class TVyX509;

// A copy of req, or null. X509_REQ_dup refuses a request whose key belongs
// to an engine's key method (OpenSSL 3.0 cannot duplicate such a key): that
// request is copied through its encoding.
X509_REQ* copyX509Req(const X509_REQ* req);

class TVyX509Req : public TVyX509Base {
 public:
  TVyX509Req();
  // Holds a duplicate of req.
  explicit TVyX509Req(const X509_REQ* req);
  TVyX509Req(const void* der, unsigned length);
  explicit TVyX509Req(const TCString& fileName);
  TVyX509Req(const TVyX509Req& other);
  TVyX509Req& operator=(const TVyX509Req& other);
  ~TVyX509Req() override;

  int _do_i2d(unsigned char* out) override;
  const unsigned char* _do_d2i(const unsigned char* p, int size) override;
  int derSize() const override;
  bool pem_write(BIO* bio) const override;
  bool pem_read(BIO* bio) override;

  void init(int classType) override;
  // Unsigned requests count as empty.
  bool empty() const override;
  void free() override;
  void clean() override;
  X509_REQ* get(bool dup) const;
  // Takes ownership of req.
  void set(X509_REQ* req);
  TVyX509Base* duplicate() const override;
  void setModified();

  // Names: a request is issued by its own subject.
  X509_NAME* getSubjectName() const override;
  X509_NAME* getIssuerName() const override { return getSubjectName(); }
  void setSubject(const X509_NAME* name) override;
  void assignNewSubjectSerial(const char* serial);

  // Keys and identities.
  // Takes ownership of key; true when the request accepted it.
  bool setPubKey(EVP_PKEY* key);
  EVP_PKEY* getPubKey() const override;
  X509_PUBKEY* getX509_PUBKEY() const override;
  int algID_nid() const override;
  int signID_nid() const override;
  // The requested subjectKeyIdentifier, else one computed from the public key; null when none.
  const ASN1_OCTET_STRING* getSubjectKeyID() const;
  void setSubjectKeyID(ASN1_OCTET_STRING* keyID, bool dup);
  TCASN1OctetString getKeyID() const override;
  TCASN1OctetString getIssuerKeyID() const override { return getKeyID(); }
  TCASN1OctetString getUserID() override;
  TCStringList getEmails() const override;
  TCString getEmail(int i) const override;
  // Same subject and the same public key.
  bool isOwnCertificate(TVyX509* cert);

  // Extensions.
  TX509v3ExtList& extensions() const;
  TX509v3ExtList* getExtList() const override { return &extensions(); }
  void assignExtentions(TX509v3ExtList* list);
  void printV3ext(TCString& html) const;
  void delTemporary();

  // Passwords: the challenge password is put into the request by the next create or fromExistX509.
  void assignChallengePassword(const char* text) { lockPassword_.assign(text); }
  TCSecret getChallengePassword() const;
  const TCSecret& getLockPassword() const override;

  // Creation and conversion; result codes.
  unsigned create(TCPrivateEVPKey* key, const TVyX509Name& subject, TX509v3ExtList* list);
  unsigned fromExistX509(TVyX509* cert, const TCString& dropNames, TCXExtList* edits);
  bool toX509(TVyX509& cert);

  unsigned verify(EVP_PKEY* key) override;
  unsigned x509verify(TVyX509Base*) override { return verify(nullptr); }
  TCString& getView(TCString& html, bool print, const char* arg) override;

 private:
  void addChallengePasswordAttr();
  // Signs with the key and digest; on failure logs, writes the diagnostic file and answers false.
  bool signRequest(EVP_PKEY* key, const EVP_MD* md, const char* trace, const char* dumpPrefix);
  ASN1_OCTET_STRING* computeKeyID() const;

  X509_REQ* req_ = nullptr;
  mutable TX509v3ExtList exts_;
  mutable ASN1_OCTET_STRING* keyId_ = nullptr;
};

// Writes the request, without its challengePassword attribute, to a new file
// named by the prefix and the current time in the per-user folder of failed
// requests (created with mode 0700). False when it could not be written.
bool dumpFailedRequest(const X509_REQ* req, const char* prefix);
// The per-user folder failed requests are written to, below the user's data
// folder; empty (and nothing is written) when the user has no home folder.
TCString failedRequestsFolder();
