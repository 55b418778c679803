/*
 * Wraps one NSKZ signed envelope, p7_, as an object that is decoded, signed, verified, converted
 * from a plain PKCS#7 message and made to carry a code or rejection record in its tag. The
 * envelope identifies its signers by subject key identifier, so most checks go from a signer's
 * identifier to a certificate in issuers_. That list is a cache filled on first use from the
 * certificates in the envelope, and initCertList with a lookup adds those the envelope lacks. Code
 * that replaces p7_ has to clean issuers_ too, or signers of the former envelope would be matched
 * against the new one.
 */
#include "core/nskz/nskz_pkcs7.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <algorithm>
#include <cstring>

#include "core/common/ca_result_codes.h"
#include "core/common/core_log.h"
#include "core/common/core_translate.h"
#include "core/common/shared_texts.h"
#include "core/csp_contract/csp_contract.h"
#include "core/ext/x509v3_ext.h"
#include "core/keys/private_evp_key.h"
#include "core/objects/class_table.h"
#include "core/pkcs7/pkcs7_message.h"
#include "core/x509/certs_chain.h"
#include "core/x509/x509_cert.h"
#include "core/x509/x509_html.h"
#include "core/x509/x509_key_finder.h"

namespace {

// A non-null result has an X509 in it, so the signing and verifying methods use getCert() without
// testing it again. A null object also gives null.
TVyX509* asCert(TVyX509Base* object) {
  auto* cert = dynamic_cast<TVyX509*>(object);
  return cert != nullptr && cert->getCert() != nullptr ? cert : nullptr;
}

}  // namespace

TCRejectReqPars::TCRejectReqPars(const char* t, unsigned short v) : value(v) {
  // strncpy writes no terminator when t has kTextRoom or more characters, which is why getSize
  // measures with strnlen and the same bound.
  if (t != nullptr) std::strncpy(text, t, kTextRoom);
}

// The 6 bytes are what precedes the text in the stored record, whose terminator is not counted:
// the text "abc" gives 9.
int TCRejectReqPars::getSize() const { return static_cast<int>(strnlen(text, kTextRoom)) + 6; }

void TCRejectReqPars::tailTextZero(int length) {
  // Puts back the terminator that getSize leaves out: a record of 9 bytes has 3 characters, so
  // text[3] becomes zero. A record shorter than 6 bytes gives an empty text instead of a negative
  // index.
  if (length <= kMaxSize) text[std::max(length - 6, 0)] = '\0';
}

TVyXNPkcs7::TVyXNPkcs7() {
  TVyXNPkcs7::init(kVyXClassNskzPkcs7);
  p7_ = NSKZ_PKCS7_new();
}

TVyXNPkcs7::TVyXNPkcs7(const NSKZ_PKCS7* p7) {
  TVyXNPkcs7::init(kVyXClassNskzPkcs7);
  TVyXNPkcs7::set(p7);
}

// The issuer list is not copied. The new object builds its own from the envelope's certificates,
// so those that a lookup had supplied to the other object are not carried over.
TVyXNPkcs7::TVyXNPkcs7(const TVyXNPkcs7& other) : TVyX509Base() {
  TVyXNPkcs7::init(kVyXClassNskzPkcs7);
  TVyXNPkcs7::set(other.p7_);
}

TVyXNPkcs7::TVyXNPkcs7(const char* fileName) {
  TVyXNPkcs7::init(kVyXClassNskzPkcs7);
  read(fileName);
}

TVyXNPkcs7::~TVyXNPkcs7() { TVyXNPkcs7::free(); }

void TVyXNPkcs7::init(int classType) { TVyX509Base::init(classType); }

NSKZ_PKCS7* TVyXNPkcs7::get(bool dup) const { return dup && p7_ != nullptr ? NSKZ_PKCS7_dup(p7_) : p7_; }

// Stores a copy, so p7 stays with the caller. issuers_ is left as it is, which is why the decoding
// methods clean it before they call this.
void TVyXNPkcs7::set(const NSKZ_PKCS7* p7) {
  NSKZ_PKCS7_free(p7_);
  p7_ = p7 == nullptr ? nullptr : NSKZ_PKCS7_dup(const_cast<NSKZ_PKCS7*>(p7));
}

