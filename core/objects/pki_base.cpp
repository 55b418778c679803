/*
 * Implements what PKI objects share on top of virtual slots for encoding, names, key identifier
 * and extension list. Files are read as DER first and as PEM second, and written through memory in
 * either form. Names, identifier texts, caption, profile and flag word are worked out on first
 * request and kept in the object. The flag word and the profile depend on each other: the profile
 * number may come from usage bits, and some flags come from the profile, so the order inside
 * getFlags() matters.
 */
#include "core/objects/pki_base.h"

#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <cstring>

#include "core/common/core_log.h"
#include "core/common/core_translate.h"
#include "core/common/result_codes.h"
#include "core/common/shared_texts.h"
#include "core/csp_contract/csp_contract.h"
#include "core/ext/token_info.h"
#include "core/ext/x509v3_ext_list.h"
#include "core/objects/attr_getters.h"
#include "core/objects/class_table.h"
#include "core/objects/ext_readers.h"
#include "core/oid/national_objects.h"
#include "core/oid/oid_table.h"
#include "core/profiles/profile_list.h"
#include "core/velmar_engine/nid_predicates.h"
#include "rtl/files.h"

namespace {

// Atomic, so that the maker can be installed while other threads read it.
std::atomic<TVyXUserSerialMaker> g_userSerialMaker{nullptr};

const char* giCaptionOf(const TVyX509Base* o) { return getVyXGI_caption(o->getClass()); }

}  // namespace

void setUserSerialMaker(TVyXUserSerialMaker maker) { g_userSerialMaker = maker; }

// CRYPTO_free accepts null, and the fields are reset, so calling this again or on an empty buffer
// does no harm.
void TVyAsn1DER::free() {
  CRYPTO_free(data, OPENSSL_FILE, OPENSSL_LINE);
  data = nullptr;
  size = 0;
}

TVyX509Base::TVyX509Base() { TVyX509Base::init(kVyXClassBase); }

// The names and the public key are owned here. The issuer, profile, pattern and CSP pointers are
// borrowed and are not released.
TVyX509Base::~TVyX509Base() {
  freeNames();
  EVP_PKEY_free(pubKey_);
}

// The status is stored as four raw bytes in the machine's own byte order. A short read returns an
// error and leaves the old status in place.
int TVyX509Base::readAdditionalData(TCBaseIOStream* s) {
  int32_t v = 0;
  if (s == nullptr || s->read(&v, 4) < 4) return static_cast<int>(vyrc::kObjectNotLoaded);
  setStatus(v);
  return 0;
}

int TVyX509Base::writeAdditionalData(TCBaseIOStream* s) {
  const int32_t v = status_;
  if (s == nullptr || s->write(&v, 4) < 4) return static_cast<int>(vyrc::kObjectNotSaved);
  return 0;
}

// Sets the pointers to null without releasing anything, so it suits an object that does not yet
// hold a key; clean() is the routine that frees.
void TVyX509Base::init(int classType) {
  classType_ = classType;
  status_ = 0;
  flags_ = 0;
  csp_ = nullptr;
  issuerCrt_ = nullptr;
  profile_ = nullptr;
  pattern_ = nullptr;
  pubKey_ = nullptr;
  profileNumber_ = -1;
}

// Drops what was derived from the loaded content. The status, flag word, CSP, pattern, tag and
// lock password stay, and the flag word has its own reset in clearFlags().
void TVyX509Base::clean() {
  profile_ = nullptr;
  profileNumber_ = -1;
  keyIdText_.clear();
  userIdText_.clear();
  caption_.clear();
  userId_.free();
  freeNames();
  issuerCrt_ = nullptr;
  EVP_PKEY_free(pubKey_);
  pubKey_ = nullptr;
}

// Takes over the caller's reference to the key and releases the one held before.
void TVyX509Base::setPubKey(EVP_PKEY* key) {
  EVP_PKEY_free(pubKey_);
  pubKey_ = key;
}

