/*
 * Wraps one owned ASN.1 template structure that holds parameter sets, profiles, certificates and
 * attributes. A profile names its signing and key-agreement parameters by OID, not by pointer, so
 * a lookup goes from profile number to identifier set to the parameter set with that OID. Set 0
 * and profile 0 act as defaults and are cached as pointers into the structure, so code that
 * replaces the structure or changes its sets or profiles must refresh them with findDefaultPars.
 * Pointers handed out belong to the template unless a duplicate was asked for.
 */
#include "core/p12template/p12_template.h"

#include <openssl/objects.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/asn1/asn1_time.h"
#include "core/common/ca_result_codes.h"
#include "core/common/core_log.h"
#include "core/common/result_codes.h"
#include "core/keys/gen_params.h"
#include "core/velmar_engine/nid_predicates.h"
#include "core/x509/x509_cert.h"
#include "core/x509/x509_list.h"
#include "rtl/translate.h"

namespace {

// Null equals nothing, not even null, so an OID that failed to convert finds no entry.
bool sameObject(const ASN1_OBJECT* a, const ASN1_OBJECT* b) { return a != nullptr && b != nullptr && OBJ_cmp(a, b) == 0; }

// The explicit length is needed because an ASN.1 string need not end in a zero byte. Passing on
// c_str() means the text ends at the first zero byte inside it.
TCString utf8Of(const ASN1_STRING* s) {
  return s == nullptr ? TCString()
                      : TCString(std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)),
                                             static_cast<size_t>(ASN1_STRING_length(s))).c_str());
}

ASN1_UTF8STRING* utf8String(const char* text) {
  ASN1_UTF8STRING* s = ASN1_UTF8STRING_new();
  if (s != nullptr && ASN1_STRING_set(s, text == nullptr ? "" : text, -1) != 1) {
    ASN1_UTF8STRING_free(s);
    return nullptr;
  }
  return s;
}

// The OIDs of an identifier set: the single one, or the list in order.
std::vector<const ASN1_OBJECT*> oidsOf(const PKCS12_crypto_pars_id* ids) {
  // The vector holds borrowed pointers that live as long as the identifier set does.
  std::vector<const ASN1_OBJECT*> out;
  if (ids == nullptr) return out;
  if (ids->type == PKCS12_PARS_SINGLE) {
    if (ids->d.single != nullptr) out.push_back(ids->d.single);
    return out;
  }
  const STACK_OF(ASN1_OBJECT)* list = ids->type == PKCS12_PARS_ARRAY ? ids->d.array : ids->d.sarray;
  // A null stack reports -1 entries, so the loop does not run and the result is empty.
  for (int i = 0; i < sk_ASN1_OBJECT_num(list); ++i) out.push_back(sk_ASN1_OBJECT_value(list, i));
  return out;
}

}  // namespace

// --- the template object

TVyXP12Template::TVyXP12Template() {
  t_ = PKCS12_CRYPTO_TEMPLATE_new();
  if (t_ != nullptr) ASN1_INTEGER_set(t_->version, 2);
}
TVyXP12Template::TVyXP12Template(PKCS12_CRYPTO_TEMPLATE* adopted) { set(adopted); }
TVyXP12Template::TVyXP12Template(const TVyXP12Template& other) { copyFrom(other); }
TVyXP12Template::TVyXP12Template(const void* data, unsigned length) {
  d2i(static_cast<const unsigned char*>(data), length);
}

void TVyXP12Template::copyFrom(const TVyXP12Template& other) {
  // Copying onto itself would swap the structure for its own duplicate and leave earlier pointers
  // into it dangling.
  if (&other == this) return;
  set(other.t_ == nullptr ? nullptr : PKCS12_CRYPTO_TEMPLATE_dup(other.t_));
}

// Takes ownership of the argument and frees the previous structure. Passing the structure already
// held frees nothing and just refreshes the defaults.
void TVyXP12Template::set(PKCS12_CRYPTO_TEMPLATE* adopted) {
  if (adopted != t_) PKCS12_CRYPTO_TEMPLATE_free(t_);
  t_ = adopted;
  findDefaultPars();
}

// The two defaults point into the structure, so they have to be cleared along with it.
void TVyXP12Template::free() {
  PKCS12_CRYPTO_TEMPLATE_free(t_);
  t_ = nullptr;
  defPars_ = nullptr;
  defProfile_ = nullptr;
}

