// A certificate object just big enough to drive the object base: DER and PEM
// through the crypto library, names, key identifier, extensions, public key.
#pragma once

#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "core/ext/x509v3_ext_list.h"
#include "core/objects/class_table.h"
#include "core/objects/pki_base.h"

// The wrapped X509 and its extension list are set together in take and dropped together in free,
// so a null x_ is the single test for "no certificate" in the accessors.
class TestCertObject : public TVyX509Base {
 public:
  explicit TestCertObject(int classType = kVyXClassCertificate) { init(classType); }
  // The qualified call names this class's own free, since virtual dispatch in a destructor reaches
  // no further than the class being destroyed.
  ~TestCertObject() override { TestCertObject::free(); }

  bool empty() const override { return x_ == nullptr; }
  // Both X509_free and delete accept null, so a second call or a call on an empty object does
  // nothing harmful to the two pointers.
  void free() override {
    X509_free(x_);
    x_ = nullptr;
    delete exts_;
    exts_ = nullptr;
    clean();
  }
  int derSize() const override { return x_ == nullptr ? 0 : i2d_X509(x_, nullptr); }
  int _do_i2d(unsigned char* out) override {
    // i2d_X509 moves the pointer it is given past the written bytes, so it works on a copy.
    unsigned char* p = out;
    return x_ == nullptr ? 0 : i2d_X509(x_, &p);
  }
  const unsigned char* _do_d2i(const unsigned char* p, int size) override {
    // The parse comes before take, so bytes that fail to parse leave the previous certificate in
    // place. On success p has moved past the certificate, and that end position is the result.
    X509* x = d2i_X509(nullptr, &p, size);
    if (x == nullptr) return nullptr;
    take(x);
    return p;
  }
  bool pem_read(BIO* bio) override {
    X509* x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    if (x == nullptr) return false;
    take(x);
    return true;
  }
  bool pem_write(BIO* bio) const override { return x_ != nullptr && PEM_write_bio_X509(bio, x_) == 1; }
  X509_NAME* getSubjectName() const override { return x_ == nullptr ? nullptr : X509_get_subject_name(x_); }
  X509_NAME* getIssuerName() const override {
    // An attached issuer certificate takes precedence over the name inside this certificate; the
    // base class answers then, and also when there is no certificate.
    return issuerCrt_ != nullptr || x_ == nullptr ? TVyX509Base::getIssuerName() : X509_get_issuer_name(x_);
  }
  TCASN1OctetString getKeyID() const override {
    const ASN1_OCTET_STRING* s = x_ == nullptr ? nullptr : X509_get0_subject_key_id(x_);
    return s == nullptr ? TCASN1OctetString() : TCASN1OctetString(const_cast<ASN1_OCTET_STRING*>(s), true);
  }
  TCASN1OctetString getIssuerKeyID() const override {
    const ASN1_OCTET_STRING* s = x_ == nullptr ? nullptr : X509_get0_authority_key_id(x_);
    return s == nullptr ? TCASN1OctetString() : TCASN1OctetString(const_cast<ASN1_OCTET_STRING*>(s), true);
  }
  TX509v3ExtList* getExtList() const override { return exts_; }
  X509_PUBKEY* getX509_PUBKEY() const override { return x_ == nullptr ? nullptr : X509_get_X509_PUBKEY(x_); }
  int algID_nid() const override { return x_ == nullptr ? 0 : X509_get_signature_nid(x_); }

 private:
  // Takes ownership of x and releases the old certificate first. x_ must be set before the next
  // two lines, which read the extensions and the public key from it.
  void take(X509* x) {
    free();
    x_ = x;
    exts_ = new TX509v3ExtList(X509_get0_extensions(x_));
    setPubKey(X509_get_pubkey(x_));
  }
  X509* x_ = nullptr;
  TX509v3ExtList* exts_ = nullptr;
};