bool TVyXNPkcs7::empty() const { return signedRecord() == nullptr || NSKZ_PKCS7_get_data(signedRecord()) == nullptr; }

void TVyXNPkcs7::free() {
  issuers_.clean();
  NSKZ_PKCS7_free(p7_);
  p7_ = nullptr;
}

// Afterwards p7_ is null, not a new envelope as after the default constructor: addCert then does
// nothing and signing returns kContainerEmpty until an envelope is set, read or imported.
void TVyXNPkcs7::clean() {
  free();
  init(getClass());
}

int TVyXNPkcs7::derSize() const { return p7_ == nullptr ? 0 : i2d_NSKZ_PKCS7(p7_, nullptr); }

int TVyXNPkcs7::_do_i2d(unsigned char* out) {
  // i2d moves the pointer it is given past the written bytes, so it gets a local one. With a null
  // out it only returns the size.
  unsigned char* cursor = out;
  return p7_ == nullptr ? 0 : i2d_NSKZ_PKCS7(p7_, out == nullptr ? nullptr : &cursor);
}

const unsigned char* TVyXNPkcs7::_do_d2i(const unsigned char* p, int size) {
  if (p == nullptr || size <= 0) return nullptr;
  const unsigned char* cursor = p;
  // Decoding goes into a separate envelope, so bad input leaves the held one and its issuer list
  // untouched. The returned cursor points just past the bytes used, so that a caller can go on
  // with what follows.
  NSKZ_PKCS7* decoded = d2i_NSKZ_PKCS7(nullptr, &cursor, size);
  if (decoded == nullptr) return nullptr;
  issuers_.clean();  // the signers of what was held before are no signers of this
  set(decoded);
  NSKZ_PKCS7_free(decoded);
  return cursor;
}

bool TVyXNPkcs7::pem_write(BIO* bio) const { return p7_ != nullptr && PEM_write_bio_NSKZ_PKCS7(bio, p7_) == 1; }

bool TVyXNPkcs7::pem_read(BIO* bio) {
  NSKZ_PKCS7* p7 = PEM_read_bio_NSKZ_PKCS7(bio, nullptr, nullptr, nullptr);
  if (p7 == nullptr) return false;
  issuers_.clean();
  set(p7);
  NSKZ_PKCS7_free(p7);
  return true;
}

// ---- signers and certificates

TCASN1OctetString TVyXNPkcs7::getSignerKeyID(int i) const {
  ASN1_OCTET_STRING* id = NSKZ_PKCS7_get_signer_key_id(p7_, i);
  return id == nullptr ? TCASN1OctetString() : TCASN1OctetString(id, true);
}

int TVyXNPkcs7::numCert() const { return NSKZ_PKCS7_num_certs(p7_); }

STACK_OF(X509) * TVyXNPkcs7::getCertStack() const { return NSKZ_PKCS7_get_certs(p7_); }

TVyX509* TVyXNPkcs7::getCert(int i) const {
  X509* x = NSKZ_PKCS7_get_cert(p7_, i, true);
  return x == nullptr ? nullptr : new TVyX509(x);
}

// The certificate object keeps its own X509: the envelope always takes a copy.
void TVyXNPkcs7::addCert(TVyX509* cert, bool) {
  if (p7_ == nullptr || cert == nullptr || cert->getCert() == nullptr) return;
  X509* x = X509_dup(cert->getCert());
  // When the envelope refuses the copy, for instance because it has a certificate of the same
  // issuer and serial number, the copy is still ours to free.
  if (x != nullptr && NSKZ_PKCS7_add_certificate(p7_, x) != 1) X509_free(x);
}

int TVyXNPkcs7::loadCertChain(TCXCertsChain& chain) const {
  for (int i = 0; i < numCert(); ++i)
    if (TVyX509* cert = getCert(i); cert != nullptr) chain.addCert(cert, false);
  return chain.getCount();
}

// Returns the number of certificates now in the envelope, not the number added: those already
// there are counted and duplicates are skipped.
int TVyXNPkcs7::assignCertChain(const TCXCertsChain& chain) {
  for (int i = 0; i < chain.getCount(); ++i) addCert(chain.at(i), true);
  return numCert();
}