// The old content goes first, so after a failed parse the object is empty, not unchanged. On
// success the answer points just past the bytes consumed, so a caller can go on reading whatever
// follows.
const unsigned char* TVyXP12Template::d2i(const unsigned char* data, unsigned length) {
  free();
  const unsigned char* p = data;
  if (data == nullptr) return nullptr;
  t_ = d2i_PKCS12_CRYPTO_TEMPLATE(nullptr, &p, static_cast<long>(length));
  if (t_ == nullptr) return nullptr;
  findDefaultPars();
  return p;
}

unsigned char* TVyXP12Template::i2d(unsigned& length) const {
  length = 0;
  // A null start pointer makes OpenSSL allocate the buffer; the caller owns it and releases it
  // with OPENSSL_free. An empty template or a failed encoding gives null and length 0.
  unsigned char* der = nullptr;
  const int n = t_ == nullptr ? 0 : i2d_PKCS12_CRYPTO_TEMPLATE(t_, &der);
  if (n <= 0) return nullptr;
  length = static_cast<unsigned>(n);
  return der;
}

void TVyXP12Template::findDefaultPars() {
  defPars_ = parByID(0);
  defProfile_ = profileByID(0);
}

// OpenSSL answers -1 for a null stack; the counts here turn that into 0, so loops and index tests
// need no extra case.
int TVyXP12Template::parsCount() const { return sk_PKCS12_CRYPTO_PARS_num(pars()) < 0 ? 0 : sk_PKCS12_CRYPTO_PARS_num(pars()); }
int TVyXP12Template::profilesCount() const {
  return sk_PKCS12_PROFILE_TEMPLATE_num(profiles()) < 0 ? 0 : sk_PKCS12_PROFILE_TEMPLATE_num(profiles());
}
int TVyXP12Template::certsCount() const { return sk_X509_num(certs()) < 0 ? 0 : sk_X509_num(certs()); }
int TVyXP12Template::attrsCount() const { return sk_X509_ATTRIBUTE_num(attrs()) < 0 ? 0 : sk_X509_ATTRIBUTE_num(attrs()); }
PKCS12_CRYPTO_PARS* TVyXP12Template::parAt(int i) const { return i < parsCount() ? sk_PKCS12_CRYPTO_PARS_value(pars(), i) : nullptr; }
PKCS12_PROFILE_TEMPLATE* TVyXP12Template::profileAt(int i) const {
  return i < profilesCount() ? sk_PKCS12_PROFILE_TEMPLATE_value(profiles(), i) : nullptr;
}
X509_ATTRIBUTE* TVyXP12Template::attrAt(int i) const { return i < attrsCount() ? sk_X509_ATTRIBUTE_value(attrs(), i) : nullptr; }
// With duplicate set, the caller owns the result and must free it; otherwise the pointer is
// borrowed from the template.
X509* TVyXP12Template::certAt(int i, bool duplicate) const {
  X509* x = i < certsCount() ? sk_X509_value(certs(), i) : nullptr;
  return duplicate && x != nullptr ? X509_dup(x) : x;
}

// --- parameter sets

PKCS12_CRYPTO_PARS* TVyXP12Template::parByID(int n) const {
  // Builds a temporary OID from the arc and n, compares by OID and frees it again; the set found
  // stays in the template.
  ASN1_OBJECT* id = mk_asn1_object(kCryptoParsArc, n);
  PKCS12_CRYPTO_PARS* set = parByObject(id);
  ASN1_OBJECT_free(id);
  return set;
}

PKCS12_CRYPTO_PARS* TVyXP12Template::parByOID(const char* text) const {
  // The flag 1 admits dotted numbers alone, so an object name given here finds nothing.
  ASN1_OBJECT* id = text == nullptr ? nullptr : OBJ_txt2obj(text, 1);
  PKCS12_CRYPTO_PARS* set = parByObject(id);
  ASN1_OBJECT_free(id);
  return set;
}

PKCS12_CRYPTO_PARS* TVyXP12Template::parByObject(const ASN1_OBJECT* id) const {
  for (int i = 0; i < parsCount(); ++i)
    if (sameObject(parAt(i)->id, id)) return parAt(i);
  return nullptr;
}