void TVyX509Base::setSubject(const X509_NAME* name) { getSubject().set(name); }

// Without a known issuer the object's own subject name stands in, as for a self-issued object.
X509_NAME* TVyX509Base::getIssuerName() const {
  return issuerCrt_ != nullptr ? issuerCrt_->getSubjectName() : getSubjectName();
}

// The callback runs only after a successful read, and its result becomes the return value, so 0
// from it means success.
unsigned TVyX509Base::x509Load(const TCString& file, int (*callback)(TVyX509Base*, void*), void* user) {
  if (!read(file.c_str())) return vyrc::kReadError;
  return callback == nullptr ? 0 : static_cast<unsigned>(callback(this, user));
}

unsigned TVyX509Base::x509verify(TVyX509Base* issuer) {
  return issuer == nullptr ? vyrc::kIssuerNotFound : verify(issuer->getPubKey());
}

// The signer contributes its CSP, and sign() receives nothing else from it.
unsigned TVyX509Base::x509Sign(TVyX509Base* signer) {
  return signer == nullptr ? vyrc::kParameterMissing : sign(signer->getCSP());
}

TCASN1OctetString TVyX509Base::getUserID() {
  if (userId_.empty()) {
    // One load into a local, so the null test and the call see the same pointer even if the maker
    // is replaced meanwhile. An empty result is not remembered as final: the next call asks again.
    TVyXUserSerialMaker maker = g_userSerialMaker;
    if (maker != nullptr) userId_ = maker(this);
  }
  return userId_;
}

// The serial number is derived from the key identifier: in full in long-serial mode, otherwise
// through its 64-bit value.
TCASN1Integer TVyX509Base::getSerial() const {
  const TCASN1OctetString id = getKeyID();
  if (getLongSerialsMode()) return id.asLongSerialNumber();
  return TCASN1Integer(static_cast<uint64_t>(id.asI64()));
}

// The cast is needed because getSubject() fills its cache on first use and so is not const.
TCString TVyX509Base::commonName() const { return getName(const_cast<TVyX509Base*>(this)->getSubject()); }

TCString& TVyX509Base::getProfileIDStr(TCString& out) const {
  const TX509v3ExtList* list = getExtList();
  if (list != nullptr) vyx_objects::profileIdStr(list, out);
  return out;
}

unsigned TVyX509Base::getEKUFlags() const {
  const TX509v3ExtList* list = getExtList();
  if (list == nullptr) return 0;
  // The decoded usage list belongs to this method and is freed before the return.
  auto* eku = static_cast<EXTENDED_KEY_USAGE*>(list->d2iExt(NID_ext_key_usage));
  if (eku == nullptr) return 0;
  struct Bit {
    int nid;
    unsigned bits;
  };
  const Bit table[] = {
      {NID_server_auth, 0x8000000},
      {NID_client_auth, 0x800000},
      {vyNid(VyObj::EkuPrint), 0x200},
      {vyNid(VyObj::EkuCertifyRequests), 0x2},
      {vyNid(VyObj::EkuCertifyRevocations), 0x80},
      {vyNid(VyObj::EkuKeyGeneration), 0x4},
      {vyNid(VyObj::EkuStartCertificate), 0x8},
      {vyNid(VyObj::EkuIssueStartCerts), 0x2000},
      {vyNid(VyObj::EkuHidden), 0x20000000},
      {vyNid(VyObj::EkuMakeAgreementKeys), 0x40000},
  };
  unsigned flags = 0;
  for (int i = 0; i < sk_ASN1_OBJECT_num(eku); ++i) {
    const int nid = OBJ_obj2nid(sk_ASN1_OBJECT_value(eku, i));
    bool known = false;
    for (const Bit& b : table) {
      // Both an unregistered table object and an unknown usage have the identifier 0. Without the
      // zero test an unknown usage would pick up the bits of an unregistered entry.
      if (b.nid != 0 && b.nid == nid) {
        flags |= b.bits;
        known = true;
      }
    }
    // Usages outside the table take their bits from the OID descriptor. Server and client
    // authentication together give 0x8000000 | 0x800000 = 0x8800000 from the table alone.
    if (!known) {
      const OID_DESCRIPTOR_str* d = OID_descrByNid(nid);
      if (d != nullptr) flags |= d->valueType;
    }
  }
  EXTENDED_KEY_USAGE_free(eku);
  return flags;
}

