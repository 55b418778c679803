/*
 * Builds, signs, checks and renders a certificate request around one OpenSSL X509_REQ held in
 * req_. create and fromExistX509 both set the public key and subject, settle the extension list,
 * write the extensions and challenge password in as attributes, and sign last, because the
 * signature covers all of these. toX509 goes the other way and fills a certificate template from
 * the request. Extensions, key identifier and public key are cached beside req_ and read from it
 * on first use, so code that changes the request must refresh or drop them. A request that fails
 * signing, or the check in create, is dumped for diagnosis.
 */
#include "core/requests/x509_req.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "core/common/core_log.h"
#include "core/common/core_translate.h"
#include "core/common/ossl_ptr.h"
#include "core/common/result_codes.h"
#include "core/csp_contract/csp_contract.h"
#include "core/keys/private_evp_key.h"
#include "core/objects/attr_descriptors.h"
#include "core/objects/class_table.h"
#include "core/oid/national_objects.h"
#include "core/profiles/profile_descriptor.h"
#include "core/records/identifier.h"
#include "core/routines/shared_routines.h"
#include "core/velmar_engine/nid_predicates.h"
#include "core/x509/owner_codes.h"
#include "core/x509/x509_cert.h"
#include "core/x509/x509_html.h"
#include "core/x509/x509_key_finder.h"
#include "rtl/files.h"
#include "rtl/settings.h"
#include "rtl/timeutil.h"
#include "rtl/translate.h"

namespace {

const TVyXMakerRegistration<TVyX509Req> g_reqRegistration(kVyXClassRequest);

// The key is kept on a secure signature-creation device.
constexpr uint32_t kKeyOnSecureDevice = 0x800000;

// Extensions a request never carries over: they describe the issuer or are the issuer's to set.
constexpr int kIssuerExtNids[] = {NID_authority_key_identifier, NID_issuer_alt_name, NID_info_access,
                                  NID_crl_distribution_points, NID_freshest_crl};

// Frees the extensions together with the stack. It is a function of its own because the smart
// pointer takes its deleter as a template argument with the stack as sole parameter.
void freeExtStack(STACK_OF(X509_EXTENSION) * s) { sk_X509_EXTENSION_pop_free(s, X509_EXTENSION_free); }
using ExtStackPtr = TVyOsslPtr<STACK_OF(X509_EXTENSION), freeExtStack>;

// The text of a challengePassword value; empty for types that hold no text.
TCSecret passwordText(const ASN1_TYPE* value) {
  // The type must be tested before the value is touched: ASN1_TYPE holds a union, and for a
  // BOOLEAN, say, asn1_string would be an integer read as a pointer. UTF8String is tested here
  // because isAsn1BytesTextType does not list it.
  if (value == nullptr || (value->type != V_ASN1_UTF8STRING && !isAsn1BytesTextType(value->type))) return {};
  const ASN1_STRING* s = value->value.asn1_string;
  return TCSecret(ASN1_STRING_get0_data(s), static_cast<size_t>(ASN1_STRING_length(s)));
}

}  // namespace

// The error mark keeps a failed X509_REQ_dup from leaving entries in the OpenSSL queue when the
// second way works. If both ways fail, only the mark is removed, so the entries stay for the
// caller to log. The caller owns the copy.
X509_REQ* copyX509Req(const X509_REQ* req) {
  if (req == nullptr) return nullptr;
  ERR_set_mark();
  X509_REQ* copy = X509_REQ_dup(req);
  if (copy != nullptr) {
    ERR_pop_to_mark();
    return copy;
  }
  unsigned char* der = nullptr;
  const int length = i2d_X509_REQ(req, &der);
  // d2i moves p forward, so der keeps the start of the buffer for OPENSSL_free.
  const unsigned char* p = der;
  copy = length > 0 ? d2i_X509_REQ(nullptr, &p, length) : nullptr;
  OPENSSL_free(der);
  if (copy != nullptr) ERR_pop_to_mark();
  else ERR_clear_last_mark();
  return copy;
}