unsigned TVyXP12Template::addParameters(const X509_ALGOR* parameters, int n, const char* caption) {
  if (t_ == nullptr || parameters == nullptr) return vyrc::kParameterMissing;
  // A set with the same number is replaced, and pointers to the old one become invalid. Profiles
  // keep working because they refer to it by OID. The parameters argument must not belong to the
  // set being replaced, since that set is freed before the copy is made.
  if (PKCS12_CRYPTO_PARS* old = parByID(n)) freeParameters(old);
  PKCS12_CRYPTO_PARS* set = PKCS12_CRYPTO_PARS_new();
  if (set == nullptr) return vyrc::kOperationFailed;
  // The constructor has already filled id and parameters with empty objects, which are released
  // before the real ones take their place.
  ASN1_OBJECT_free(set->id);
  set->id = mk_asn1_object(kCryptoParsArc, n);
  X509_ALGOR_free(set->parameters);
  set->parameters = X509_ALGOR_dup(parameters);
  if (caption != nullptr && *caption != '\0') set->caption = utf8String(caption);
  // Up to a successful push the set belongs to this method, so one free releases it with
  // everything attached so far.
  if (set->id == nullptr || set->parameters == nullptr || sk_PKCS12_CRYPTO_PARS_push(t_->crypto_pars, set) == 0) {
    PKCS12_CRYPTO_PARS_free(set);
    return vyrc::kOperationFailed;
  }
  findDefaultPars();
  return 0;
}

unsigned TVyXP12Template::addParameters(TVyX509GenParams* params, int n, const char* caption) {
  if (params == nullptr) return vyrc::kParameterMissing;
  // Three sources are tried in order: a complete algorithm identifier, an RSA key size, a named
  // curve. When none is present, alg stays null and the call reports a missing parameter.
  X509_ALGOR* alg = nullptr;
  if (params->params() != nullptr) {
    alg = X509_ALGOR_dup(params->params());
  } else if (params->type() == EVP_PKEY_RSA && params->RSA_bits() > 0) {
    ASN1_INTEGER* bits = ASN1_INTEGER_new();
    ASN1_INTEGER_set(bits, static_cast<long>(params->RSA_bits()));
    alg = X509_ALGOR_new();
    // For RSA the parameter field carries the key size: 2048 bits become rsaEncryption with
    // INTEGER 2048. The algorithm object takes over the integer, so it is not freed separately.
    X509_ALGOR_set0(alg, OBJ_nid2obj(NID_rsaEncryption), V_ASN1_INTEGER, bits);
  } else if (params->namedCurve() != 0) {
    alg = X509_ALGOR_new();
    X509_ALGOR_set0(alg, OBJ_nid2obj(params->type()), V_ASN1_OBJECT, OBJ_nid2obj(params->namedCurve()));
  }
  if (alg == nullptr) return vyrc::kParameterMissing;
  // The overload called here stores its own duplicate, so the local one is freed whatever the
  // result.
  const unsigned rc = addParameters(alg, n, caption);
  X509_ALGOR_free(alg);
  return rc;
}

PKCS12_CRYPTO_PARS* TVyXP12Template::addParameters(const PKCS12_CRYPTO_PARS* set) {
  // Unlike the numbered overloads, this one does not replace: an id already present gives null and
  // leaves the template as it was. The returned copy belongs to the template.
  if (t_ == nullptr || set == nullptr || parByObject(set->id) != nullptr) return nullptr;
  PKCS12_CRYPTO_PARS* copy = PKCS12_CRYPTO_PARS_dup(set);
  if (copy == nullptr || sk_PKCS12_CRYPTO_PARS_push(t_->crypto_pars, copy) == 0) {
    PKCS12_CRYPTO_PARS_free(copy);
    return nullptr;
  }
  findDefaultPars();
  return copy;
}

void TVyXP12Template::freeParameters(PKCS12_CRYPTO_PARS* set) {
  // Removal from the list doubles as a membership test: a pointer that is not in this template is
  // neither removed nor freed.
  if (set == nullptr || sk_PKCS12_CRYPTO_PARS_delete_ptr(pars(), set) == nullptr) return;
  PKCS12_CRYPTO_PARS_free(set);
  findDefaultPars();
}

// The set is borrowed. Clearing the text and setting the index to -1 makes oid() and index() work
// them out anew for this set.
void TCP12CryptoParams::set(PKCS12_CRYPTO_PARS* set) {
  set_ = set;
  caption_.clear();
  oid_.clear();
  index_ = -1;
}

const TCString& TCP12CryptoParams::oid() {
  if (oid_.isEmpty() && set_ != nullptr) {
    char text[33] = {};
    OBJ_obj2txt(text, sizeof text, set_->id, 1);
    oid_ = text;
  }
  return oid_;
}