unsigned TVyX509Base::getFlags() {
  // Zero stands for "not computed yet". An object without an extension list stays at zero and goes
  // through the steps again on each call.
  if (flags_ != 0) return flags_;
  unsigned flags = getEKUFlags();
  const TX509v3ExtList* list = getExtList();
  if (list != nullptr) {
    if (list->byNid(vyNid(VyObj::ExtKeyAgreementParams)) != nullptr) flags |= kVyXFlagAgreementParams;
    flags |= list->getQCStatementFlags();
    if (list->byNid(vyNid(VyObj::ExtTokenInfo)) != nullptr) flags |= kVyXFlagStoredOnToken;
    if (list->is_private_cert()) flags |= kVyXFlagPrivate;
    // Key usage: digitalSignature (0x80) signs, keyAgreement (0x08) agrees.
    auto* ns = static_cast<ASN1_BIT_STRING*>(list->d2iExt(NID_key_usage));
    if (ns != nullptr && ASN1_STRING_length(ns) > 0) {
      // Only the first byte of the bit string is read. A value of 0x88 sets both the signing and
      // the agreement flag.
      const unsigned char b = ASN1_STRING_get0_data(ns)[0];
      if (b & 0x80) flags |= kVyXFlagSigning;
      if (b & 0x08) flags |= kVyXFlagAgreement;
      // In X.509 key usage 0x02 is cRLSign and 0x04 is keyCertSign. They are turned into flags for
      // objects other than certificates.
      if (classType_ != kVyXClassCertificate) {
        if (b & 0x02) flags |= 0x4000;
        if (b & 0x04) flags |= kVyXFlagOwnUserId;
      }
    }
    ASN1_BIT_STRING_free(ns);
    TCStringList policies;
    if (vyx_objects::policyShortNames(list, policies))
      for (int i = 0; i < policies.count(); ++i)
        if (policies.at(i)->equals("UAEnforced")) flags |= kVyXFlagQualified;
    flags_ = flags;  // the profile look-up below reads the EKU part
    // One of the two bits is set in either case, so the word of an object with extensions is
    // nonzero and the early return works next time.
    flags |= isVPKIControl() ? kVyXFlagVPKIControl : kVyXFlagComputed;
    if (isLocalAdmin()) flags |= kVyXFlagLocalAdmin;
  }
  flags_ = flags;
  return flags_;
}

const char* TVyX509Base::algID_sn() const { return OBJ_nid2sn(mapDSTU_PB_nid(algID_nid())); }
const char* TVyX509Base::algID_ln() const { return VyX_OBJ_nid2ln(algID_nid()); }

const TCString& TVyX509Base::getCaption() {
  // The separator alone makes the caption non-empty, so it is built once even if both parts are
  // missing.
  if (caption_.empty()) caption_ = commonName() + ", " + getSubjectSerialNumber();
  return caption_;
}

int TVyX509Base::appendDBDescriptor(TVyX509ObjInfo* info, uint64_t flags) {
  return VyX_AssignObjectByFlags(info, this, flags);
}

