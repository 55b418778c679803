// Items of the crypto template: certificates, profiles, identifier sets and
// the profile's JSON descriptor.
#include <openssl/objects.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/p12template/p12_template.h"

// With kCryptoParsArc and 3 the text is 1.3.6.1.4.1.32473.4.1.2.3. The 1 makes OBJ_txt2obj read
// dotted numbers only, not names. A negative n gives an invalid arc and so null. The caller frees
// the result.
ASN1_OBJECT* mk_asn1_object(const char* prefix, int n) {
  const TCString text = TCString::format("%s.%d", prefix == nullptr ? "" : prefix, n);
  return OBJ_txt2obj(text.c_str(), 1);
}

int PKCS12T_hase_certificate(const PKCS12_CRYPTO_TEMPLATE* t, X509* x) {
  if (t == nullptr || t->certList == nullptr || x == nullptr) return -1;
  const ASN1_OCTET_STRING* ski = X509_get0_subject_key_id(x);
  for (int i = 0; i < sk_X509_num(t->certList); ++i) {
    const ASN1_OCTET_STRING* other = X509_get0_subject_key_id(sk_X509_value(t->certList, i));
    // Both sides need a subject key identifier: a certificate without one never matches, so adding
    // it twice stores it twice.
    if (ski != nullptr && other != nullptr && ASN1_OCTET_STRING_cmp(ski, other) == 0) return i;
  }
  return -1;
}

int PKCS12T_add_certificate(PKCS12_CRYPTO_TEMPLATE* t, X509* x) {
  if (t == nullptr || x == nullptr) return 0;
  if (PKCS12T_hase_certificate(t, x) >= 0) return 1;
  if (t->certList == nullptr && (t->certList = sk_X509_new_null()) == nullptr) return 0;
  X509* copy = X509_dup(x);
  if (copy == nullptr || sk_X509_push(t->certList, copy) == 0) {
    X509_free(copy);
    return 0;
  }
  return 1;
}

// Stops at the first failure and keeps what was added before it. Returns 1 if at least one
// certificate was added; 0 means a failure or nothing new to add, since last is set only by an
// addition.
int PKCS12T_add_certificates(PKCS12_CRYPTO_TEMPLATE* t, STACK_OF(X509)* list) {
  int last = 0;
  for (int i = 0; i < sk_X509_num(list); ++i) {
    X509* x = sk_X509_value(list, i);
    if (PKCS12T_hase_certificate(t, x) >= 0) continue;
    last = PKCS12T_add_certificate(t, x);
    if (last != 1) return 0;
  }
  return last;
}

PKCS12_PROFILE_TEMPLATE* PKCS12T_hase_profile_obj(const PKCS12_CRYPTO_TEMPLATE* t, const ASN1_OBJECT* id) {
  if (t == nullptr || id == nullptr) return nullptr;
  for (int i = 0; i < sk_PKCS12_PROFILE_TEMPLATE_num(t->profiles); ++i) {
    PKCS12_PROFILE_TEMPLATE* profile = sk_PKCS12_PROFILE_TEMPLATE_value(t->profiles, i);
    if (OBJ_cmp(profile->profile_id, id) == 0) return profile;
  }
  return nullptr;
}

PKCS12_PROFILE_TEMPLATE* PKCS12T_hase_profile_id(const PKCS12_CRYPTO_TEMPLATE* t, int n) {
  ASN1_OBJECT* id = mk_asn1_object(kProfileArc, n);
  PKCS12_PROFILE_TEMPLATE* profile = PKCS12T_hase_profile_obj(t, id);
  ASN1_OBJECT_free(id);
  return profile;
}