// req_ starts as a new unsigned request, not null: empty() is already true, yet the setters have
// something to write to.
TVyX509Req::TVyX509Req() {
  TVyX509Req::init(kVyXClassRequest);
  req_ = X509_REQ_new();
}

TVyX509Req::TVyX509Req(const X509_REQ* req) {
  TVyX509Req::init(kVyXClassRequest);
  req_ = req == nullptr ? X509_REQ_new() : copyX509Req(req);
}

TVyX509Req::TVyX509Req(const void* der, unsigned length) {
  TVyX509Req::init(kVyXClassRequest);
  d2i(static_cast<const unsigned char*>(der), static_cast<int>(length));
}

TVyX509Req::TVyX509Req(const TCString& fileName) {
  TVyX509Req::init(kVyXClassRequest);
  read(fileName.c_str());
}

// The base is default-constructed, not copied; the assignment then brings over the request. init
// must run first, since operator= calls free(), which releases whatever the pointers hold.
TVyX509Req::TVyX509Req(const TVyX509Req& other) : TVyX509Base() {
  TVyX509Req::init(kVyXClassRequest);
  *this = other;
}

// Only the X509_REQ is copied. The extension list and key identifier are read again from the copy
// when asked for, so a value given to setSubjectKeyID does not travel along.
TVyX509Req& TVyX509Req::operator=(const TVyX509Req& other) {
  if (this == &other) return *this;
  free();
  if (other.req_ != nullptr) req_ = copyX509Req(other.req_);
  return *this;
}

TVyX509Req::~TVyX509Req() { TVyX509Req::free(); }

// Nulls the pointers without freeing them, so it fits only a fresh object; on a loaded one the
// request and key identifier would leak.
void TVyX509Req::init(int classType) {
  TVyX509Base::init(classType);
  req_ = nullptr;
  keyId_ = nullptr;
}

bool TVyX509Req::empty() const {
  if (req_ == nullptr) return true;
  const ASN1_BIT_STRING* sig = nullptr;
  X509_REQ_get0_signature(req_, &sig, nullptr);
  return sig == nullptr || ASN1_STRING_length(sig) == 0;
}

// Leaves req_ null, unlike clean(), which puts a new request in its place. Methods that need a
// request test for null because of this state.
void TVyX509Req::free() {
  exts_.clear();
  ASN1_OCTET_STRING_free(keyId_);
  keyId_ = nullptr;
  TVyX509Base::clean();
  X509_REQ_free(req_);
  req_ = nullptr;
}

void TVyX509Req::clean() {
  free();
  req_ = X509_REQ_new();
}

// Without dup the pointer is lent and lives only until the next free, set or assignment. With dup
// the caller owns a copy and must free it.
X509_REQ* TVyX509Req::get(bool dup) const { return dup && req_ != nullptr ? copyX509Req(req_) : req_; }

void TVyX509Req::set(X509_REQ* req) {
  free();
  req_ = req;
}

// The caller owns the result. When req_ is null the duplicate holds a new unsigned request instead
// of null.
TVyX509Base* TVyX509Req::duplicate() const { return new TVyX509Req(req_); }

// Writing back the same version changes no data but marks the request info as modified, so the
// next encoding is built from the fields.
void TVyX509Req::setModified() {
  if (req_ != nullptr) X509_REQ_set_version(req_, X509_REQ_get_version(req_));  // drops the cached encoding
}

int TVyX509Req::derSize() const { return req_ == nullptr ? 0 : i2d_X509_REQ(req_, nullptr); }

// With a null out only the length is computed. i2d advances the pointer it is given, hence the
// local cursor. The buffer must have room for derSize() bytes, as no size is passed in.
int TVyX509Req::_do_i2d(unsigned char* out) {
  unsigned char* cursor = out;
  return req_ == nullptr ? 0 : i2d_X509_REQ(req_, out == nullptr ? nullptr : &cursor);
}

// Returns the position just after the decoded request, so a caller can go on reading from there.
// The old content is freed first: after a failure the object holds no request.
const unsigned char* TVyX509Req::_do_d2i(const unsigned char* p, int size) {
  free();
  if (p == nullptr || size <= 0) return nullptr;
  const unsigned char* cursor = p;
  req_ = d2i_X509_REQ(nullptr, &cursor, size);
  return req_ == nullptr ? nullptr : cursor;
}