TVyX509List& TVyXNPkcs7::issuers() const {
  // An empty list counts as not yet built, so an envelope without certificates is tried again on
  // each call. addCert does not touch issuers_, so a certificate added after the list was filled
  // is missing from it until the list is built again.
  if (issuers_.getCount() == 0) const_cast<TVyXNPkcs7*>(this)->initCertList(nullptr, nullptr);
  return issuers_;
}

// Takes the envelope's own certificates first, then asks lookup for each signer whose key
// identifier is still unmatched. A result from kErrorBase up stops the work, with the certificates
// found so far kept; a lower one does not, and the last lookup's result is returned.
unsigned TVyXNPkcs7::initCertList(CertLookup lookup, void* user) {
  if (numCert() > 0) issuers_.fromStack(getCertStack());
  if (lookup == nullptr) return 0;
  unsigned result = 0;
  for (int i = 0; i < numOfSign(); ++i) {
    ASN1_OCTET_STRING* keyID = NSKZ_PKCS7_get_signer_key_id(p7_, i);
    if (keyID == nullptr) return vyrc::kParameterMissing;
    if (issuers_.byKeyID(keyID) != nullptr) continue;
    TVyX509 cert;
    result = lookup(&cert, user, TCASN1OctetString(keyID, true));
    if (result >= vyrc::kErrorBase) return result;
    // cert lives only for this pass of the loop, so the list must hold a copy.
    issuers_.addCert(&cert, true);
  }
  return result;
}

TVyX509* TVyXNPkcs7::lastIssuer() const {
  TVyX509List& list = issuers();
  return list.getCount() == 0 ? nullptr : list.last();
}

TVyX509Base* TVyXNPkcs7::getIssuerCrt() const {
  // The last certificate of the list stands for the issuer, here as in getIssuerName and
  // getIssuerKeyID.
  TVyX509* last = lastIssuer();
  return last != nullptr ? last : TVyX509Base::getIssuerCrt();
}

TVyX509Base* TVyXNPkcs7::getIssuerCrtNum(int i) const {
  TVyX509List& list = issuers();
  if (list.getCount() == 0) return TVyX509Base::getIssuerCrtNum(i);
  return list.at(i);
}

int TVyXNPkcs7::getIssuersCount() const { return issuers().getCount(); }

TCASN1OctetString TVyXNPkcs7::getIssuerKeyID() const {
  if (TVyX509* last = lastIssuer(); last != nullptr) return last->getKeyID();
  return getSignerKeyID(numOfSign() - 1);
}

X509_NAME* TVyXNPkcs7::getIssuerName() const {
  TVyX509* last = lastIssuer();
  return last == nullptr ? nullptr : last->getIssuerName();
}

TVyX509* TVyXNPkcs7::findIssuerBySignNumber(int i) const {
  // i counts signers, not entries of the issuer list, whose order may differ. Null also when the
  // signer's certificate is not in the list.
  ASN1_OCTET_STRING* keyID = NSKZ_PKCS7_get_signer_key_id(p7_, i);
  return keyID == nullptr ? nullptr : issuers().byKeyID(keyID);
}

NSKZ_PKCS7_SIGNER_INFO* TVyXNPkcs7::findSignByCertificate(TVyX509* cert) const {
  if (cert == nullptr || signedRecord() == nullptr) return nullptr;
  // Matches by key identifier alone and does not check the signature, so two certificates of the
  // same key find the same signer info.
  return NSKZ_PKCS7_find_signer_by_ski(signedRecord()->signer_info, cert->getSubjectKeyID());
}

unsigned TVyXNPkcs7::initIssuerIDList(TCStringList& list, bool withStart) {
  for (int i = 0; i < numOfSign(); ++i) {
    ASN1_OCTET_STRING* keyID = NSKZ_PKCS7_get_signer_key_id(p7_, i);
    if (keyID == nullptr) return vyrc::kParameterMissing;
    // A key identifier is binary and may contain zero bytes, hence the explicit length. Entries
    // are added to what list already holds, and those added before a failure stay.
    list.add(TCString(reinterpret_cast<const char*>(ASN1_STRING_get0_data(keyID)), ASN1_STRING_length(keyID)), 0,
             keyID);
  }
  if (withStart) {
    initCertList(nullptr, nullptr);
    for (TVyX509* cert : issuers_)
      if (cert->isStart()) list.add(cert->getIssuerKeyIDStr());
  }
  return 0;
}