// Frees old in every case, also when null is returned, so the caller must overwrite its pointer
// with the result, as fillProfile does.
PKCS12_crypto_pars_id* PKCS12T_modify_crPars(PKCS12_crypto_pars_id* old, const char* text) {
  PKCS12_crypto_pars_id_free(old);
  if (text == nullptr) return nullptr;
  std::vector<int> numbers;
  size_t items = 0;
  const std::string all(text);
  // The <= gives the text after the last comma its own pass, even if it is empty. For "3," the
  // first pass reads 3 and sets start to 2, the second reads an empty item, and items ends at 2;
  // the result is therefore a list holding set 3, not a single set.
  for (size_t start = 0; start <= all.size(); ++items) {
    const size_t comma = std::min(all.find(',', start), all.size());
    const std::string item = all.substr(start, comma - start);
    // Digits only: "x", "-1" or an item with a blank in it is dropped, but still counts in items.
    const bool number = !item.empty() && item.find_first_not_of("0123456789") == std::string::npos;
    if (number) numbers.push_back(atoi(item.c_str()));
    start = comma + 1;
  }
  if (numbers.empty() || (items == 1 && numbers.size() != 1)) return nullptr;
  PKCS12_crypto_pars_id* ids = PKCS12_crypto_pars_id_new();
  if (ids == nullptr) return nullptr;
  // The comma decides the form, not how many numbers were read: "1,x" gives a list with one entry.
  if (items == 1) {
    ids->type = PKCS12_PARS_SINGLE;
    ids->d.single = mk_asn1_object(kCryptoParsArc, numbers.front());
    if (ids->d.single != nullptr) return ids;
  } else {
    ids->type = PKCS12_PARS_SARRAY;
    ids->d.sarray = sk_ASN1_OBJECT_new_null();
    bool ok = ids->d.sarray != nullptr;
    for (int n : numbers) {
      ASN1_OBJECT* oid = ok ? mk_asn1_object(kCryptoParsArc, n) : nullptr;
      // The stack takes over the OID only if the push succeeds, so one that was not pushed is
      // freed here. After a failure ok stays false and the remaining rounds build nothing.
      ok = oid != nullptr && sk_ASN1_OBJECT_push(ids->d.sarray, oid) != 0;
      if (!ok) ASN1_OBJECT_free(oid);
    }
    if (ok) return ids;
  }
  PKCS12_crypto_pars_id_free(ids);
  return nullptr;
}

namespace {

// Signing sets are required. Key agreement sets are optional, and a null or empty kaPars leaves
// those the profile already has untouched, so an update cannot remove them.
PKCS12_PROFILE_TEMPLATE* fillProfile(PKCS12_PROFILE_TEMPLATE* profile, const char* description, const char* signPars,
                                     const char* kaPars) {
  profile->sign_pars = PKCS12T_modify_crPars(profile->sign_pars, signPars);
  if (profile->sign_pars == nullptr) return nullptr;
  if (kaPars != nullptr && *kaPars != '\0') {
    profile->ka_pars = PKCS12T_modify_crPars(profile->ka_pars, kaPars);
    if (profile->ka_pars == nullptr) return nullptr;
  }
  ASN1_STRING_set(profile->description, description == nullptr ? "" : description, -1);
  return profile;
}

// The push comes last: until it succeeds the profile belongs to this function, which can free it
// whole on any failure. t->profiles must already exist, because a push onto a null stack fails.
PKCS12_PROFILE_TEMPLATE* appendProfile(PKCS12_CRYPTO_TEMPLATE* t, int n, const char* description,
                                       const char* signPars, const char* kaPars) {
  PKCS12_PROFILE_TEMPLATE* profile = PKCS12_PROFILE_TEMPLATE_new();
  if (profile == nullptr) return nullptr;
  ASN1_OBJECT_free(profile->profile_id);
  profile->profile_id = mk_asn1_object(kProfileArc, n);
  if (profile->profile_id == nullptr || fillProfile(profile, description, signPars, kaPars) == nullptr ||
      sk_PKCS12_PROFILE_TEMPLATE_push(t->profiles, profile) == 0) {
    PKCS12_PROFILE_TEMPLATE_free(profile);
    return nullptr;
  }
  return profile;
}

}  // namespace