bool TVyX509Req::pem_write(BIO* bio) const { return req_ != nullptr && PEM_write_bio_X509_REQ(bio, req_) == 1; }

// The PEM text is parsed before anything is replaced, so a failed read leaves the present request
// in place, unlike _do_d2i.
bool TVyX509Req::pem_read(BIO* bio) {
  X509_REQ* req = PEM_read_bio_X509_REQ(bio, nullptr, nullptr, nullptr);
  if (req == nullptr) return false;
  set(req);
  return true;
}

X509_NAME* TVyX509Req::getSubjectName() const { return req_ == nullptr ? nullptr : X509_REQ_get_subject_name(req_); }

// X509_REQ_set_subject_name stores its own copy of name; the base class is told as well, so that
// its subject agrees with the request.
void TVyX509Req::setSubject(const X509_NAME* name) {
  if (req_ != nullptr) X509_REQ_set_subject_name(req_, name);
  TVyX509Base::setSubject(name);
}

// Appends a serialNumber entry as a new RDN at the end of the subject; one that is already there
// stays. The name is edited inside the request, so the base subject has to be set again and the
// cached encoding dropped. A signature made earlier no longer matches.
void TVyX509Req::assignNewSubjectSerial(const char* serial) {
  if (req_ == nullptr || serial == nullptr) return;
  X509_NAME_add_entry_by_NID(X509_REQ_get_subject_name(req_), NID_serialNumber, V_ASN1_IA5STRING,
                             reinterpret_cast<const unsigned char*>(serial), -1, -1, 0);
  TVyX509Base::setSubject(X509_REQ_get_subject_name(req_));
  setModified();
}

bool TVyX509Req::setPubKey(EVP_PKEY* key) {
  TVyX509Base::setPubKey(key);
  return req_ != nullptr && key != nullptr && X509_REQ_set_pubkey(req_, key) == 1;
}

// The key is extracted once and kept. X509_REQ_get_pubkey returns a new reference, which the base
// class takes over; the base setPubKey is named explicitly so that the key is not written back
// into the request. The result is lent: callers that pass it on to an owner raise its count first,
// as toX509 does.
EVP_PKEY* TVyX509Req::getPubKey() const {
  if (pubKey_ == nullptr && req_ != nullptr) const_cast<TVyX509Req*>(this)->TVyX509Base::setPubKey(X509_REQ_get_pubkey(req_));
  return pubKey_;
}

X509_PUBKEY* TVyX509Req::getX509_PUBKEY() const { return req_ == nullptr ? nullptr : X509_REQ_get_X509_PUBKEY(req_); }

// This is the algorithm of the public key, not of the signature, for which signID_nid answers.
int TVyX509Req::algID_nid() const {
  if (req_ == nullptr) return TVyX509Base::algID_nid();
  X509_ALGOR* alg = keyAlgRef(nullptr);
  return alg == nullptr ? NID_undef : OBJ_obj2nid(alg->algorithm);
}

int TVyX509Req::signID_nid() const { return req_ == nullptr ? 0 : X509_REQ_get_signature_nid(req_); }