int TVyXNPkcs7::detachServiceCertificates() {
  // Goes from the end so that a removal does not shift the entries still to be visited. Only the
  // cached list shrinks; the envelope keeps its certificates, and if no entry is left the next
  // issuers() call fills the list from them again.
  for (int i = issuers().getCount() - 1; i >= 0; --i)
    if (findSignByCertificate(issuers_.at(i)) == nullptr) issuers_.atFree(i);
  return issuers_.getCount();
}

int TVyXNPkcs7::attachStartCerts() {
  int count = 0;
  for (TVyX509* cert : issuers()) {
    if (!cert->isStart()) continue;
    ++count;
    if (!cert->getLockPassword().empty()) setLockPassword(cert->getLockPassword().c_str());
    // Changes the envelope and not issuers_, so the loop over the list stays valid. count includes
    // certificates the envelope already had.
    addCert(cert, true);
  }
  return count;
}

// ---- confirmation

bool TVyXNPkcs7::isConfirmingSigner(TVyX509* cert) {
  if (cert == nullptr || cert->getCert() == nullptr || confirmingCA_ == nullptr || confirmingCA_->getCert() == nullptr)
    return false;
  // Having a signer info with the right key identifier is not enough: the signature itself must
  // verify, for which verifyNSKZRequest returns 0.
  if (findSignByCertificate(cert) == nullptr || verifyNSKZRequest(p7_, cert->getCert()) != 0) return false;
  X509* ca = confirmingCA_->getCert();
  if (X509_cmp(ca, cert->getCert()) == 0) return true;
  EVP_PKEY* caKey = X509_get0_pubkey(ca);
  // X509_check_issued compares names and extensions but not the signature, so X509_verify with the
  // CA's key has to follow. Only a certificate issued directly by confirmingCA_ passes, or that CA
  // itself through the comparison above.
  const bool issued = X509_check_issued(ca, cert->getCert()) == X509_V_OK && caKey != nullptr &&
                      X509_verify(cert->getCert(), caKey) == 1;
  // A failed check leaves entries in OpenSSL's error queue that a later caller could take for its
  // own. This empties the thread's whole queue, including earlier entries.
  ERR_clear_error();
  return issued;
}

unsigned TVyXNPkcs7::getConfirmInfo() {
  unsigned flags = 0;
  for (TVyX509* cert : issuers()) {
    if (!isConfirmingSigner(cert)) continue;
    const bool signsRequests = cert->canSignRequests();
    // The flags of all confirming signers are combined. An owner's certificate that may also sign
    // requests is reported as kConfirmRA or kConfirmRequestSigner, not as kConfirmOwnCert.
    if (isSelfRequest(cert) && !signsRequests) flags |= kConfirmOwnCert;
    if (signsRequests) flags |= cert->isRA(true) ? kConfirmRA : kConfirmRequestSigner;
    if (cert->canSignRevRequests()) flags |= kConfirmRevocationSigner;
  }
  return flags;
}

TVyX509* TVyXNPkcs7::isRAConfirmed(bool strict) {
  // The role is tested first, which spares the signature check for other certificates. The result
  // belongs to issuers_ and must not be used after that list is cleaned.
  for (TVyX509* cert : issuers())
    if (cert->isRA(strict) && isConfirmingSigner(cert)) return cert;
  return nullptr;
}

// ---- signing and verification

bool TVyXNPkcs7::x509verifyRights(TVyX509Base* cert) {
  // The refusal is logged here, so callers need only return kNoIssuingRights.
  if (x509verifyRightsInt(cert)) return true;
  vyxLog(vyrc::kNoIssuingRights, vyxTr("Ключ владельца \"%s\" не имеет полномочий для удостоверения %s \"%s\""),
         cert == nullptr ? "" : cert->getCName().c_str(), getVyXGI_caption(getClass()), getCName().c_str());
  return false;
}

