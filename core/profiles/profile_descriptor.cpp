/*
 * Holds the settings of one certificate profile and applies them: life times, template file,
 * hidden attributes and the profile's own object identifier. A descriptor is filled first, from
 * arguments, from XML nodes or by copying another one. Then initAdditionalExts turns the id into
 * an OID known to OpenSSL, and setNewProfileObject writes that OID into the preset extensions, so
 * id, name, caption and flags must be final by then. The attribute mask decides which names and
 * edit entries count as hidden. The fallback certificate life time is a single value shared by the
 * whole process.
 */
#include "core/profiles/profile_descriptor.h"

#include <openssl/objects.h>

#include "core/common/cfg_macros.h"
#include "core/common/result_codes.h"
#include "core/xml/doc_file.h"
#include "core/xml/doc_log.h"
#include "core/xml/doc_text.h"
#include "core/xml/xml_node.h"

TCXProfileDescriptor::TCXProfileDescriptor() { TCXProfileDescriptor::clear(); }

TCXProfileDescriptor::TCXProfileDescriptor(const char* name, const char* capt, const char* gcapt, int id,
                                           const char* subj) {
  setDescription(name, capt, gcapt, id, subj);
  baseProfileId = 0;
}

TCXProfileDescriptor::TCXProfileDescriptor(const TCXProfileDescriptor& src) : TCString() { copyFrom(src); }

TCXProfileDescriptor::~TCXProfileDescriptor() = default;

// Null texts become empty strings, but a null subj leaves the present name list alone. Life times,
// flags and the attribute mask go back to zero, while startLifeDays and the extension lists keep
// their values.
void TCXProfileDescriptor::setDescription(const char* name, const char* capt, const char* gcapt, int newId,
                                          const char* subj) {
  if (subj) nameList.fromShortNames(subj);
  caption = capt ? capt : "";
  genitiveCaption = gcapt ? gcapt : "";
  str() = name ? name : "";
  id = newId;
  lifeDays = changeWarnDays = oidNid = 0;
  flags = 0;
  excludedAttrMask = 0;
}

// The profile name and the two print texts survive a clear. copyFrom relies on assigning those
// itself.
void TCXProfileDescriptor::clear() {
  id = lifeDays = changeWarnDays = oidNid = startLifeDays = baseProfileId = 0;
  flags = flags2 = 0;
  extraValue = 0;
  excludedAttrMask = 0;
  nameList.freeAll();
  editedExtList.freeAll();
  presetExtList.freeAll();
  extraList.freeAll();
  excludedAttrs.copyFrom(TCExcludedAttrList());
  for (std::string* s : {&caption, &genitiveCaption, &shortCaption, &oidText, &templateName, &reqPropsEditors,
                         &certPropsEditors, &uniqueFields, &prevUniqueFields, &uidMask, &qcStatements, &ekuFlags,
                         &uidCaption})
    s->clear();
}

void TCXProfileDescriptor::copyFrom(const TCXProfileDescriptor& src) {
  // Without this test clear() would wipe the source before its fields were read.
  if (&src == this) return;
  str() = src.str();
  clear();
  id = src.id;
  lifeDays = src.lifeDays;
  changeWarnDays = src.changeWarnDays;
  flags = src.flags;
  nameList.copyEnries(src.nameList);
  caption = src.caption;
  genitiveCaption = src.genitiveCaption;
  editedExtList.copyEnries(src.editedExtList);
  presetExtList.copyEnries(src.presetExtList);
  shortCaption = src.shortCaption;
  oidText = src.oidText;
  templateName = src.templateName;
  oidNid = src.oidNid;
  reqPropsEditors = src.reqPropsEditors;
  certPropsEditors = src.certPropsEditors;
  uniqueFields = src.uniqueFields;
  printHeader = src.printHeader;
  printFooter = src.printFooter;
  uidMask = src.uidMask;
  startLifeDays = src.startLifeDays;
  excludedAttrs.copyFrom(src.excludedAttrs);
  excludedAttrMask = src.excludedAttrMask;
  ekuFlags = src.ekuFlags;
  uidCaption = src.uidCaption;
  qcStatements = src.qcStatements;
  baseProfileId = src.baseProfileId;
  prevUniqueFields = src.prevUniqueFields;
  flags2 = src.flags2;
  extraValue = src.extraValue;
  extraList.copyEnries(src.extraList);
}