namespace {

// Object files larger than this are refused, so that a runaway file cannot
// exhaust memory; the largest CRLs in use stay far below it.
constexpr int64_t kMaxObjectFileSize = int64_t(256) << 20;

// The PEM form of an object from the bytes of its file.
bool readPem(TVyX509Base& object, const uint8_t* bytes, int64_t len, const char* file) {
  // The BIO reads the caller's bytes in place, so the buffer must outlive it. The size limit of
  // 256 MiB, 268435456 bytes, keeps the cast to int within range.
  BIO* bio = BIO_new_mem_buf(bytes, static_cast<int>(len));
  if (bio == nullptr) return false;
  bool ok = false;
  // Exceptions from the virtual reader are caught here so that the BIO is still freed, and so is
  // the file buffer in the callers.
  try {
    ok = object.pem_read(bio);
  } catch (...) {
    vyxLog(vyrc::kOperationFailed, "Ошибка GPE при загрузке %s из файла: '%s'.", giCaptionOf(&object), file);
    ok = false;
  }
  BIO_free(bio);
  // Failed parsing leaves entries in the library's error queue, where later code could take them
  // for its own errors.
  ERR_clear_error();
  return ok;
}

}  // namespace

bool TVyX509Base::read(const char* file) {
  // The old content is released before the file is even opened, so a failed read does not bring it
  // back.
  free();
  if (file == nullptr || *file == '\0') return false;
  int64_t len = 0;
  uint8_t* buffer = readFileBuff(file, &len, nullptr, kMaxObjectFileSize);
  if (buffer == nullptr) {
    vyxLog(vyrc::kReadError, "Ошибка чтения данных при загрузке %s из файла '%s'.", giCaptionOf(this), file);
    return false;
  }
  // DER is tried first, and PEM follows only when that fails. The error queue is cleared in
  // between because a failed DER attempt is normal for a PEM file.
  bool ok = len > 0 && d2i(buffer, static_cast<int>(len)) != nullptr;
  ERR_clear_error();
  if (!ok) ok = readPem(*this, buffer, len, file);
  freeFileBuff(buffer);
  return ok;
}

// Unlike read(), this tries no DER and does not call free() first, so replacing old content is
// left to pem_read().
bool TVyX509Base::read_from_pem(const char* file) {
  int64_t len = 0;
  uint8_t* buffer = file != nullptr ? readFileBuff(file, &len, nullptr, kMaxObjectFileSize) : nullptr;
  if (buffer == nullptr) {
    vyxLog(vyrc::kOperationFailed, "Ошибка открытия файла '%s' при загрузке %s.", file != nullptr ? file : "",
           giCaptionOf(this));
    return false;
  }
  const bool ok = readPem(*this, buffer, len, file);
  freeFileBuff(buffer);
  return ok;
}

bool TVyX509Base::write(const char* file, bool pem) {
  if (file == nullptr || *file == '\0') return false;
  if (pem) return write_to_pem(file);
  unsigned size = 0;
  // i2d() hands over a buffer from the crypto library's allocator, so it is released with
  // CRYPTO_free on each path, the failed one included.
  void* der = i2d(size, nullptr);
  if (der == nullptr || size == 0) {
    CRYPTO_free(der, OPENSSL_FILE, OPENSSL_LINE);
    vyxLog(vyrc::kOperationFailed, "Ошибка ASN1-кодирования %s при записи в файл '%s'.", giCaptionOf(this), file);
    return false;
  }
  const int r = writeBuff(file, der, size);
  CRYPTO_free(der, OPENSSL_FILE, OPENSSL_LINE);
  if (r != 0) {
    vyxLog(vyrc::kOperationFailed, "Ошибка сохранения %s в файл '%s'.", giCaptionOf(this), file);
    return false;
  }
  return true;
}