unsigned TVyXNPkcs7::x509Sign(TVyX509Base* signer) {
  if (p7_ == nullptr) return vyrc::kContainerEmpty;
  TVyX509* cert = asCert(signer);
  if (cert == nullptr) return vyrc::kParameterMissing;
  if (!x509verifyRights(cert)) return vyrc::kNoIssuingRights;
  TCPrivateEVPKey* key = findVyXPrivateKey(cert->getCSP(), cert->getSubjectKeyID());
  if (key == nullptr || key->get() == nullptr) return vyrc::kPrivateKeyMissing;
  // The last argument keeps the signer's certificate out of the envelope. Unless it is added with
  // addCert or supplied by a lookup, verifyAll will not find it.
  return signNSKZRequestEx(p7_, cert->getCert(), key->get(), key->sign_md(), false) == 1 ? 0 : vyrc::kSignFailed;
}

unsigned TVyXNPkcs7::x509SignInt(TVyX509Base* signer, bool checkRights) {
  if (p7_ == nullptr) return vyrc::kContainerEmpty;
  TVyX509* cert = asCert(signer);
  if (cert == nullptr) return vyrc::kParameterMissing;
  if (checkRights && !x509verifyRights(cert)) return vyrc::kNoIssuingRights;
  if (cert->getCSP() == nullptr) return vyrc::kParameterMissing;
  // Uses the signing key that the certificate's CSP offers, where x509Sign searches by the subject
  // key identifier.
  TCPrivateEVPKey* key = cert->getCSP()->signPrivateKey();
  if (key == nullptr || key->get() == nullptr) return vyrc::kPrivateKeyMissing;
  return signNSKZRequestEx(p7_, cert->getCert(), key->get(), key->sign_md(), false) == 1 ? 0 : vyrc::kSignFailed;
}

unsigned TVyXNPkcs7::x509verify(TVyX509Base* signer) {
  if (p7_ == nullptr) return vyrc::kContainerEmpty;
  TVyX509* cert = asCert(signer);
  if (cert == nullptr) return vyrc::kParameterMissing;
  // Rights come before the signature, so a correct signature by a certificate without them still
  // yields kNoIssuingRights.
  if (!x509verifyRights(cert)) return vyrc::kNoIssuingRights;
  return verifyNSKZRequest(p7_, cert->getCert());
}

unsigned TVyXNPkcs7::verifyAll(int& index) {
  // This start value makes an envelope without signers fail. On failure index is the signer at
  // fault; after a full pass it equals numOfSign(). Signers whose certificates are not in the
  // envelope need initCertList with a lookup beforehand.
  unsigned result = vyrc::kSignatureInvalid;
  for (index = 0; index < numOfSign(); ++index) {
    ASN1_OCTET_STRING* keyID = NSKZ_PKCS7_get_signer_key_id(p7_, index);
    if (keyID == nullptr) return vyrc::kParameterMissing;
    TVyX509* cert = issuers().byKeyID(keyID);
    if (cert == nullptr) return vyrc::kCertificateNotFound;
    result = x509verify(cert);
    if (result >= vyrc::kErrorBase) break;
  }
  return result;
}

unsigned TVyXNPkcs7::importP7(TVyXPkcs7& p7, bool addCert) {
  X509* signer = nullptr;
  for (int i = 0; i < std::max(p7.numCert(), 0); ++i) {
    signer = p7.getX509(i, false);
    // Stops at the first certificate that is not a plain CA: for a CA followed by a user
    // certificate it takes the second. If all are CAs, the last one remains as signer.
    if (X509_check_ca(signer) != 1) break;
  }
  if (signer == nullptr) return vyrc::kCertificateNotFound;
  ASN1_OCTET_STRING* content = p7.getOctetString();
  if (content == nullptr) return vyrc::kContainerEmpty;
  PKCS7_SIGNER_INFO* si = p7.findSignerInfo(signer);
  if (si == nullptr) return vyrc::kNoMatchingSignature;
  NSKZ_PKCS7* made = createNSKZRequest(content, signer, si);
  if (made == nullptr) return vyrc::kOperationFailed;
  if (addCert) {
    // signer is borrowed from p7, so the envelope needs a copy of its own. Failing to add it does
    // not fail the import.
    X509* copy = X509_dup(signer);
    if (copy != nullptr && NSKZ_PKCS7_add_certificate(made, copy) != 1) X509_free(copy);
  }
  // The held envelope is given up only now that the new one is complete, so each failure above
  // leaves this object unchanged. made is stored directly, without the copy that set would make.
  issuers_.clean();
  NSKZ_PKCS7_free(p7_);
  p7_ = made;
  return 0;
}

