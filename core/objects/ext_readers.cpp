/*
 * Decodes single extensions of a PKI object into text. Each reader gets a structure from d2iExt,
 * copies what it needs and frees the structure before returning, so it stays the owner throughout;
 * a missing extension list or extension adds nothing.
 */
#include "core/objects/ext_readers.h"

#include <openssl/objects.h>
#include <openssl/x509v3.h>

#include "core/ext/own_ext_methods.h"
#include "core/ext/x509v3_ext_list.h"
#include "core/oid/national_objects.h"
#include "core/objects/pki_base.h"

namespace vyx_objects {

bool policyShortNames(const TX509v3ExtList* list, TCStringList& out) {
  if (list == nullptr) return false;
  auto* policies = static_cast<CERTIFICATEPOLICIES*>(list->d2iExt(NID_certificate_policies));
  // For an absent extension the stack is null and OpenSSL reports its count as -1, so the loop is
  // skipped.
  for (int i = 0; i < sk_POLICYINFO_num(policies); ++i) {
    const ASN1_OBJECT* id = sk_POLICYINFO_value(policies, i)->policyid;
    const int nid = OBJ_obj2nid(id);
    if (nid != NID_undef && OBJ_nid2sn(nid) != nullptr) {
      out.add(OBJ_nid2sn(nid));
    } else {
      char buf[129];
      OBJ_obj2txt(buf, sizeof buf, id, 1);
      out.add(buf);
    }
  }
  CERTIFICATEPOLICIES_free(policies);
  return out.count() > 0;
}

void profileIdStr(const TX509v3ExtList* list, TCString& out) {
  if (list == nullptr) return;
  auto* value = static_cast<VPKIX_PROFILE*>(list->d2iExt(vyNid(VyObj::ExtCertProfile)));
  if (value == nullptr) return;
  char buf[257];
  OBJ_obj2txt(buf, sizeof buf, value->profileObject, 1);
  out = buf;
  VPKIX_PROFILE_free(value);
}

TCString sdaAttributeText(const TVyX509Base* object, const char* shortName) {
  TCString out;
  const TX509v3ExtList* list = object == nullptr ? nullptr : object->getExtList();
  const int nid = shortName == nullptr ? NID_undef : OBJ_sn2nid(shortName);
  if (list == nullptr || nid == NID_undef) return out;
  auto* attrs = static_cast<SUBJECT_DIRECTORY_ATTRIBUTES*>(list->d2iExt(NID_subject_directory_attributes));
  // The search ends at the first non-empty text, so a matching attribute without a usable value
  // does not stop it.
  for (int i = 0; i < sk_X509_ATTRIBUTE_num(attrs) && out.empty(); ++i) {
    X509_ATTRIBUTE* attr = sk_X509_ATTRIBUTE_value(attrs, i);
    if (OBJ_obj2nid(X509_ATTRIBUTE_get0_object(attr)) != nid) continue;
    const ASN1_TYPE* v = X509_ATTRIBUTE_get0_type(attr, 0);
    // The excluded types do not keep an ASN1_STRING in the value union, so reading them as strings
    // would misinterpret what is stored there.
    if (v != nullptr && v->type != V_ASN1_OBJECT && v->type != V_ASN1_NULL && v->type != V_ASN1_BOOLEAN)
      out = TCString(reinterpret_cast<const char*>(ASN1_STRING_get0_data(v->value.asn1_string)),
                     ASN1_STRING_length(v->value.asn1_string));
  }
  SUBJECT_DIRECTORY_ATTRIBUTES_free(attrs);
  return out;
}

}  // namespace vyx_objects
