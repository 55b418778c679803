/*
 * Keeps two owner codes in step between an object's subject name and its
 * subjectDirectoryAttributes extension. The rule reads each code from both places and copies it to
 * the side that lacks it: a missing subject entry is written at once, while missing attributes are
 * collected and added together. For a certificate, the rule works on a copied extension stack, and
 * the resulting attributes extension is then put back into the certificate.
 */
#include "core/x509/owner_codes.h"

#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/x509v3.h>

#include <string>
#include <utility>
#include <vector>

#include "core/ext/own_ext_methods.h"
#include "core/ext/x509v3_ext.h"
#include "core/names/x509_name.h"
#include "core/objects/attr_getters.h"
#include "core/objects/pki_base.h"
#include "core/oid/national_objects.h"
#include "core/oid/oid_table.h"
#include "core/profiles/profile_descriptor.h"
#include "core/x509/x509_cert.h"
#include "rtl/textutil.h"

namespace {

// The subject of the object's own certificate or request gets prefix + code
// in place of the first entry of that NID.
void writeCodeIntoSubject(TVyX509Base* obj, int nid, const char* prefix, const TCString& code) {
  X509_NAME* name = obj->getSubjectName();
  if (name == nullptr) return;
  const int at = X509_NAME_get_index_by_NID(name, nid, -1);
  // X509_NAME_delete_entry only detaches the entry, so it has to be freed here.
  if (at >= 0) X509_NAME_ENTRY_free(X509_NAME_delete_entry(name, at));
  const std::string value = std::string(prefix) + code.str();
  const int type = ASN1_PRINTABLE_type(reinterpret_cast<const unsigned char*>(value.c_str()),
                                       static_cast<int>(value.size()));
  // The arguments -1 and 0 append the entry as a relative distinguished name of its own; code
  // "12345678" with prefix "TINUA-" is stored as "TINUA-12345678".
  X509_NAME_add_entry_by_NID(name, nid, type, reinterpret_cast<const unsigned char*>(value.c_str()),
                             static_cast<int>(value.size()), -1, 0);
  obj->getSubject().set(name);
}

}  // namespace

bool checkSubjCDAFieldsExt(TVyX509Base* obj, STACK_OF(X509_EXTENSION) * *extensions) {
  if (obj == nullptr || extensions == nullptr) return false;
  struct Code {
    int nid;
    const char* prefix;
    const char* getter;
    const char* attribute;
  };
  const Code codes[] = {
      {vyNid(VyObj::AttrOrganizationIdentifier), "NTRUA-", "ext_EDRPOUCode", "EDRPOU_Code"},
      {NID_serialNumber, "TINUA-", "ext_DRFOUCode", "DRFOU_Code"},
  };
  std::vector<std::pair<std::string, std::string>> toAdd;
  for (const Code& c : codes) {
    TCString s;
    obj->getSubjStr(s, c.nid, c.prefix);
    const TCString e = getX509Par(c.getter, obj);
    // A code found on both sides or on neither is left alone; two differing values are not
    // reconciled.
    if (!s.empty() && e.empty())
      toAdd.emplace_back(c.attribute, s.str());
    else if (s.empty() && !e.empty())
      writeCodeIntoSubject(obj, c.nid, c.prefix, e);
  }
  if (toAdd.empty()) return true;
  // The profile limits only additions to the attributes; subject entries were already written in
  // the loop above. An object without a profile goes on.
  const TCXProfileDescriptor* profile = obj->profile();
  if (profile != nullptr && (profile->flags & pfSDACompartible) == 0) return true;

  auto* attrs = static_cast<SUBJECT_DIRECTORY_ATTRIBUTES*>(
      X509V3_get_d2i(*extensions, NID_subject_directory_attributes, nullptr, nullptr));
  if (attrs == nullptr) attrs = sk_X509_ATTRIBUTE_new_null();
  ERR_clear_error();
  bool added = false;
  for (const auto& [sn, value] : toAdd) {
    const int nid = OBJ_sn2nid(sn.c_str());
    // The short name resolves only if it is registered with the crypto library's object table; an
    // unknown one is skipped.
    if (nid == NID_undef) continue;
    bool present = false;
    for (int i = 0; i < sk_X509_ATTRIBUTE_num(attrs) && !present; ++i)
      present = OBJ_obj2nid(X509_ATTRIBUTE_get0_object(sk_X509_ATTRIBUTE_value(attrs, i))) == nid;
    if (present) continue;
    const int type = ruCheckAttrType(V_ASN1_PRINTABLESTRING, value.c_str());
    const std::string stored = type == V_ASN1_UTF8STRING ? utf8_encode(value.c_str()).str() : value;
    X509_ATTRIBUTE* attr = X509_ATTRIBUTE_create_by_NID(nullptr, nid, type,
                                                        reinterpret_cast<const unsigned char*>(stored.data()),
                                                        static_cast<int>(stored.size()));
    if (attr != nullptr && sk_X509_ATTRIBUTE_push(attrs, attr) > 0) added = true;
  }
  bool ok = false;
  // ADD_REPLACE also works when the extension is absent. The whole attribute set is encoded again,
  // so attributes that were already there survive.
  if (added) ok = X509V3_add1_i2d(extensions, NID_subject_directory_attributes, attrs, 0, X509V3_ADD_REPLACE) == 1;
  SUBJECT_DIRECTORY_ATTRIBUTES_free(attrs);
  return ok;
}

// The rule runs on a copy of the certificate's extensions; a changed
// subjectDirectoryAttributes goes back into the certificate.
bool checkSubjCDAFields(TVyX509Base* obj) {
  auto* cert = dynamic_cast<TVyX509*>(obj);
  if (cert == nullptr || cert->getCert() == nullptr) return false;
  X509* x = cert->getCert();
  STACK_OF(X509_EXTENSION)* exts = sk_X509_EXTENSION_deep_copy(X509_get0_extensions(x), X509_EXTENSION_dup,
                                                               X509_EXTENSION_free);
  if (exts == nullptr) exts = sk_X509_EXTENSION_new_null();
  const bool ok = checkSubjCDAFieldsExt(obj, &exts);
  const int at = X509v3_get_ext_by_NID(exts, NID_subject_directory_attributes, -1);
  // This must come before the stack is freed, because the extension still belongs to exts.
  if (ok && at >= 0) cert->addV3ext(x509v3ext(X509v3_get_ext(exts, at), true), true);
  sk_X509_EXTENSION_pop_free(exts, X509_EXTENSION_free);
  return ok;
}