// The signer info carries the source's signature and its algorithm; it holds
// no key, so that signing the envelope again never touches it.
NSKZ_PKCS7* createNSKZRequest(ASN1_OCTET_STRING* data, X509* cert, PKCS7_SIGNER_INFO* si) {
  if (data == nullptr || cert == nullptr || si == nullptr) return nullptr;
  EVP_PKEY* pub = X509_get_pubkey(cert);
  if (pub == nullptr) return nullptr;
  NSKZ_PKCS7* p7 = NSKZ_PKCS7_new();
  NSKZ_PKCS7_SIGNER_INFO* made = nullptr;
  // The public key is enough here, since nothing is signed: NSKZ_PKCS7_add_signature only sets up
  // the signer info, and the source's signature goes into it below.
  bool ok = p7 != nullptr && NSKZ_PKCS7_set_type(p7, NID_pkcs7_signed) == 1 &&
            NSKZ_PKCS7_content_new(p7, NID_pkcs7_data) == 1 &&
            (made = NSKZ_PKCS7_add_signature(p7, cert, pub, nullptr)) != nullptr &&
            NSKZ_PKCS7_set_data(p7->d.sign, ASN1_STRING_get0_data(data), ASN1_STRING_length(data)) == 1;
  if (ok) {
    EVP_PKEY_free(made->pkey);
    made->pkey = nullptr;
    // In PKCS#7 a signature covers the signed attributes when there are any, so they must come
    // along unchanged for it to verify. Without attributes the count is not positive and auth_attr
    // stays as it is.
    STACK_OF(X509_ATTRIBUTE)* attrs = PKCS7_get_signed_attributes(si);
    for (int i = 0; ok && i < sk_X509_ATTRIBUTE_num(attrs); ++i) {
      if (made->auth_attr == nullptr) made->auth_attr = sk_X509_ATTRIBUTE_new_null();
      X509_ATTRIBUTE* copy = X509_ATTRIBUTE_dup(sk_X509_ATTRIBUTE_value(attrs, i));
      ok = made->auth_attr != nullptr && copy != nullptr && sk_X509_ATTRIBUTE_push(made->auth_attr, copy) > 0;
      if (!ok) X509_ATTRIBUTE_free(copy);
    }
    unsigned char* der = nullptr;
    // Stores the whole DER encoding of the octet string, with tag and length, not the bare
    // signature: 64 bytes of signature become 66, starting with 04 40.
    const int length = ok ? i2d_ASN1_OCTET_STRING(si->enc_digest, &der) : 0;
    ok = length > 0;
    // Passes der to enc_digest, so it is not freed here.
    if (ok) ASN1_STRING_set0(made->enc_digest, der, length);
    X509_ALGOR* alg = ok ? X509_ALGOR_dup(si->digest_enc_alg) : nullptr;
    ok = alg != nullptr;
    if (ok) {
      // The old algorithm is freed only once the copy exists, so that a failed copy leaves the
      // signer info whole for NSKZ_PKCS7_free.
      X509_ALGOR_free(made->sign_alg);
      made->sign_alg = alg;
    }
  }
  EVP_PKEY_free(pub);
  if (!ok) {
    NSKZ_PKCS7_free(p7);
    return nullptr;
  }
  return p7;
}

// ---- tag side data

bool TVyXNPkcs7::setTagData(const void* data, int length) {
  return NSKZ_PKCS7_set_tag_data(signedRecord(), data, length) == 1;
}

bool TVyXNPkcs7::getTagData(void* buffer, int* length) const {
  return NSKZ_PKCS7_get_tag_data(signedRecord(), buffer, length) == 1;
}