// The identifier is a hash of the bare public key bits, without the algorithm header. RSA and EC
// keys get the 20-byte SHA-1. DSTU 4145 keys get asD7564Hesh when the signature algorithm
// satisfies isKDSTU4145_nid or the digest map mode is kMDMapAll, else asG34311Hesh. Other
// algorithms give null. The caller owns the result.
ASN1_OCTET_STRING* TVyX509Req::computeKeyID() const {
  X509_PUBKEY* pub = getX509_PUBKEY();
  const unsigned char* bytes = nullptr;
  int len = 0;
  if (pub == nullptr || X509_PUBKEY_get0_param(nullptr, &bytes, &len, nullptr, pub) != 1 || bytes == nullptr)
    return nullptr;
  const int alg = algID_nid();
  ASN1_OCTET_STRING* out = nullptr;
  if (alg == NID_rsaEncryption || alg == NID_X9_62_id_ecPublicKey) {
    unsigned char md[SHA_DIGEST_LENGTH];
    SHA1(bytes, static_cast<size_t>(len), md);
    out = ASN1_OCTET_STRING_new();
    if (out != nullptr) ASN1_OCTET_STRING_set(out, md, sizeof md);
  } else if (isDSTU4145_nid(alg)) {
    TCIdentifier id;
    const bool ok = isKDSTU4145_nid(signID_nid()) || getMDMapMode() == kMDMapAll ? id.asD7564Hesh(bytes, len)
                                                                                  : id.asG34311Hesh(bytes, len);
    if (ok) out = id.get().dup();
  }
  return out;
}

// The value stays owned by this object and is cached in keyId_, so whatever changes the key must
// reset keyId_, as create and fromExistX509 do. A null outcome is not remembered: the next call
// tries again.
const ASN1_OCTET_STRING* TVyX509Req::getSubjectKeyID() const {
  if (req_ == nullptr) return nullptr;
  if (keyId_ != nullptr) return keyId_;
  if (x509v3ext* ski = extensions().byNid(NID_subject_key_identifier); ski != nullptr)
    keyId_ = static_cast<ASN1_OCTET_STRING*>(ski->d2i());
  if (keyId_ == nullptr) keyId_ = computeKeyID();
  return keyId_;
}

// With dup false the object takes over keyID and frees it later. The request's extension is not
// touched, only the cached value.
void TVyX509Req::setSubjectKeyID(ASN1_OCTET_STRING* keyID, bool dup) {
  ASN1_OCTET_STRING_free(keyId_);
  keyId_ = dup && keyID != nullptr ? ASN1_OCTET_STRING_dup(keyID) : keyID;
}

TCASN1OctetString TVyX509Req::getKeyID() const {
  const ASN1_OCTET_STRING* id = getSubjectKeyID();
  return id == nullptr ? TCASN1OctetString() : TCASN1OctetString(const_cast<ASN1_OCTET_STRING*>(id), true);
}

// Tries three sources in order: the user serial extension, the subject's serialNumber read as hex,
// then the base class. A serial of "0A1B" that fromHex accepts becomes the bytes 0A 1B, while one
// starting with "TINUA-" is never read as hex and goes straight to the base class.
TCASN1OctetString TVyX509Req::getUserID() {
  if (req_ == nullptr) return {};
  TCASN1OctetString id = extensions().getID(vyNid(VyObj::ExtUserSerial));
  if (!id.empty()) return id;
  const TCString serial = getSubjectSerialNumber();
  if (!serial.empty() && std::strncmp(serial.c_str(), "TINUA-", 6) != 0 && id.fromHex(serial) && !id.empty())
    return id;
  return TVyX509Base::getUserID();
}

TCStringList TVyX509Req::getEmails() const {
  TCStringList out;
  if (req_ == nullptr) return out;
  // The stack and its strings belong to this method. It is null when there are no addresses;
  // sk_OPENSSL_STRING_num then gives -1 and the loop does not run.
  STACK_OF(OPENSSL_STRING)* emails = X509_REQ_get1_email(req_);
  for (int i = 0; i < sk_OPENSSL_STRING_num(emails); ++i) out.add(sk_OPENSSL_STRING_value(emails, i));
  X509_email_free(emails);
  return out;
}

TCString TVyX509Req::getEmail(int i) const {
  const TCStringList emails = getEmails();
  return i < 0 || i >= emails.count() ? TCString() : TCString(emails.textAt(i));
}

