/*
 * Reads values out of PKI objects and their extension lists as text, and derives a 64-bit
 * identifier from the owner's names. Extension and attribute look-ups return an empty text when
 * something on the way is missing. The identifier path gathers normalised owner texts in a sorted
 * list, feeds them to a keyed MAC and reads the eight result bytes as a number, which can then be
 * cut into INTEGER content. Zero means no identifier along that path, whether no texts were found
 * or the MAC failed.
 */
#include "core/objects/object_routines.h"

#include <openssl/objects.h>

#include <string>

#include "core/common/core_settings.h"
#include "core/common/core_translate.h"
#include "core/common/hashed_text.h"
#include "core/common/shared_texts.h"
#include "core/ext/ext_entry.h"
#include "core/ext/x509v3_ext.h"
#include "core/ext/x509v3_ext_list.h"
#include "core/objects/attr_getters.h"
#include "core/objects/ext_readers.h"
#include "core/objects/pki_base.h"
#include "core/oid/national_objects.h"
#include "core/profiles/profile_descriptor.h"
#include "core/routines/shared_routines.h"
#include "core/velmar_engine/gost_mac.h"
#include "core/velmar_engine/nid_predicates.h"

namespace {

// Objects of the crypto library's own table are looked for by long name up to here.
constexpr int kLastBuiltInNid = 1015;

// The scan runs when the direct look-up finds nothing, and stops at the first exact match because
// nid then differs from NID_undef. The caption must not be null, since it is compared with a
// std::string.
int nidByCaption(const char* caption) {
  int nid = VyX_OBJ_ln2nid(caption);
  for (int n = 1; nid == NID_undef && n <= kLastBuiltInNid; ++n) {
    const char* ln = OBJ_nid2ln(n);
    if (ln != nullptr && std::string(ln) == caption) nid = n;
  }
  return nid;
}

// Upper-casing and trimming keep letter case and outer blanks from changing the identifier.
TCString ownerText(const std::string& value) {
  TCString t(value);
  t.upper();
  t.trim();
  return t;
}

// The owner's texts that make the user identifier, sorted bytewise.
void collectUserIdTexts(TVyX509Base* object, TCSortedStringList& texts) {
  TCXProfileDescriptor* p = object->profile();
  std::string fields;
  bool useNtrua = false;
  if (p != nullptr) {
    if (p->flags & pfNativeCapt4UID)
      texts.add(p->uidCaption.c_str());
    else
      texts.add(std::to_string(p->id).c_str());
    fields = p->uidMask;
    useNtrua = (p->flags & pfUseNTRUAinUserID) != 0;
  }
  // A field list in the profile replaces the walk over the subject, so the organisation identifier
  // switch matters only when the list is empty.
  if (!fields.empty()) {
    TCStringList names(fields.c_str(), ',');
    for (int i = 0; i < names.count(); ++i) {
      TCString name(names.textAt(i));
      name.trim();
      texts.add(ownerText(getX509Par(name, object).str()));
    }
    return;
  }
  const TVyX509Name& subject = object->getSubject();
  const int ntrua = vyNid(VyObj::AttrOrganizationIdentifier);
  for (int i = 0; i < subject.entryCount(); ++i) {
    // The organisation identifier takes part only if the profile asks for it. The NID_undef test
    // matters because, with that attribute unregistered, each subject entry of unknown type would
    // otherwise match and be dropped.
    if (ntrua != NID_undef && subject.nid(i) == ntrua && !useNtrua) continue;
    texts.add(ownerText(subject.getEntry(i)));
  }
}

}  // namespace

TCString getExtText(TVyX509Base* object, const char* entryText) {
  TX509v3ExtList* list = object == nullptr ? nullptr : object->getExtList();
  if (list == nullptr || entryText == nullptr) return {};
  TCX509ExtEntry entry;
  if (!entry.parse(entryText)) return {};
  x509v3ext* ext = list->byNid(entry.getNid());
  if (ext == nullptr || !entry.getValueFromExt(ext->get())) return {};
  std::string value = entry.getValue();
  if (value.empty() && entry.paramCount() == 1) value = entry.at(0)->getValue();
  return TCString(value);
}

TCString getSubjectDirAttributeStrBySN(TVyX509Base* object, const char* shortName) {
  // The printed form of the extension joins attributes with commas and is
  // matched by name fragments, so it cannot give a value back whole.
  return vyx_objects::sdaAttributeText(object, shortName);
}

TCString getSubjectDirAttributeStr(TVyX509Base* object, const char* caption) {
  if (caption == nullptr) return {};
  // The caption is translated first, so callers pass the untranslated text.
  const int nid = nidByCaption(vyxTr(caption));
  const char* sn = nid == NID_undef ? nullptr : OBJ_nid2sn(nid);
  if (sn == nullptr) return {};
  return getSubjectDirAttributeStrBySN(object, sn);
}

bool getPolicyShortNames(TX509v3ExtList* extensions, TCStringList& out) {
  vyx_objects::policyShortNames(extensions, out);
  return out.count() > 0;
}

const char* getAlgDBName(TVyX509Base* object) {
  if (object == nullptr) return "";
  const int sign = object->signID_nid();
  // The key algorithm is tested before the signature: for other keys the library's short name of
  // the signature is used, or an empty text if it has none.
  if (!isDSTU4145wsG34311_nid(object->algID_nid())) {
    const char* sn = sign == NID_undef ? nullptr : OBJ_nid2sn(sign);
    return sn != nullptr ? sn : "";
  }
  // Both byte orders of the DSTU 4145 identifier sign with GOST 34.311.
  return isDSTU4145wsG34311_nid(sign) ? "Dstu4145WithGost34311" : "dstu4145WithDstu7564";
}

void getProfileIDStr(TX509v3ExtList* extensions, TCString& out) { vyx_objects::profileIdStr(extensions, out); }

int getProfileID(TX509v3ExtList* extensions) {
  TCString text;
  getProfileIDStr(extensions, text);
  const int id = scanProfileID(text);
  return id < 0 ? 0 : id;
}

uint64_t makeUserID(TVyX509Base* object) {
  if (object == nullptr) return 0;
  TCSortedStringList texts;
  collectUserIdTexts(object, texts);
  if (texts.count() == 0) return 0;
  TVyXImitMaker mac(dmmKey().bytes(), nullptr);
  if (mac.begin(nullptr) != 0) return 0;
  for (int i = 0; i < texts.count(); ++i) {
    const TCSecret bytes = hashedTextBytes(texts.at(i)->str());
    if (!bytes.empty() && mac.update(bytes.bytes(), static_cast<unsigned>(bytes.size())) != 0) return 0;
  }
  unsigned char out[8] = {};
  if (mac.get(out) != 0) return 0;
  uint64_t id = 0;
  // The MAC is read with its first byte lowest: 34 12 followed by six zero bytes gives 0x1234.
  for (int i = 7; i >= 0; --i) id = id << 8 | out[i];
  return id;
}

TCASN1OctetString makeUserSerial(TVyX509Base* object) {
  const uint64_t id = makeUserID(object);
  if (id == 0) return {};
  unsigned char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(id >> (56 - 8 * i));
  // Leading zero bytes are dropped, but the last byte is kept in any case. For 0x1234 the bytes
  // are six zeros, 12 and 34, so skip is 6 and two bytes remain.
  int skip = 0;
  while (skip < 7 && bytes[skip] == 0) ++skip;
  return TCASN1OctetString(bytes + skip, 8 - skip);
}