bool TVyXNPkcs7::setCode(long code) {
  const uint32_t v = static_cast<uint32_t>(code);
  // Fixes the byte order whatever the platform's: 0x01020304 is stored as 04 03 02 01. Only the
  // low 32 bits of code are kept.
  const unsigned char le[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                               static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
  return setTagData(le, sizeof le);
}

bool TVyXNPkcs7::getCode(long& code) const {
  code = 0;
  unsigned char le[4] = {};
  int length = sizeof le;
  const int r = NSKZ_PKCS7_get_tag_data(signedRecord(), le, &length);
  // A tag of exactly 4 bytes is a plain code; another length is tried as a rejection record, whose
  // code is returned instead. The value is read as unsigned, so where long has 64 bits a stored -1
  // comes back as 4294967295.
  if (r == 1 && length == 4) {
    code = static_cast<long>(le[0] | (le[1] << 8) | (le[2] << 16) | (static_cast<uint32_t>(le[3]) << 24));
    return true;
  }
  TCRejectReqPars pars;
  if (!getRejectPars(pars)) return false;
  code = static_cast<long>(pars.code);
  return true;
}

bool TVyXNPkcs7::setRejectInfo(const char* text, unsigned short value) {
  const TCRejectReqPars pars(text, value);
  // The tag gets the object's bytes as they lie in memory, cut after the last character of the
  // text.
  return setTagData(&pars, pars.getSize());
}

bool TVyXNPkcs7::getRejectPars(TCRejectReqPars& pars) const {
  // Goes in as the room available and comes back as the tag's real length. A tag longer than
  // kMaxSize is refused.
  int length = TCRejectReqPars::kMaxSize;
  if (!getTagData(&pars, &length)) return false;
  pars.tailTextZero(length);
  return true;
}

bool TVyXNPkcs7::isRejected(TCString* description) const {
  TCRejectReqPars pars;
  // A tag that can be read as a record is not yet a rejection; the code decides. description is
  // written only when the result is true.
  if (!getRejectPars(pars) || pars.code != carc::kRequestRejected) return false;
  if (description != nullptr) *description = getRejectDescription();
  return true;
}

TCString TVyXNPkcs7::getRejectDescription() const {
  TCRejectReqPars pars;
  TCString out;
  // The code is not tested here, so a text comes back for other readable tags too; ask isRejected
  // first.
  if (!getRejectPars(pars)) return out;
  if (pars.text[0] != '\0')
    out.printf(vyxTr("Регистрация запроса отклонена, пояснение:'%s'"), pars.text);
  else
    out = vyxTr("Регистрация запроса отклонена");
  return out;
}

// ---- views

TCString& TVyXNPkcs7::getSignersView(TCString& html, bool) {
  htmlAddSectionHeader(html, vyxTr("Запрос удостоверен"));
  html += vyxTr(
      "<table cellspaceing = 5 cellpadding = 1 ><tr><td><b>Владелец</b></td><td><b>ID ключа</b></td><td><b>Хеш</b>"
      "</td></tr>");
  for (TVyX509* cert : issuers()) {
    NSKZ_PKCS7_SIGNER_INFO* si = NSKZ_PKCS7_find_signer(signedRecord(), cert->getCert());
    // The table has a row for each certificate in the issuer list, signer or not. Without a signer
    // info the algorithm shown is that of the certificate's own signature.
    const int nid = si != nullptr && si->sign_alg != nullptr ? OBJ_obj2nid(si->sign_alg->algorithm)
                                                              : cert->signID_nid();
    const char* ln = VyX_OBJ_nid2ln(nid);
    // Names come from certificates and may contain markup characters, so each cell is escaped.
    html.cat_printf("<tr><td>%s</td><td>%s</td><td>%s</td></tr>", htmlEscape(cert->getCName().c_str()).c_str(),
                    htmlEscape(cert->getKeyIDStr().c_str()).c_str(),
                    htmlEscape(ln != nullptr ? ln : OBJ_nid2ln(nid)).c_str());
  }
  html += "</table>";
  return html;
}

TCString TVyXNPkcs7::getDescription() const {
  TCString out;
  out.printf(vyxTr("владелец: '%s'"), commonName().c_str());
  return out;
}