// The PEM text is made in memory and saved atomically like the DER form: a
// failure leaves the old file as it was.
bool TVyX509Base::write_to_pem(const char* file) const {
  if (file == nullptr || *file == '\0') return false;
  BIO* bio = BIO_new(BIO_s_mem());
  if (bio == nullptr) return false;
  bool ok = false;
  try {
    ok = pem_write(bio);
  } catch (...) {
    vyxLog(vyrc::kOperationFailed, "Ошибка GPE при записи %s в файл '%s'.", giCaptionOf(this), file);
    ok = false;
  }
  char* text = nullptr;
  // The text pointer leads into the BIO's own memory, so the file must be written before BIO_free.
  // An empty text counts as a failure even if pem_write() reported success.
  const long len = BIO_get_mem_data(bio, &text);
  if (ok && (len <= 0 || writeBuff(file, text, len) != 0)) {
    vyxLog(vyrc::kOperationFailed, "Ошибка сохранения %s в файл '%s'.", giCaptionOf(this), file);
    ok = false;
  }
  BIO_free(bio);
  ERR_clear_error();
  return ok;
}

// An empty cached name is filled again on the next call, so a subject that appears after the first
// request is still picked up. The reference is valid until freeNames().
TVyX509Name& TVyX509Base::getSubject() {
  if (subject_ == nullptr) subject_ = new TVyX509Name();
  if (subject_->empty()) {
    X509_NAME* n = getSubjectName();
    if (n != nullptr) subject_->set(n);
  }
  return *subject_;
}

TVyX509Name& TVyX509Base::getIssuer() {
  // With a loaded issuer object the returned reference is that object's own subject cache, so it
  // lives as long as the issuer keeps it, not as long as this object.
  if (issuerCrt_ != nullptr && !issuerCrt_->empty()) return issuerCrt_->getSubject();
  if (issuer_ == nullptr) issuer_ = new TVyX509Name();
  if (issuer_->empty()) {
    X509_NAME* n = getIssuerName();
    if (n != nullptr) issuer_->set(n);
  }
  return *issuer_;
}

void TVyX509Base::freeNames() {
  delete subject_;
  subject_ = nullptr;
  delete issuer_;
  issuer_ = nullptr;
}

// The common name comes first, then surname and given name, then the organisation. A given name
// without a surname is not used.
TCString TVyX509Base::getName(const TVyX509Name& n) const {
  TCString name(n.getEntryByNid(NID_commonName));
  if (name.empty()) {
    name = n.getEntryByNid(NID_surname);
    if (!name.empty()) {
      name += " ";
      name += n.getEntryByNid(NID_givenName);
    }
  }
  if (name.empty()) name = n.getEntryByNid(NID_organizationName);
  return name;
}

const TCString& TVyX509Base::getKeyIDStr() {
  if (keyIdText_.empty()) keyIdText_ = getKeyID().toHex(false);
  return keyIdText_;
}

// A null extension means the class's own default. The identifier AB12 with "cer" gives AB12.cer.
TCString TVyX509Base::fileNameFromID(const char* ext) {
  const TCString id = getKeyIDStr();
  if (id.empty()) return {};
  const char* e = ext != nullptr ? ext : def_ext();
  return id + "." + (e != nullptr ? e : "");
}

bool TVyX509Base::getSubjStr(TCString& out, int nid, const char* prefix) {
  const TCString entry(getSubject().getEntryByNid(nid));
  if (entry.empty()) return false;
  const TCString p(prefix != nullptr ? prefix : "");
  // The prefix must be followed by something: with "TINUA-", the entry "TINUA-123" gives "123",
  // while a bare "TINUA-" leaves out untouched. As the result tests out itself, it has to come in
  // empty for true to mean a match.
  if ((p.empty() || entry.startsWith(p.c_str())) && entry.length() > p.length()) out = entry.subString(p.length());
  return !out.empty();
}

bool TVyX509Base::get_INNStr(TCString& out, bool fromSubject) {
  // The subject entry wins over the extension, and its prefix is removed.
  if (fromSubject && getSubjStr(out, NID_serialNumber, "TINUA-")) return true;
  out = getX509Par("ext_DRFOUCode", this);
  return !out.empty();
}

bool TVyX509Base::get_EDRPOUStr(TCString& out, bool fromSubject) {
  if (fromSubject && getSubjStr(out, vyNid(VyObj::AttrOrganizationIdentifier), "NTRUA-")) return true;
  out = getX509Par("ext_EDRPOUCode", this);
  return !out.empty();
}