// Plain fields are compared before the lists, and the debug line names the group that differed.
// Equality does not cover the whole record: templateName, certPropsEditors, the print texts and
// the OID fields are not looked at.
bool TCXProfileDescriptor::equal(const TCXProfileDescriptor& o) const {
  if (str() != o.str() || id != o.id || lifeDays != o.lifeDays || changeWarnDays != o.changeWarnDays ||
      flags != o.flags || caption != o.caption || genitiveCaption != o.genitiveCaption ||
      shortCaption != o.shortCaption || ekuFlags != o.ekuFlags || reqPropsEditors != o.reqPropsEditors ||
      uniqueFields != o.uniqueFields || prevUniqueFields != o.prevUniqueFields || uidMask != o.uidMask ||
      startLifeDays != o.startLifeDays || qcStatements != o.qcStatements || baseProfileId != o.baseProfileId ||
      extraValue != o.extraValue) {
    vydoc::debugFmt(1, "common pars mismatch");
    return false;
  }
  if (!nameList.equal(&o.nameList)) {
    vydoc::debugFmt(1, "subject mismatch");
    return false;
  }
  if (!editedExtList.equal(&o.editedExtList)) {
    vydoc::debugFmt(1, "editedExtLst mismatch");
    return false;
  }
  if (!presetExtList.equal(&o.presetExtList)) {
    vydoc::debugFmt(1, "presetExtLst mismatch");
    return false;
  }
  return excludedAttrs.equal(&o.excludedAttrs);
}

// This getter and the two below fill the caller's list and answer true even when the profile's own
// list is empty.
bool TCXProfileDescriptor::intNameList(TCX509NameList& out) const {
  out.copyEnries(nameList);
  return true;
}

bool TCXProfileDescriptor::intExtList(TCXExtList& out) const {
  out.copyEnries(presetExtList);
  return true;
}

bool TCXProfileDescriptor::intEditExtList(TCXExtList& out) const {
  out.copyEnries(editedExtList);
  return true;
}

void TCXProfileDescriptor::initPresetExtLst(TCXMLNode* node) { presetExtList.fromXML(node); }

void TCXProfileDescriptor::initEditedExtLst(TCXMLNode* node) { editedExtList.fromXML(node); }

void TCXProfileDescriptor::initExcludedAttrDescriptors(TCXMLNode* node) {
  // Earlier descriptors are dropped first, so the node replaces an inherited list instead of
  // adding to it.
  excludedAttrs.copyFrom(TCExcludedAttrList());
  excludedAttrs.fromXML(node, excludedAttrMask);
}

void TCXProfileDescriptor::excludeExtentionAttributes(TX509v3ExtList& exts) const {
  excludedAttrs.processExtList(exts);
}

void TCXProfileDescriptor::excludeSubjectAttributes(TVyX509Name& name) const { excludedAttrs.processSubject(name); }

void TCXProfileDescriptor::removeHiddenMissingAttrs(TCStringList* names) const {
  if (!names) return;
  // Runs from the end because atFree shortens the list, and the indexes still to be visited must
  // stay valid.
  for (int i = names->count() - 1; i >= 0; --i) {
    const TVyXAttrDescriptor* d = getAttrDescriptorByName(names->textAt(i));
    // All bits of the attribute must be hidden. With flag 0x6, a mask of 0x2 leaves 0x2 and the
    // name stays, while a mask of 0x7 leaves 0x6 and the name goes. A zero flag needs its own
    // test, since it would match any mask.
    if (d && d->flag != 0 && (d->flag & excludedAttrMask) == d->flag) names->atFree(i);
  }
}

namespace {
int& processDefaultLifeDays() {
  static int days = 0;
  return days;
}
}  // namespace

int pfDefaultCertLifeDays() { return processDefaultLifeDays(); }
void pfSetDefaultCertLifeDays(int days) { processDefaultLifeDays() = days; }

int TCXProfileDescriptor::getCertLifeDays(bool start) const {
  // The start value is returned as it is, 0 included. For the certificate life time 0 means "not
  // set": lifeDays 0 with a process default of 365 gives 365.
  if (start) return startLifeDays;
  return lifeDays ? lifeDays : processDefaultLifeDays();
}

std::string getDefTemplateFileName(const char* dir) {
  // A PFT macro that is set replaces the caller's directory altogether, and the "nctx" subfolder
  // is then not added.
  std::string pft = getCFGMacroValue("PFT").str();
  if (pft.empty()) return vydoc::joinPath(dir ? dir : "", "nctx/vyx509Template2.pft");
  return vydoc::joinPath(pft, "vyx509Template2.pft");
}

std::string TCXProfileDescriptor::getTemplateFileName(const char* dir) const {
  if (templateName.empty()) return getDefTemplateFileName(dir);
  // A template name is a plain file name: anything that would leave the
  // template folder falls back to the default.
  if (templateName.find('/') == std::string::npos && templateName.find('\\') == std::string::npos &&
      templateName != "." && templateName != "..") {
    // With dir "/d" and template "abc" this looks for /d/nctx/abc.pft. A file that does not exist
    // leads to the default as well.
    std::string p = vydoc::joinPath(dir ? dir : "", "nctx/" + templateName + ".pft");
    if (vydoc::fileExists(p)) return p;
  }
  return getDefTemplateFileName(dir);
}