// An unsigned request never matches, since empty() is true for it. The subjects are compared
// first, then the key bits by length and content; the length test must come before memcmp, which
// reads mineLength bytes from both sides.
bool TVyX509Req::isOwnCertificate(TVyX509* cert) {
  if (cert == nullptr || cert->empty() || empty()) return false;
  if (!(getSubject() == cert->getSubject())) return false;
  const unsigned char* mine = nullptr;
  const unsigned char* theirs = nullptr;
  int mineLength = 0, theirsLength = 0;
  return X509_PUBKEY_get0_param(nullptr, &mine, &mineLength, nullptr, getX509_PUBKEY()) == 1 &&
         X509_PUBKEY_get0_param(nullptr, &theirs, &theirsLength, nullptr, cert->getX509_PUBKEY()) == 1 &&
         mineLength == theirsLength && std::memcmp(mine, theirs, static_cast<size_t>(mineLength)) == 0;
}

// A count of zero stands for "not loaded yet", so the first use parses the request, and a request
// without extensions is parsed again at each call. The parsed stack is freed at the end of the
// block, which relies on setStack keeping its own copies. Code that uses exts_ directly must have
// called this method before.
TX509v3ExtList& TVyX509Req::extensions() const {
  if (exts_.count() == 0 && req_ != nullptr) {
    ExtStackPtr stack(X509_REQ_get_extensions(req_));
    if (stack) exts_.setStack(stack.get());
  }
  return exts_;
}

// The request takes the list's extensions in place of the ones it had.
void TVyX509Req::assignExtentions(TX509v3ExtList* list) {
  if (list == nullptr || req_ == nullptr) return;
  STACK_OF(X509_EXTENSION)* raw = list->makeExtStack();
  if (raw == nullptr) return;
  // Loads the cached list in case it was not read yet, before its content is replaced.
  extensions();
  if (list != &exts_) exts_.setStack(raw);
  // The call gets the address of raw and can exchange the stack, so raw is handed to its smart
  // pointer only afterwards. When the list is our own cache, it is then reloaded to agree with
  // what goes into the request.
  checkSubjCDAFieldsExt(this, &raw);
  ExtStackPtr stack(raw);
  if (list == &exts_) exts_.setStack(stack.get());
  // X509_REQ_add_extensions adds a further attribute and does not replace one, so the old
  // extension request has to go first. X509_REQ_delete_attr only detaches it; freeing is left to
  // the caller.
  const int at = X509_REQ_get_attr_by_NID(req_, NID_ext_req, -1);
  if (at >= 0) X509_ATTRIBUTE_free(X509_REQ_delete_attr(req_, at));
  X509_REQ_add_extensions(req_, stack.get());
}

void TVyX509Req::printV3ext(TCString& html) const { extensions().getHtml(html, false); }

// Works on the cached list alone; the request takes the change over when assignExtentions next
// writes that list.
void TVyX509Req::delTemporary() {
  if (req_ == nullptr) return;
  extensions();
  if (exts_.haseEKUTempFlag()) exts_.delEKUTempFlag();
}

TCSecret TVyX509Req::getChallengePassword() const {
  if (req_ == nullptr) return {};
  const int at = X509_REQ_get_attr_by_NID(req_, NID_pkcs9_challengePassword, -1);
  if (at < 0) return {};
  X509_ATTRIBUTE* attr = X509_REQ_get_attr(req_, at);
  // The attribute is a set of values; just one is accepted, so a doubtful password reads as none.
  if (X509_ATTRIBUTE_count(attr) != 1) return {};
  return passwordText(X509_ATTRIBUTE_get0_type(attr, 0));
}

// A password assigned by the caller comes first; only when there is none is the one in the request
// read and kept.
const TCSecret& TVyX509Req::getLockPassword() const {
  if (lockPassword_.empty()) const_cast<TCSecret&>(lockPassword_) = getChallengePassword();
  return lockPassword_;
}

// An empty lock password leaves an attribute already in the request as it is. Otherwise the old
// attribute is removed before the new one is added. MBSTRING_UTF8 tells OpenSSL the encoding of
// the bytes and lets it choose the string type. Must run before signing, as attributes are part of
// the signed data.
void TVyX509Req::addChallengePasswordAttr() {
  if (lockPassword_.empty() || req_ == nullptr) return;
  const int at = X509_REQ_get_attr_by_NID(req_, NID_pkcs9_challengePassword, -1);
  if (at >= 0) X509_ATTRIBUTE_free(X509_REQ_delete_attr(req_, at));
  X509_REQ_add1_attr_by_NID(req_, NID_pkcs9_challengePassword, MBSTRING_UTF8, lockPassword_.bytes(),
                            lockPassword_.length());
}