int TCP12CryptoParams::index() {
  // The index is the last arc of the OID, so one ending in ".7" gives 7. It is computed once and
  // kept; without a set the answer is -1.
  if (index_ < 0 && !oid().isEmpty()) {
    const char* dot = strrchr(oid_.c_str(), '.');
    index_ = atoi(dot == nullptr ? oid_.c_str() : dot + 1);
  }
  return index_;
}

TCString TCP12CryptoParams::caption() {
  // Read from the set on each call, unlike the OID, so a changed caption shows up at once.
  if (set_ != nullptr) caption_ = getCryptoParsCaption(set_);
  return caption_;
}

// --- profiles

PKCS12_PROFILE_TEMPLATE* TVyXP12Template::profileByID(int n) const { return PKCS12T_hase_profile_id(t_, n); }
PKCS12_PROFILE_TEMPLATE* TVyXP12Template::profileByObject(const ASN1_OBJECT* id) const {
  return PKCS12T_hase_profile_obj(t_, id);
}

PKCS12_PROFILE_TEMPLATE* TVyXP12Template::addProfile(int n, const char* caption, const char* signPars,
                                                     const char* kaPars) {
  PKCS12_PROFILE_TEMPLATE* profile = PKCS12T_add_profile(t_, n, caption, signPars, kaPars);
  // The new profile may be number 0, and the insertion may thus change the default.
  findDefaultPars();
  return profile;
}

bool TVyXP12Template::deleteProfile(int n) {
  PKCS12_PROFILE_TEMPLATE* profile = profileByID(n);
  if (profile == nullptr) return false;
  // This takes the pointer out of the list without freeing the profile, hence the separate free.
  // The parameter sets it named stay in the template, where other profiles may refer to them.
  sk_PKCS12_PROFILE_TEMPLATE_delete_ptr(profiles(), profile);
  PKCS12_PROFILE_TEMPLATE_free(profile);
  findDefaultPars();
  return true;
}

bool TVyXP12Template::deleteProfileByOID(const char* text) {
  ASN1_OBJECT* id = text == nullptr ? nullptr : OBJ_txt2obj(text, 1);
  PKCS12_PROFILE_TEMPLATE* profile = profileByObject(id);
  // The temporary OID has served its purpose once the search is done, so it is freed before the
  // early return.
  ASN1_OBJECT_free(id);
  if (profile == nullptr) return false;
  sk_PKCS12_PROFILE_TEMPLATE_delete_ptr(profiles(), profile);
  PKCS12_PROFILE_TEMPLATE_free(profile);
  findDefaultPars();
  return true;
}

bool TVyXP12Template::setProfileCaption(PKCS12_PROFILE_TEMPLATE* profile, const TCString& caption) {
  return profile != nullptr && ASN1_STRING_set(profile->description, caption.c_str(), -1) == 1;
}

void TVyXP12Template::getProfileCaption(int n, TCString& out) const {
  const PKCS12_PROFILE_TEMPLATE* profile = profileByID(n);
  if (profile != nullptr)
    out = utf8Of(profile->description);
  else
    out.printf(vlmTranslateString("Отсутствует описатель для профиля с ID=%d"), n);
}

bool TVyXP12Template::setProfileParamsDescriptor(PKCS12_PROFILE_TEMPLATE* profile, const char* json) {
  return setProfileJsonDescriptor(profile, json);
}
bool TVyXP12Template::getProfileParamsDescriptor(PKCS12_PROFILE_TEMPLATE* profile, TCString& out) const {
  return getProfileJsonDescriptor(profile, out);
}

const ASN1_OBJECT* TVyXP12Template::sign_pars_id(const PKCS12_PROFILE_TEMPLATE* profile) {
  const auto oids = oidsOf(profile == nullptr ? nullptr : profile->sign_pars);
  // The vector is temporary, but the object it points to belongs to the profile and outlives this
  // call.
  return oids.empty() ? nullptr : oids.front();
}
const ASN1_OBJECT* TVyXP12Template::ka_pars_id(const PKCS12_PROFILE_TEMPLATE* profile) {
  const auto oids = oidsOf(profile == nullptr ? nullptr : profile->ka_pars);
  return oids.empty() ? nullptr : oids.front();
}

// An unknown number is judged by profile 0, the same fallback that searchCryptoPars uses.
bool TVyXP12Template::specifyKAPars(int n) const {
  const PKCS12_PROFILE_TEMPLATE* profile = profileByID(n);
  if (profile == nullptr) profile = defProfile_;
  return profile != nullptr && profile->ka_pars != nullptr;
}