TCString& TVyX509Base::new_getUserIDStr(TCString& out) {
  const TCString s(getSubject().getEntryByNid(NID_serialNumber));
  // An entry with the prefix is taken whole. The flag lets an object use its subject serial number
  // as the identifier without any prefix.
  if (s.startsWith("TINUA-") || (getFlags() & kVyXFlagOwnUserId)) {
    out = s;
    return out;
  }
  const TCString d = getX509Par("ext_DRFOUCode", this);
  // The prefix is added so that a code from the extension looks like one from the subject: 123
  // becomes TINUA-123.
  if (!d.empty()) out = TCString("TINUA-") + d;
  return out;
}

TCString& TVyX509Base::old_getUserIDStr(TCString& out) {
  out = getUserID().toHex(false);
  return out;
}

const TCString& TVyX509Base::userIDStr() {
  if (userIdText_.empty()) {
    // The prefixed form is preferred, and the hexadecimal user identifier is the fallback.
    new_getUserIDStr(userIdText_);
    if (userIdText_.empty()) old_getUserIDStr(userIdText_);
  }
  return userIdText_;
}

TCString TVyX509Base::getFilterUserIDStr() {
  const TCString id = userIDStr();
  // An identifier in the prefixed form is replaced by a plus sign and the hexadecimal one; other
  // texts are returned as they are.
  if (!id.contains("TINUA-")) return id;
  TCString old;
  return TCString("+") + old_getUserIDStr(old);
}

bool TVyX509Base::haseSameUserID(TVyX509Base* other) {
  if (other == nullptr) return false;
  TCString a, b;
  new_getUserIDStr(a);
  other->new_getUserIDStr(b);
  if (a == b) return true;
  TCString c, d;
  return old_getUserIDStr(c) == other->old_getUserIDStr(d);
}

int TVyX509Base::fullProfileID() {
  if (profileNumber_ < 0) {
    TCString text;
    getProfileIDStr(text);
    const int dot = text.lastCharPos('.');
    if (dot < 0) return -1;
    int n = -1;
    profileNumber_ = text.subString(dot + 1).asInt(n, -1) ? n : -1;
  }
  return profileNumber_;
}

int TVyX509Base::profileID() {
  const int full = fullProfileID();
  // Only the low byte selects the profile: 257 is 0x101 and gives 1.
  if (full >= 1) return full & 0xFF;
  if (classType_ == kVyXClassCertificate || classType_ == kVyXClassRequest ||
      classType_ == kVyXClassSignedRequest) {
    // Falls back on getEKUFlags() and not getFlags(), because getFlags() itself gets here through
    // isVPKIControl() and would recurse without end. The tests go by priority: a word with both
    // 0x1 and 0x20 gives 1.
    const unsigned f = flags_ != 0 ? flags_ : getEKUFlags();
    if (f & 0x4001) return 1;
    if (f & 0x20) return 20;
    if (f & 0x200000) return 21;
    if (f & 0x400000) return 22;
  }
  return full;
}

TCXProfileDescriptor* TVyX509Base::profile() {
  // The descriptor is borrowed from the profile list. A look-up that finds nothing is repeated on
  // the next call.
  if (profile_ == nullptr) profile_ = getXProfileInt(profileID());
  return profile_;
}

int TVyX509Base::getProfileID() {
  TCXProfileDescriptor* p = profile();
  return p == nullptr ? 0 : p->id;
}

bool TVyX509Base::isLocalAdmin() {
  // A negative number means that no profile was determined, so the list is not searched.
  if (profileID() < 0) return false;
  TCXProfileDescriptor* p = profile();
  return p != nullptr && (p->flags & pfCALocal) != 0;
}

bool TVyX509Base::isVPKIControl() {
  if (profileID() < 0) return false;
  TCXProfileDescriptor* p = profile();
  return p != nullptr && (p->flags & pfKeyControl) != 0;
}