// A null md lets OpenSSL use the key's default digest. Success clears the error queue, so entries
// left along the way are not taken for a later failure; on failure the queue is drained into the
// log before the dump makes further OpenSSL calls.
bool TVyX509Req::signRequest(EVP_PKEY* key, const EVP_MD* md, const char* trace, const char* dumpPrefix) {
  logSignDigest(trace, md);
  if (X509_REQ_sign(req_, key, md) > 0) {
    ERR_clear_error();
    return true;
  }
  logLastSSLErrors();
  vyxLog(vyrc::kSignFailed, vyxTr("Ошибка формирования ЦП запроса на сертификат ключей владельца '%s'."),
         getCName().c_str());
  dumpFailedRequest(req_, dumpPrefix);
  return false;
}

// Makes a request for a new key. The list given by the caller is itself changed: the issuer's
// extensions are removed, and the key identifier and qcSSCD statement are set to suit the key.
// With a null list the request's own extensions are used. Returns kKeyMissing without a key,
// kSignFailed when signing fails, otherwise the result of verifying the fresh signature.
unsigned TVyX509Req::create(TCPrivateEVPKey* key, const TVyX509Name& subject, TX509v3ExtList* list) {
  if (req_ == nullptr) req_ = X509_REQ_new();
  if (list == nullptr) list = &extensions();
  // Version 0 is the encoded value for PKCS#10 version 1.
  X509_REQ_set_version(req_, 0);
  EVP_PKEY* pkey = key == nullptr ? nullptr : key->get(false);
  if (pkey == nullptr) return vyrc::kKeyMissing;
  // setPubKey takes ownership, while key keeps its own reference, so the count is raised first.
  EVP_PKEY_up_ref(pkey);
  setPubKey(pkey);
  setSubject(subject.get(false));
  // The cached identifier belongs to the previous key.
  ASN1_OCTET_STRING_free(keyId_);
  keyId_ = nullptr;

  list->delByNid(NID_subject_key_identifier);
  for (int nid : kIssuerExtNids) list->delByNid(nid);
  // initID must come before keyID() is read, so that the extension carries the identifier of this
  // very key.
  key->initID();
  const TCString keyIdHex = key->keyID().asHex();
  if (!keyIdHex.empty()) list->addExt(NID_subject_key_identifier, keyIdHex, nullptr);
  if (key->checkFlags(kKeyOnSecureDevice))
    list->addQCStatements("qcSSCD");
  else
    list->delQCStatement("qcSSCD");
  assignExtentions(list);
  addChallengePasswordAttr();

  if (!signRequest(pkey, key->sign_md(), "TVyX509Req::create", "mksBadReq")) return vyrc::kSignFailed;
  // Checks against the public key just placed in the request, which shows that signing key and
  // embedded key belong together. Codes below kErrorBase count as success.
  const unsigned result = verify(nullptr);
  if (result < vyrc::kErrorBase) {
    vyxLog(vyrc::kNextKeyGenerated, vyxTr("Сгенерирован очередной ключ %s владельца \"%s\"."),
           TCString(getKindDescirption(false)).trim().c_str(),
           getCName().c_str());
    setModified();
  } else {
    vyxLog(result, vyxTr("ЦП запроса на сертификат ключей владельца '%s' сформирована с ошибкой."),
           getCName().c_str());
    dumpFailedRequest(req_, "vfSadReq");
  }
  return result;
}

