// Certificates and requests of the CSP's container, chains of its own
// certificate, and verification of crypto-library objects under the CSP.
#include <openssl/x509.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "api/csp/record_copy.h"
#include "api/csp/update_step.h"
#include "api/csp/x509_csp.h"
#include "core/asn1/asn1_octet_string.h"
#include "core/common/result_codes.h"
#include "core/container/keys_context.h"
#include "core/container/obj_buffer.h"
#include "core/keys/private_evp_key.h"
#include "core/nskz/nskz_pkcs7.h"
#include "core/objects/pki_base.h"
#include "core/requests/x509_req.h"
#include "core/x509/certs_chain.h"
#include "core/x509/x509_cert.h"
#include "rtl/TCStringList.h"
#include "rtl/log.h"
#include "rtl/messages.h"
#include "rtl/translate.h"

namespace {

TCIdentifier identifierOf(const __VyX_CDSTUBigNum* id) { return TCIdentifier(id->data, id->length); }

unsigned copyRecord(const TCX509ObjBuffer* record, void* buf, unsigned* len) {
  return copyRecordData(record, buf, len, vyrc::kCertificateNotFound);
}

}  // namespace

// Adds the certificate inside an update step, so that the change is kept by the commit at the end
// and an early return leaves it uncommitted.
unsigned TVyX509Csp::putStorageCertificate(const void* der, unsigned len) {
  TVyXUpdateStep step(*container());
  const unsigned rc = ctx_->addCertificate(der, len);
  if (rc >= vyrc::kErrorBase) return rc;  // the step is abandoned
  const unsigned closed = step.commit();
  // A commit error wins. Otherwise the caller gets addCertificate's own code, which can be
  // non-zero without being an error, so test it against kErrorBase and not against 0.
  return closed >= vyrc::kErrorBase ? closed : rc;
}

// The context is updated only after a deletion that did not fail, and the code of that update then
// replaces the code of the deletion.
unsigned TVyX509Csp::deleteStorageCertificate(const __VyX_CDSTUBigNum* id) {
  if (id == nullptr) return vyrc::kParameterMissing;
  const unsigned rc = container()->deleteCertificate(identifierOf(id));
  return rc >= vyrc::kErrorBase ? rc : updateCtx();
}

// A null id asks for the container's own active certificate; any other id is looked up in the
// certificate list. Both ways end in copyRecord, which names kCertificateNotFound as the code for
// this kind of record.
unsigned TVyX509Csp::getStorageCertificate(void* buf, unsigned* len, const __VyX_CDSTUBigNum* id) {
  TCBaseUserKeysContext* ctx = container();
  if (id == nullptr) return copyRecord(ctx->getSelfActCrtBuff(), buf, len);
  const TCIdentifier wanted = identifierOf(id);
  return copyRecord(static_cast<TCX509ObjBuffer*>(ctx->certificates().findById(&wanted)), buf, len);
}

unsigned TVyX509Csp::getDefRootCertificate(void* buf, unsigned* len) {
  return copyRecord(container()->getRootCrtBuff(), buf, len);
}

namespace {

// Calls back with the DER bytes and the identifier of each record of the
// list, in list order, until the callback answers non-zero.
unsigned enumRecords(TCSBaseKeysList& list, TVyXEnumStorageFunc callback, void* user) {
  if (callback == nullptr) return 0;  // nothing to call
  for (int i = 0; i < list.getCount(); ++i) {
    auto* record = static_cast<TCX509ObjBuffer*>(list.at(i));
    // Records without bytes are passed over, so the callback may run fewer times than the list's
    // count.
    if (record == nullptr || record->getSize() <= 0) continue;
    __VyX_CDSTUBigNum id{};
    const TCIdentifier& ident = record->id();
    // The length is stored in one byte, so a longer identifier is cut to its first 255 bytes.
    // Without the limit a 300-byte identifier would be stored as length 44 (300 - 256).
    id.length = static_cast<uint8_t>(std::min(ident.getSize(), 255));
    std::memcpy(id.data, ident.buffPtr(), id.length);
    // A non-zero answer just ends the walk; the function still returns 0, so the caller cannot
    // tell a stopped walk from a full one by the code.
    if (callback(user, record->buffPtr(), record->getSize(), &id) != 0) break;
  }
  return 0;
}

}  // namespace