PKCS12_PROFILE_TEMPLATE* PKCS12T_add_profile(PKCS12_CRYPTO_TEMPLATE* t, int n, const char* description,
                                             const char* signPars, const char* kaPars) {
  if (t == nullptr) return nullptr;
  PKCS12_PROFILE_TEMPLATE* profile = PKCS12T_hase_profile_id(t, n);
  if (profile == nullptr) return appendProfile(t, n, description, signPars, kaPars);
  return fillProfile(profile, description, signPars, kaPars);
}

PKCS12_PROFILE_TEMPLATE* PKCS12T_dup_profile(PKCS12_CRYPTO_TEMPLATE* t, int n, const char* description,
                                             const char* signPars, const char* kaPars) {
  return t == nullptr ? nullptr : appendProfile(t, n, description, signPars, kaPars);
}

namespace {
PKCS12_PROFILE_ATTRIBUTE* jsonAttribute(const PKCS12_PROFILE_TEMPLATE* profile) {
  ASN1_OBJECT* id = OBJ_txt2obj(kProfileJsonAttr, 1);
  PKCS12_PROFILE_ATTRIBUTE* found = nullptr;
  for (int i = 0; profile != nullptr && i < sk_PKCS12_PROFILE_ATTRIBUTE_num(profile->attributes) && !found; ++i) {
    PKCS12_PROFILE_ATTRIBUTE* attr = sk_PKCS12_PROFILE_ATTRIBUTE_value(profile->attributes, i);
    if (OBJ_cmp(attr->attribute_id, id) == 0) found = attr;
  }
  ASN1_OBJECT_free(id);
  return found;
}
}  // namespace

bool setProfileJsonDescriptor(PKCS12_PROFILE_TEMPLATE* profile, const char* json) {
  if (profile == nullptr) return false;
  PKCS12_PROFILE_ATTRIBUTE* attr = jsonAttribute(profile);
  if (attr == nullptr) {
    if (profile->attributes == nullptr && (profile->attributes = sk_PKCS12_PROFILE_ATTRIBUTE_new_null()) == nullptr)
      return false;
    attr = PKCS12_PROFILE_ATTRIBUTE_new();
    if (attr == nullptr) return false;
    ASN1_OBJECT_free(attr->attribute_id);
    attr->attribute_id = OBJ_txt2obj(kProfileJsonAttr, 1);
    if (sk_PKCS12_PROFILE_ATTRIBUTE_push(profile->attributes, attr) == 0) {
      PKCS12_PROFILE_ATTRIBUTE_free(attr);
      return false;
    }
  }
  // The new text is complete before the attribute's value is touched, so running out of memory
  // here leaves an earlier descriptor in place.
  ASN1_UTF8STRING* text = ASN1_UTF8STRING_new();
  if (text == nullptr || ASN1_STRING_set(text, json == nullptr ? "" : json, -1) != 1) {
    ASN1_UTF8STRING_free(text);
    return false;
  }
  if (attr->parameter == nullptr) attr->parameter = ASN1_TYPE_new();
  if (attr->parameter == nullptr) {
    ASN1_UTF8STRING_free(text);
    return false;
  }
  // ASN1_TYPE_set frees the previous value and takes ownership of text, so text must not be freed
  // after this.
  ASN1_TYPE_set(attr->parameter, V_ASN1_UTF8STRING, text);
  return true;
}

// out is written only when the result is true.
bool getProfileJsonDescriptor(const PKCS12_PROFILE_TEMPLATE* profile, TCString& out) {
  const PKCS12_PROFILE_ATTRIBUTE* attr = jsonAttribute(profile);
  if (attr == nullptr || attr->parameter == nullptr || attr->parameter->type != V_ASN1_UTF8STRING) return false;
  const ASN1_STRING* s = attr->parameter->value.utf8string;
  // An ASN.1 string is bounded by its length, so it is copied by length first; c_str() then ends
  // the result at the first zero byte, if there is one inside.
  out = std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)), static_cast<size_t>(ASN1_STRING_length(s)))
            .c_str();
  return true;
}