// Re-issues the certificate's data as a request signed with the same private key, found by the
// certificate's CSP and subject key identifier. The subjectKeyIdentifier extension is not removed
// by default, because the key stays the same. Returns 0 on success.
unsigned TVyX509Req::fromExistX509(TVyX509* cert, const TCString& dropNames, TCXExtList* edits) {
  if (cert == nullptr || cert->empty()) return vyrc::kParameterMissing;
  TCPrivateEVPKey* key = findVyXPrivateKey(cert->getCSP(), cert->getSubjectKeyID());
  if (key == nullptr || key->get() == nullptr) return vyrc::kParameterMissing;
  if (req_ == nullptr) req_ = X509_REQ_new();
  X509_REQ_set_version(req_, 0);
  EVP_PKEY* pub = cert->getPubKey();
  if (pub == nullptr) return vyrc::kKeyMissing;
  EVP_PKEY_up_ref(pub);
  setPubKey(pub);
  setSubject(cert->getSubjectName());
  ASN1_OCTET_STRING_free(keyId_);
  keyId_ = nullptr;

  extensions().setFrom(cert->extensions());
  if (!dropNames.empty()) {
    // dropNames holds OpenSSL short names separated by semicolons: "keyUsage;extendedKeyUsage"
    // drops both. Names OpenSSL does not know are skipped.
    const TCStringList names(dropNames.c_str(), ';');
    for (int i = 0; i < names.count(); ++i)
      if (const int nid = OBJ_sn2nid(names.textAt(i)); nid != NID_undef) exts_.delByNid(nid);
  }
  for (int nid : kIssuerExtNids) exts_.delByNid(nid);
  exts_.delByNid(vyNid(VyObj::ExtKeyAgreementParams));
  // Merged after the removals, so extensions brought by the edits are not dropped again.
  if (edits != nullptr) exts_.mergeExts(edits);
  assignExtentions(&exts_);
  addChallengePasswordAttr();

  if (!signRequest(key->get(), key->sign_md(), "TVyX509Req::fromExistX509", "mksBbadReq")) return vyrc::kSignFailed;
  setModified();
  return 0;
}

// Fills cert, which must already hold an X509; fromRequest sees to that by cleaning it first.
// Subject edits go to a local copy, but the profile's exclusions also change the request's cached
// extension list. On false the certificate may already be partly filled and should not be used.
bool TVyX509Req::toX509(TVyX509& cert) {
  if (req_ == nullptr || cert.getCert() == nullptr) return false;
  TVyX509Name subject(getSubjectName());
  TCXProfileDescriptor* pf = profile();
  // Requests with the temporary EKU flag skip the profile's exclusions. The call to extensions()
  // in this test also loads exts_ before the next line uses it.
  if (pf != nullptr && !extensions().haseEKUTempFlag()) {
    pf->excludeExtentionAttributes(exts_);
    pf->excludeSubjectAttributes(subject);
  }
  // Gives the template a key identifier even if the request asked for none; it has to be added
  // before the loop copies the extensions.
  if (extensions().byNid(NID_subject_key_identifier) == nullptr) {
    const TCASN1OctetString id = getKeyID();
    if (!id.empty()) exts_.addExt(NID_subject_key_identifier, id.toHex(false), nullptr);
  }
  for (int i = 0; i < exts_.count(); ++i) cert.addV3ext(*exts_.at(i), true);
  // Runs after the profile has removed attributes and before the subject is handed over.
  subject.cleanupEmptyFields();
  cert.setSubject(subject.get(false));
  checkSubjCDAFields(&cert);
  const TCASN1OctetString userId = getUserID();
  if (!userId.empty()) cert.setUserSerial(userId);
  cert.setSerial(getSerial());
  EVP_PKEY* pub = getPubKey();
  if (pub == nullptr) return false;
  EVP_PKEY_up_ref(pub);
  if (!cert.setPubKey(pub)) return false;
  cert.setLockPassword(getLockPassword().c_str());
  cert.setPattern(this);
  return true;
}

// A null key means the request's own public key, which proves that the requester holds the private
// one. A missing request or key gives the same code as a bad signature. The queue is cleared
// because a failed check leaves entries behind.
unsigned TVyX509Req::verify(EVP_PKEY* key) {
  if (key == nullptr) key = getPubKey();
  const bool ok = req_ != nullptr && key != nullptr && X509_REQ_verify(req_, key) == 1;
  ERR_clear_error();
  return ok ? 0 : vyrc::kSignatureInvalid;
}