unsigned TVyX509Csp::enumStorageCerts(TVyXEnumStorageFunc callback, void* user) {
  return enumRecords(container()->certificates(), callback, user);
}

unsigned TVyX509Csp::enumStorageReqs(TVyXEnumStorageFunc callback, void* user) {
  return enumRecords(container()->requests(), callback, user);
}

unsigned TVyX509Csp::putStorageRequest(const void* der, unsigned len, int classType) {
  const unsigned rc = container()->addRequest(der, len, classType, false);
  return rc >= vyrc::kErrorBase ? rc : updateCtx();
}

// Adds the request, updates the context if that went well, and reports the first failure of the
// two through logError. The result is true for any code below kErrorBase. A null req is passed on
// to the container and gives an empty name in the log text.
bool TVyX509Csp::addRequest(const TVyX509Req* req, bool flag) {
  unsigned rc = container()->addRequest(req, flag);
  if (rc < vyrc::kErrorBase) rc = updateCtx();
  TCString text;
  const TCString cn = req == nullptr ? TCString() : const_cast<TVyX509Req*>(req)->getCName();
  text.printf(vlmTranslateString("Добавление в контейнер запроса на сертификат \"%s\""), cn.c_str());
  return logError(text.c_str(), rc);
}

bool TVyX509Csp::addCertificate(const TVyX509* constCert, bool force) {
  auto* cert = const_cast<TVyX509*>(constCert);
  if (cert == nullptr) return false;
  // Without force, a certificate whose subject key identifier is already in the container counts
  // as done: the answer is true and nothing is written or logged. A certificate with no such
  // identifier goes on to be stored.
  if (!force && cert->getSubjectKeyID() != nullptr && container()->certificates().byKeyID(cert->getSubjectKeyID()))
    return true;
  TVyAsn1DER der;
  if (!cert->i2der(der)) return false;
  const unsigned rc = putStorageCertificate(der.data, static_cast<unsigned>(der.size));
  TCString text;
  text.printf(vlmTranslateString("Добавление в контейнер сертификата \"%s\""), cert->getCName().c_str());
  if (!logError(text.c_str(), rc)) return false;
  // The root flag picks the first word of the message and, inverted, the argument that asks for
  // the kind description.
  const bool root = cert->isRootCA();
  // Each certificate is named by its own serial number.
  VY_HLogFmtText(vyrc::kCertificateAdded,
                 vlmTranslateString("%s ключей %s владельца \"%s\", серийный номер %s, успешно записан в контейнер"),
                 vlmTranslateString(root ? "Корневой сертификат" : "Сертификат"),
                 TCString(cert->getKindDescirption(!root)).trim().c_str(), cert->getCName().c_str(),
                 cert->getSerialStr().c_str());
  return true;
}

int TVyX509Csp::reqCount() { return container()->requests().getCount(); }

TVyX509Req* TVyX509Csp::getReqAt(int i) { return container()->requests().asTVyX509Req(i); }

// Collects the requests that still wait for their key to come into use: one whose identifier is
// found among the active keys is left out. The result is the size of ids, so entries the caller
// had put there before are counted too.
int TVyX509Csp::getReqsIDList(TCStringList& ids) {
  TCBaseUserKeysContext* ctx = container();
  TCSBaseKeysList& requests = ctx->requests();
  for (int i = 0; i < requests.getCount(); ++i) {
    auto* record = static_cast<TCX509ObjBuffer*>(requests.at(i));
    if (ctx->activeKeys().findById(&record->id()) == nullptr) ids.add(record->id().asHex());
  }
  return ids.count();
}