TCString TVyX509Base::kindDescirption(unsigned flags) {
  switch (flags & (kVyXFlagAgreement | kVyXFlagSigning)) {
    case kVyXFlagAgreement: return vyxTr(" связи");
    case kVyXFlagSigning: return vyxTr(" ЭП");
    // This covers both bits set and neither bit set.
    default: return vyxTr(" ЭП и связи");
  }
}

bool TVyX509Base::getMediaInfo(TVyXCFSDevInfo* info) const {
  const TX509v3ExtList* list = getExtList();
  if (list == nullptr || info == nullptr) return false;
  auto* token = static_cast<TOKEN_INFO*>(list->d2iExt(vyNid(VyObj::ExtTokenInfo)));
  if (token == nullptr) return false;
  // Clearing comes after the early returns, so info keeps its old content when the extension is
  // missing or does not decode.
  memset(info, 0, sizeof *info);
  info->mediaType = static_cast<uint32_t>(token->tokenType);
  if (token->serial != nullptr && token->serial->type == TOKEN_ENTRY_STR && token->serial->value.str != nullptr) {
    // At most 16 bytes are copied and a zero follows, so the serial field needs room for 17. A
    // serial of 20 bytes is cut to its first 16.
    const int n = std::min(ASN1_STRING_length(token->serial->value.str), 16);
    memcpy(info->serial, ASN1_STRING_get0_data(token->serial->value.str), static_cast<size_t>(n));
    info->serial[n] = 0;
  }
  if (token->Manfr != nullptr && token->Manfr->type == TOKEN_ENTRY_NULL) info->flags |= kDevInfoNoManufacturer;
  TOKEN_INFO_free(token);
  return true;
}

TCString TVyX509Base::getMediaInfoStr() const {
  TVyXCFSDevInfo info{};
  if (!getMediaInfo(&info)) return {};
  TCString out;
  out.printf("%s%s", VyX_GetTokenPfx(static_cast<int>(info.mediaType), (info.flags & kDevInfoNoManufacturer) != 0),
             info.serial);
  return out;
}

// The result points into the object's public key and must not be freed. It is null, also in out,
// when there is no key.
X509_ALGOR* TVyX509Base::keyAlgRef(X509_ALGOR** out) const {
  X509_ALGOR* alg = nullptr;
  X509_PUBKEY* pub = getX509_PUBKEY();
  if (pub != nullptr) X509_PUBKEY_get0_param(nullptr, nullptr, nullptr, &alg, pub);
  if (out != nullptr) *out = alg;
  return alg;
}

ASN1_STRING* TVyX509Base::x509pubKeyRef(ASN1_STRING* out) const {
  X509_PUBKEY* pub = getX509_PUBKEY();
  const unsigned char* bytes = nullptr;
  int len = 0;
  if (out == nullptr || pub == nullptr || X509_PUBKEY_get0_param(nullptr, &bytes, &len, nullptr, pub) != 1)
    return nullptr;
  // No bytes are copied: out now points at the key's own data. It must be an initialised string,
  // because its earlier data is freed here, and it must neither free the new bytes nor outlive
  // this object.
  ASN1_STRING_set0(out, const_cast<unsigned char*>(bytes), len);
  return out;
}

bool TVyX509Base::i2der(TVyAsn1DER& der) {
  der.free();
  unsigned size = 0;
  // The new buffer belongs to der, whose destructor releases it.
  der.data = static_cast<unsigned char*>(i2d(size, nullptr));
  der.size = der.data == nullptr ? 0 : size;
  return der.data != nullptr;
}

void* TVyX509BaseList::newItem() {
  TVyX509Base* item = buildVyXBase(class_);
  // A class the factory cannot build still yields a plain base object, so the list does not
  // receive a null item.
  return item != nullptr ? item : new TVyX509Base();
}