// Appends to html and returns the same object. Past the empty() test the request exists and is
// signed, so the later sections need no null checks on it. Printing sets the cell padding to 0 and
// adds the profile's header and footer.
TCString& TVyX509Req::getView(TCString& html, bool print, const char*) {
  if (empty()) {
    html += req_ == nullptr ? "????" : vyxTr("<<Запрос отсутствует>>");
    return html;
  }
  setDefHTMLCellPadding(print ? 0 : 2);
  TCXProfileDescriptor* pf = profile();
  if (print && pf != nullptr && !pf->printHeader.empty()) html += pf->printHeader;
  const TCString kind = getKindDescirption(false);
  if (getCurrentLanguageID() != VLM_LANG_ENGLISH) {
    html.cat_printf(vyxTr("<blockquote><font size=5 color=\"#083B7A\"><b>Информация о запросе на сертификат "
                          "%s%s</b></font></blockquote>"),
                    kind.empty() ? "" : vyxTr("ключа"), kind.c_str());
  } else {
    html.cat_printf(
        "<blockquote><font size=5 color=\"#083B7A\"><b>Information about the %s certificate request</b></font>"
        "</blockquote>",
        kind.c_str());
  }
  std::string names;
  htmlAddSectionHeader(html, vyxTr("Владелец"));
  html += getSubject().getHtml(names, nullptr);
  html += "<table>";
  htmlStatusRow(html, this, print, 0);
  html += "</table>";
  TCString keyTitle;
  keyTitle.printf(vyxTr("Открытый ключ%s"), kind.c_str());
  htmlAddSectionHeader(html, keyTitle.c_str());
  getX509PubKeyView(html, getX509_PUBKEY(), false);
  if (X509_ALGOR* ka = extensions().getKAExtPars(); ka != nullptr) {
    htmlAddSectionHeader(html, vyxTr("Параметры для генерации ключа связи"));
    getX509AlgParsView(html, ka, false);
    // getKAExtPars hands over its result, so it is freed here.
    X509_ALGOR_free(ka);
  }
  TCString exts;
  printV3ext(exts);
  if (!exts.empty()) {
    htmlAddSectionHeader(html, vyxTr("Расширения"));
    html += exts;
  }
  htmlAddSectionHeader(html, vyxTr("Цифровая подпись"));
  const ASN1_BIT_STRING* sig = nullptr;
  const X509_ALGOR* alg = nullptr;
  X509_REQ_get0_signature(req_, &sig, &alg);
  htmlSignatureView(html, sig, alg);
  if (print && pf != nullptr && !pf->printFooter.empty()) html += pf->printFooter;
  return html;
}

TCString failedRequestsFolder() {
  const TCString data = TCSettings::dataDir();
  return data.isEmpty() ? TCString() : makePathName(data.c_str(), "failed-requests");
}

bool dumpFailedRequest(const X509_REQ* req, const char* prefix) {
  if (req == nullptr) return false;
  // Works on a copy, so the caller's request keeps its password.
  TVyOsslPtr<X509_REQ, X509_REQ_free> copy(copyX509Req(req));
  if (!copy) return false;
  // Loops until no such attribute is left, since a request read from outside may hold several, and
  // each would put a password on disk.
  for (int at; (at = X509_REQ_get_attr_by_NID(copy.get(), NID_pkcs9_challengePassword, -1)) >= 0;)
    X509_ATTRIBUTE_free(X509_REQ_delete_attr(copy.get(), at));
  const TCString folder = failedRequestsFolder();
  // chmod follows because the mode given at creation is subject to the umask. Nothing is written
  // unless both steps succeed.
  if (folder.isEmpty() || makeDirectory(folder.c_str(), 0700) != 0 || chmod(folder.c_str(), 0700) != 0) return false;
  unsigned char* der = nullptr;
  const int len = i2d_X509_REQ(copy.get(), &der);
  if (len <= 0) return false;
  TCString name;
  fileNameFromDate(".p10", folder.c_str(), prefix, name);
  const int r = writeBuff(name.c_str(), der, len);
  OPENSSL_free(der);
  return r == 0;
}