// Makes no updateCtx call, unlike deleteStorageCertificate.
unsigned TVyX509Csp::deleteAllKeyData(const TCASN1OctetString& keyId) {
  return container()->deleteAllKeyData(TCIdentifier(keyId));
}

unsigned TVyX509Csp::getCertificate(TVyX509& out, const TCASN1OctetString& keyId) {
  TVyX509* found = container()->findCert(keyId);
  if (found == nullptr || found->getCert() == nullptr) return vyrc::kCertificateNotFound;
  // The duplicate gives out an X509 of its own, so that it does not share the one held by the
  // container's certificate.
  out.setCert(X509_dup(found->getCert()));
  return 0;
}

// Plain-function form of getCertificate for callers that carry the CSP as a void pointer. The cast
// checks nothing, so csp must have been made from a TVyX509Csp pointer.
unsigned getCspCertificateDefFunc(TVyX509* out, void* csp, const TCASN1OctetString& keyId) {
  if (out == nullptr || csp == nullptr) return vyrc::kParameterMissing;
  return static_cast<TVyX509Csp*>(csp)->getCertificate(*out, keyId);
}

// The chain starts from the certificate getSelfCrt answers, which may be the key-agreement one
// when there is no active signing certificate.
unsigned TVyX509Csp::loadChain(TCXCertsChain& chain) {
  TVyX509* own = getSelfCrt();
  if (own == nullptr) return vyrc::kCertificateNotFound;
  return container()->certificates().loadChain(&chain, own);
}

// Counts the certificates for which addCertificate answers true. Without force this includes those
// already in the container, so the result is not the number of new records. One failure does not
// stop the rest.
int TVyX509Csp::saveCrtChain(TCXCertsChain* chain, bool force) {
  if (chain == nullptr) return 0;
  int added = 0;
  for (int i = 0; i < chain->getCount(); ++i)
    if (addCertificate(chain->at(i), force)) ++added;
  return added;
}

// Both certificates are duplicated because the wrappers take an X509 of their own, and the caller
// keeps its pair. The signer is bound to this CSP before the check, so the order of setCSP and
// x509verify matters.
unsigned TVyX509Csp::verifyOSSL_X509(X509* cert, X509* issuer) {
  if (cert == nullptr || issuer == nullptr) return vyrc::kParameterMissing;
  TVyX509 subject(X509_dup(cert));
  TVyX509 signer(X509_dup(issuer));
  signer.setCSP(this);
  return subject.x509verify(&signer);
}

unsigned TVyX509Csp::verifyOSSL_P7(NSKZ_PKCS7* p7, X509* signerCert) {
  if (p7 == nullptr || signerCert == nullptr) return vyrc::kParameterMissing;
  TVyXNPkcs7 message(p7);
  TVyX509 signer(X509_dup(signerCert));
  signer.setCSP(this);
  return message.x509verify(&signer);
}

// Returns the code it was given, so a caller can log and return in one statement. Codes below
// kErrorBase and a null format skip the formatting as well as the log.
unsigned TVyX509Csp::iLogError(unsigned code, const char* format, ...) {
  if (code < vyrc::kErrorBase || format == nullptr) return code;
  va_list ap;
  va_start(ap, format);
  TCString text;
  text.vprintf(format, ap);
  va_end(ap);
  logError(text.c_str(), code);
  return code;
}

// Answers whether the code is a success, which lets callers return it directly. Codes below
// kErrorBase, warnings included, are true and leave no log line.
bool TVyX509Csp::logError(const char* text, unsigned code) {
  if (code < vyrc::kErrorBase) return true;
  VY_HLogFmtText(code, "%s. %s", text == nullptr ? "" : text, VRTL_GetTextMessage(code));
  return false;
}