bool TCXProfileDescriptor::initAdditionalExts() {
  oidText = vydoc::format(kProfileOidFormat, id);
  // OpenSSL's object table belongs to the process, so an id registered earlier is found here and
  // its NID reused. Id 5 gives 1.3.6.1.4.1.32473.2.1.12.5.
  int nid = OBJ_txt2nid(oidText.c_str());
  if (nid == NID_undef) {
    // The profile's name and caption name the object when they are free.
    const char* sn = OBJ_sn2nid(str().c_str()) == NID_undef && !str().empty() ? str().c_str() : nullptr;
    // The translated text is kept in a local because lnp points into it until OBJ_create returns.
    std::string ln = vydoc::tr(caption);
    const char* lnp = !ln.empty() && OBJ_ln2nid(ln.c_str()) == NID_undef ? ln.c_str() : nullptr;
    nid = OBJ_create(oidText.c_str(), sn, lnp);
  }
  oidNid = nid;
  // On failure no extension is touched, and oidNid holds NID_undef.
  if (nid == NID_undef) {
    vydoc::logTrFmt(vyrc::kOperationFailed, "Ошибка регистрациии OID профиля '%s'!", caption.c_str());
    return false;
  }
  return setNewProfileObject(oidText);
}

bool TCXProfileDescriptor::setNewProfileObject(const std::string& oid) {
  // The second argument admits dotted numbers alone, not object names. The object merely proves
  // that the text parses, so it is freed at once, and a bad text leaves oidText unchanged.
  ASN1_OBJECT* obj = OBJ_txt2obj(oid.c_str(), 1);
  if (!obj) return false;
  ASN1_OBJECT_free(obj);
  oidText = oid;
  if (!(flags & pfNoAddPIDExt)) {
    // A profile derived from a registered one already carries its base's entry. Overwriting that
    // value gives it its own OID instead of a second entry.
    if (TCX509ExtEntry* e = presetExtList.findEntry("velmarProfileID")) {
      e->setValue(oidText);
    } else if (!presetExtList.addEntry(vydoc::format("%s?obj=%s:", "velmarProfileID", oidText.c_str()).c_str())) {
      return false;
    }
  }
  if (flags & pfAddCertPolicy) addProfileIntoPolicy();
  return true;
}

void TCXProfileDescriptor::addProfileIntoPolicy() {
  TCX509ExtEntry* e = presetExtList.findEntry("certificatePolicies");
  if (!e) {
    presetExtList.addEntry(vydoc::format("%s?set:%s", "certificatePolicies", oidText.c_str()).c_str());
    return;
  }
  // Policies already configured are kept: "1.2.3" becomes "1.2.3," followed by the profile's OID.
  std::string v = e->getValue();
  e->setValue(v.empty() ? oidText : v + "," + oidText);
}

bool TCXProfileDescriptor::intExcludedExtList(TCXEditsList& out, bool withLockPass) const {
  if (withLockPass) {
    std::string description = vydoc::tr("lockPass|Пароль блокирования сертификата");
    TCXEditsEntry* lock = out.newEntry(description.c_str());
    lock->setValueType(xvtStr);
    uint32_t f = lock->getFlags() | xefLockPass;
    // The password entry may be left blank unless the profile demands it. The question below is
    // optional in both cases.
    if (!(flags & pfLockPassRequired)) f |= xefOptional;
    lock->setFlags(f);
    lock->bindAttrDescriptor(getAttrDescriptorByIndex(0));
    out.append(lock);
    TCXEditsEntry* question = out.newEntry(vydoc::tr("lq|Уточняющий вопрос").c_str());
    question->setValueType(xvtStr);
    question->setFlags(question->getFlags() | xefOptional);
    out.append(question);
  }
  if (excludedAttrMask == 0) return false;
  // Index 0 is the lock password's descriptor, bound above, so the walk starts at 1. It ends at
  // the first descriptor that is missing, nameless or has no flag.
  for (unsigned i = 1;; ++i) {
    const TVyXAttrDescriptor* d = getAttrDescriptorByIndex(i);
    if (!d || !d->name || d->flag == 0) break;
    // One shared bit is enough here, unlike in removeHiddenMissingAttrs: flag 0x6 with mask 0x2
    // passes.
    if (!(d->flag & excludedAttrMask)) continue;
    // A hidden attribute the profile does not let the user edit has nothing to copy.
    TCXEditsEntry* edited = editedExtList.findByName(d->name, true);
    if (!edited) continue;
    if (TCXEditsEntry* copy = out.addEntry(edited)) copy->bindAttrDescriptor(d);
  }
  return false;
}