PKCS12_CRYPTO_PARS* TVyXP12Template::searchCryptoPars(int n, bool keyAgreement) const {
  const PKCS12_PROFILE_TEMPLATE* profile = profileByID(n);
  if (profile == nullptr) profile = defProfile_;
  if (profile == nullptr) return nullptr;
  const PKCS12_crypto_pars_id* ids = keyAgreement ? profile->ka_pars : profile->sign_pars;
  // A profile without an identifier set gets parameter set 0. If it does name one, the first OID
  // counts, and an OID with no matching set gives null, not the default.
  if (ids == nullptr) return defPars_;
  const auto oids = oidsOf(ids);
  return oids.empty() ? nullptr : parByObject(oids.front());
}

// The result is part of the template; the caller must duplicate it to keep or change it.
X509_ALGOR* TVyXP12Template::getCryptoParamters(int n, bool keyAgreement) const {
  PKCS12_CRYPTO_PARS* set = searchCryptoPars(n, keyAgreement);
  return set == nullptr ? nullptr : set->parameters;
}

unsigned TVyXP12Template::initCryptoParamters(TVyX509GenParams& out, int n, bool keyAgreement) const {
  PKCS12_CRYPTO_PARS* set = searchCryptoPars(n, keyAgreement);
  if (set == nullptr) return vyrc::kParameterMissing;
  out.setPKCS12pars(set);
  return 0;
}

unsigned TVyXP12Template::findSutableKAParamters(TVyX509GenParams& out, int n,
                                                 const TVyX509GenParams& signParams) const {
  if (!specifyKAPars(n)) return vyrc::kNotSupported;
  const PKCS12_PROFILE_TEMPLATE* profile = profileByID(n);
  if (profile == nullptr) profile = profileByID(0);
  if (profile == nullptr) return vyrc::kWrongKeyProfile;
  const int type = signParams.type();
  // The strict pass runs over the whole list before the loose one starts, so an exact match late
  // in the list beats a looser match near its start.
  for (bool strict : {true, false}) {
    // For RSA, c is the key size in both passes, so a 2048-bit signing key needs a 2048-bit set
    // each time. For other types it is 1 in the first pass and 0 in the second, and 0 switches on
    // the looser test below. An RSA size of 0 drops the size comparison and allows the looser test
    // at once.
    const long c = type == EVP_PKEY_RSA ? static_cast<long>(signParams.RSA_bits()) : (strict ? 1 : 0);
    for (const ASN1_OBJECT* oid : oidsOf(profile->ka_pars)) {
      PKCS12_CRYPTO_PARS* set = parByObject(oid);
      // An OID whose set is absent from the template is passed over here, whereas
      // enumProfileCryptopars stops with an error.
      if (set == nullptr || set->parameters == nullptr) continue;
      const int nid = getX509_ALGOR_nid(set->parameters);
      bool fits = nid == type && !(type == EVP_PKEY_RSA && c != 0 && rsaSizeOf(set->parameters) != c);
      // The loose test asks whether both algorithms belong to the DSTU 4145 family or both lie
      // outside it.
      if (!fits && c == 0) fits = isDSTU4145_nid(nid) == isDSTU4145_nid(type);
      if (fits) {
        out.setPKCS12pars(set);
        return 0;
      }
    }
  }
  return vyrc::kNotSupported;
}

unsigned TVyXP12Template::enumProfileCryptopars(EnumFn fn, const void* user, int n, bool sign) const {
  PKCS12_PROFILE_TEMPLATE* profile = profileByID(n);
  if (profile == nullptr) profile = defProfile_;
  if (profile == nullptr) return vyrc::kWrongKeyProfile;
  return enumProfileCryptopars(fn, user, profile, sign);
}

unsigned TVyXP12Template::enumProfileCryptopars(EnumFn fn, const void* user, PKCS12_PROFILE_TEMPLATE* profile,
                                                bool sign) const {
  // These OIDs are borrowed from the profile, so the callback must not delete the profile or
  // change its identifier set while the loop runs.
  const auto oids = oidsOf(profile == nullptr ? nullptr : (sign ? profile->sign_pars : profile->ka_pars));
  if (oids.empty()) return vyrc::kParameterMissing;
  unsigned rc = 0;
  for (const ASN1_OBJECT* oid : oids) {
    PKCS12_CRYPTO_PARS* set = parByObject(oid);
    if (set == nullptr) return vyrc::kWrongObjectType;
    rc = fn(user, set, profile);
    // Results below kErrorBase let the loop go on, and a later one overwrites them, so the caller
    // sees the value of the last callback that ran.
    if (rc >= vyrc::kErrorBase) break;
  }
  return rc;
}

