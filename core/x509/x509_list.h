// Owning lists of certificates and of PKI objects of any class.
// TVyX509List finds certificates by key identifier, subject, issuer and
// serial, finds the issuer of a certificate, keeps a crypto-library stack
// mirror of its certificates, and reads and writes certificate files as
// PKCS#7, PEM or DER. Adding a certificate and the look-ups by key
// identifier and subject use an index instead of scanning the list.
#pragma once

#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/objects/pki_base.h"
#include "core/x509/x509_cert.h"
#include "rtl/collections.h"

class TVyXPkcs7;

class TVyX509List : public TCCollection<TVyX509> {
 public:
  TVyX509List() : TCCollection<TVyX509>(32, 32) {}
  TVyX509List(const TVyX509List&) = delete;
  TVyX509List& operator=(const TVyX509List&) = delete;
  ~TVyX509List() override;

  // Collection slots: keep the index and the mirror stack in step.
  void freeItem(void* item) override;
  void* atRemoveItem(int i) override;
  int insert(TVyX509* item) override;
  int atInsert(int i, void* item) override;
  void* newItem() override { return new TVyX509(); }

  // The index of the certificate. Without copy the list takes `cert`; when an
  // equal certificate is listed already, its index is answered and `cert` is
  // freed then (with copy it stays the caller's in every case).
  virtual int addCert(TVyX509* cert, bool copy);
  int addCert(X509* x, bool dup);
  int addCertBuff(const void* der, int len);
  virtual void clean();

  // Look-ups: null when nothing matches.
  TVyX509* containsCert(TVyX509* cert) const;
  TVyX509* find(const ASN1_OCTET_STRING* keyID) const { return byKeyID(keyID); }
  TVyX509* byKeyID(const ASN1_OCTET_STRING* keyID) const;
  TVyX509* byKeyIDStr(const TCString& keyID) const;
  TVyX509* bySubject(const X509_NAME* name) const;
  TVyX509* byIssuerAnSerial(const PKCS7_ISSUER_AND_SERIAL* ias, int from) const;
  TVyX509* byIssuer(const X509_NAME* name, int from) const;
  TVyX509* containsStartCertificate() const;
  TVyX509* findSigner(TVyX509* cert) const;
  // Extends a chain (a list whose first certificate is its start) with the
  // signers found here, up to and without the self-issued top; its count.
  int fillChain(TVyX509List& chain) const;

  int merge(const TVyX509List* other);
  int fromStack(const STACK_OF(X509) * stack);
  int toStack(STACK_OF(X509) * stack) const;
  STACK_OF(X509) * certsStack();
  STACK_OF(X509) * getStack();
  void sk_remove(TVyX509* cert);

  // PKCS#7 forms: a signedData without signers whose certificates are the list's.
  PKCS7* toP7() const;
  bool fromP7(const PKCS7* p7);
  // The same over message objects: false for an empty list; an empty message
  // becomes that signedData, one that holds a message gets the certificates added.
  // Both are defined with the messages (core/pkcs7/x509_list_pkcs7.cpp).
  bool toPKCS7(TVyXPkcs7& p7) const;
  // Empties the list and takes the message's certificates; true when any.
  bool fromPKCS7(const TVyXPkcs7& p7);
  bool readP7(const TCString& fileName);
  bool writeP7(const TCString& fileName, bool pem) const;
  bool appendP7(const TCString& fileName, bool pem) const;
  // DER of the PKCS#7 form (the caller frees it with OPENSSL_free); null for an empty list.
  unsigned char* toBin(unsigned int& len) const;
  // 0, or vyrc::kAsn1DecodeFailed when the bytes are no PKCS#7 or hold no certificate.
  unsigned fromBin(const unsigned char* der, unsigned int len);

  // PEM certificate files; reading keeps the file's duplicates.
  bool read_from_pem(const char* fileName);
  bool write_to_pem(const char* fileName) const;

 private:
  // The look-up index, built from the list in list order so that a key
  // answers the first certificate that has it. Adding at the end extends
  // it; any other change the list makes (insert before the end, remove,
  // free, replace) has it built again at the next look-up, and so does a
  // change behind its back: a count that moved (removeAll) or an item whose
  // certificate was replaced in place (it holds another X509 now).
  void syncIndex() const;
  bool indexIsCurrent() const;
  void appendToIndex(TVyX509* cert) const;
  void dropIndex() const;

  STACK_OF(X509)* stack_ = nullptr;
  mutable bool indexValid_ = false;
  mutable std::unordered_map<std::string, TVyX509*> bySki_;      // subjectKeyIdentifier bytes
  mutable std::unordered_map<std::string, TVyX509*> byKeyText_;  // key identifier text (getKeyIDStr)
  mutable std::unordered_map<unsigned long, std::vector<TVyX509*>> bySubject_;  // subject hash
  // Per position: the item and the certificate it held when indexed.
  mutable std::vector<std::pair<const TVyX509*, const X509*>> indexed_;
};

// An owning list of PKI objects of any class: an object replaces the one of
// the same class and database identifier.
class TVyX509AnyList : public TVyX509BaseList {
 public:
  TVyX509AnyList() = default;
  ~TVyX509AnyList() override;

  int insert(TVyX509Base* obj) override;
  void freeItem(void* item) override;
  void* atRemoveItem(int i) override;

  TVyX509Base* findObject(int classType, const TCASN1Integer& serial) const;
  TVyX509Base* findObject(int classType, const TCASN1OctetString& keyID) const;
  TVyX509Base* findObject(int classType, const TCString& dbID) const;
  TVyX509Base* findIssuer(const TCASN1OctetString& keyID) const;
  int selectBySerilal(const TCASN1Integer& serial, TVyX509AnyList& out) const;
  int selectBySerilalStr(const char* hexSerial, TVyX509AnyList& out) const;
  void moveFrom(TVyX509BaseList* other);

 private:
  static std::string identityOf(TVyX509Base* obj);
  void unindex(const TVyX509Base* obj);
  // Rebuilds the index when items came or went behind its back (removeAll).
  void syncIndex();

  std::unordered_map<std::string, TVyX509Base*> byIdentity_;
  std::unordered_map<const TVyX509Base*, std::string> identities_;
};