// --- certificates and attributes

unsigned TVyXP12Template::addCertificate(TVyX509& certificate) {
  X509* x = certificate.getCert();
  for (int i = 0; x != nullptr && i < certsCount(); ++i) {
    // A certificate counts as registered when it is identical or when issuer and serial number
    // both agree. The loop moves on only if it differs and at least one of those two differs as
    // well.
    if (X509_cmp(certAt(i, false), x) != 0 &&
        (X509_NAME_cmp(X509_get_issuer_name(certAt(i, false)), X509_get_issuer_name(x)) != 0 ||
         ASN1_INTEGER_cmp(X509_get0_serialNumber(certAt(i, false)), X509_get0_serialNumber(x)) != 0))
      continue;
    vyxLog(carc::kAlreadyRegistered, "Сертификат ключей владельца '%s', %s уже зарегистрирован в текщем шаблоне",
           certificate.commonName().c_str(), certificate.getSubjectSerialNumber().c_str());
    return carc::kAlreadyRegistered;
  }
  return x != nullptr && PKCS12T_add_certificate(t_, x) == 1 ? 0 : vyrc::kOperationFailed;
}

unsigned TVyXP12Template::addX509List(TVyX509List& list) {
  // The duplicate test of addCertificate is not run here. The first failure ends the loop, and
  // certificates added before it stay in the template.
  for (int i = 0; i < list.getCount(); ++i)
    if (PKCS12T_add_certificate(t_, list.at(i)->getCert()) != 1) return vyrc::kOperationFailed;
  return 0;
}

int TVyXP12Template::getX509List(TVyX509List& list) const {
  // Each entry is built from a duplicate, so the list does not depend on the template's lifetime.
  // Entries already in the list stay, and the answer counts the template's certificates alone.
  for (int i = 0; i < certsCount(); ++i) list.insert(new TVyX509(certAt(i, true)));
  return certsCount();
}

void TVyXP12Template::clearCerts() {
  if (t_ != nullptr && t_->certList != nullptr) {
    // Frees the stack and the certificates in it, so pointers from certAt without duplication end
    // here. The null left behind counts as zero certificates.
    sk_X509_pop_free(t_->certList, X509_free);
    t_->certList = nullptr;
  }
}

time_t TVyXP12Template::fixModificationTime(time_t t) {
  // Zero stands for the current time. The time used is returned even if no template is there to
  // record it.
  if (t == 0) t = time(nullptr);
  if (t_ == nullptr) return t;
  TCASN1Time when(t, true);
  const ASN1_STRING* s = when.peek();
  // One more attribute each time (the crypto library's adder would refuse a second one of the type).
  X509_ATTRIBUTE* attr = s == nullptr ? nullptr
                                      : X509_ATTRIBUTE_create_by_NID(nullptr, NID_lastModifiedTime, ASN1_STRING_type(s),
                                                                     ASN1_STRING_get0_data(s), ASN1_STRING_length(s));
  if (attr != nullptr && t_->attributes == nullptr) t_->attributes = sk_X509_ATTRIBUTE_new_null();
  // A successful push hands the attribute to the stack; otherwise it is still owned here and has
  // to be freed.
  if (attr != nullptr && (t_->attributes == nullptr || sk_X509_ATTRIBUTE_push(t_->attributes, attr) == 0))
    X509_ATTRIBUTE_free(attr);
  return t;
}

time_t TVyXP12Template::getModificationTime() const {
  // This object is looked up by name at run time, as it exists only if something has registered
  // it. When it is unknown or not present in the template, lastModifiedTime is tried instead.
  const int named = OBJ_sn2nid("x509ModificationTime");
  int at = named != NID_undef ? X509at_get_attr_by_NID(attrs(), named, -1) : -1;
  if (at < 0) at = X509at_get_attr_by_NID(attrs(), NID_lastModifiedTime, -1);
  if (at < 0) return 0;
  const ASN1_TYPE* value = X509_ATTRIBUTE_get0_type(X509at_get_attr(attrs(), at), 0);
  // The value is a union, so its type must be checked before it is read as a time string. A
  // missing attribute or a value of another type gives 0.
  if (value == nullptr || (value->type != V_ASN1_UTCTIME && value->type != V_ASN1_GENERALIZEDTIME)) return 0;
  return TCASN1Time(value->value.asn1_string).toTime_t(true);
}
