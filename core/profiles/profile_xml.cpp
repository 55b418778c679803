/*
 * Converts certificate profiles between XML elements and descriptors. initProfile reads a complete
 * element, while deriveProfile copies a base profile and lets changeProfile override what the
 * element states; both take name, id and captions from assignProfileCaptions first.
 * saveProfileToXML writes a profile back, leaving out captions that the reader would rebuild by
 * itself. Reading and saving share one table of flags, so a flag's default has the same meaning in
 * both directions. The print texts are filled in separately, for profiles already in the
 * registered list.
 */
#include "core/profiles/profile_xml.h"

#include "core/common/ca_result_codes.h"
#include "core/common/result_codes.h"
#include "core/profiles/profile_list.h"
#include "core/xml/doc_log.h"
#include "core/xml/doc_text.h"
#include "core/xml/xml_node.h"

namespace {

// In kFlagAttrs def is the value of an absent attribute, used for reading and saving alike. The
// table in changeProfile ignores it, because there an absent attribute changes nothing.
struct FlagAttr {
  const char* name;
  uint32_t bit;
  bool def;
};

// The profile flags as XML attributes of "profileFlags", with their defaults.
const FlagAttr kFlagAttrs[] = {
    {"pfNoAddPIDExt", pfNoAddPIDExt, false},
    {"pfAddCertPolicy", pfAddCertPolicy, false},
    {"pfKeyControl", pfKeyControl, false},
    {"pfSFDisabled", pfSFDisabled, false},
    {"pfCALocal", pfCALocal, false},
    {"pfStoreFullChain", pfStoreFullChain, true},
    {"pfOldStyle", pfOldStyle, false},
    {"pfMayBeForSign", pfMayBeForSign, true},
    {"pfMayBeForKeyAgreement", pfMayBeForKeyAgreement, false},
    {"pfAjustNotBeforeTime", pfAjustNotBeforeTime, false},
    {"pfNewCtxAsNCTX", pfNewCtxAsNCTX, false},
    {"pfLockPassRequired", pfLockPassRequired, false},
    {"nativeCapt4UID", pfNativeCapt4UID, false},
    {"pfAlwaysOrdinaryCerts", pfAlwaysOrdinaryCerts, false},
    {"pfUseNTRUAinUserID", pfUseNTRUAinUserID, false},
    {"pfSDACompartible", pfSDACompartible, true},
};

void setBit(uint32_t& flags, uint32_t bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }

// Forms a dotted path such as "profileFlags.pfCALocal", which reads the flag from the child
// element while starting at the profile node.
std::string flagPath(const char* name) { return std::string("profileFlags.") + name; }

// Merges the children of an element into an edit list by name.
void mergeList(TCXEditsList& list, TCXMLNode* node) {
  for (int i = 0; i < node->nodesCount(); ++i) {
    TCXMLNode* c = node->at(i);
    TCXEditsEntry* found = list.findByName(c->name().c_str(), false);
    if (!found) {
      // An element with no entry of that name adds one. The new entry belongs to this function
      // until it is appended, so it is deleted when its XML cannot be read.
      TCXEditsEntry* e = list.newEntry(c->name().c_str());
      if (e->fromXML(c))
        list.append(e);
      else
        delete e;
      continue;
    }
    // A known entry is updated in place, and its children are merged by the same rules. Entries
    // that the element does not mention stay as they were.
    if (auto* x = dynamic_cast<TCX509Entry*>(found)) x->updateFromXML(c);
    if (c->nodesCount() > 0) mergeList(*found->getSubEntries(), c);
  }
}

// Removes comma items from a comma list.
std::string subtractCommaItems(const std::string& list, const std::string& items) {
  // Items are trimmed and compared without case, and blank ones are dropped: "a, B,c" minus "b"
  // gives "a,c".
  std::vector<std::string> drop;
  for (const auto& i : vydoc::split(items, ",")) drop.push_back(vydoc::trim(i));
  std::string out;
  for (const auto& item : vydoc::split(list, ",")) {
    std::string t = vydoc::trim(item);
    bool removed = false;
    for (const auto& d : drop) removed = removed || vydoc::equalsIC(t, d);
    if (removed || t.empty()) continue;
    if (!out.empty()) out += ",";
    out += t;
  }
  return out;
}

// Square brackets let markup be written as plain XML text: "[b]x[/b]" becomes "<b>x</b>". All of
// them are converted, so a literal bracket cannot be printed.
std::string printText(TCXMLNode* n) {
  std::string s = n->getValue();
  for (auto& c : s) {
    if (c == '[') c = '<';
    else if (c == ']') c = '>';
  }
  return s;
}

}  // namespace

// Answers false in all cases, so a reader can log the missing item and fail in one return
// statement.
bool missAttr(const char* profileName, const char* item) {
  vydoc::logTrFmt(carc::kConfigFileError, "В описателе профиля \"%s\" отсутствует атрибут \"%s\"",
                profileName ? profileName : "", item ? item : "");
  return false;
}

bool assignProfileCaptions(TCXMLNode* node, TCXProfileDescriptor* p) {
  if (!node || !p) return false;
  p->setName(node->name());
  // The raw text is kept beside the translated caption because the UID caption below may need it
  // untranslated.
  std::string raw;
  node->getPlainStringAttr(raw, "capt", "");
  if (raw.empty()) return missAttr(p->name().c_str(), "capt");
  p->caption = vydoc::tr(raw);
  // -1 marks a missing id, so a profile cannot use that number. Id 0 is valid and means the
  // default profile in the registered list.
  p->id = node->getIntAttr("id", 10, -1);
  if (p->id == -1) return missAttr(p->name().c_str(), "id");
  p->genitiveCaption = node->getStringAttr("g_capt", "");
  p->shortCaption = node->getStringAttr("shCapt", "");
  // The short caption must be settled first, since the genitive one falls back to it. With capt
  // alone, all three captions end up the same.
  if (p->shortCaption.empty()) p->shortCaption = p->caption;
  if (p->genitiveCaption.empty()) p->genitiveCaption = p->shortCaption;
  int f = node->getIntAttr("flags", 0, 0);
  // An absent or zero number leaves the flags as they are. deriveProfile counts on this to tell
  // whether flags were given.
  if (f != 0) p->flags = static_cast<uint32_t>(f);
  if (node->getBoolAttr(flagPath("nativeCapt4UID").c_str(), false)) {
    p->uidCaption = vydoc::toUpperUtf8(raw);
    p->flags |= pfNativeCapt4UID;
  } else {
    p->uidCaption = vydoc::toUpperUtf8(p->caption);
  }
  return true;
}

// A false result can leave the profile partly filled. Captions, id, at least one subject name and
// both extension elements are required; the other settings have defaults or may be absent.
bool initProfile(TCXMLNode* node, TCXProfileDescriptor* p) {
  if (!assignProfileCaptions(node, p)) return false;
  // The short form in "subj" wins, and the "subject" element is then not read.
  std::string subj = node->getStringAttr("subj", "");
  if (!subj.empty()) {
    p->nameList.fromShortNames(subj.c_str());
  } else if (TCXMLNode* s = node->findNode("subject")) {
    // findNode may answer the starting node itself, which does not count as a child. The same test
    // guards the other lookups.
    if (s != node) p->nameList.fromXML(s);
  }
  if (p->nameList.count() == 0) {
    vydoc::logTrFmt(carc::kConfigFileError,
                  "В описателе профиля \"%s\" отсутствуют параметры имени субъекта!",
                  node->name().c_str());
    return false;
  }
  p->templateName = node->getStringAttr("template", "");
  TCXMLNode* preset = node->findNode("presetExts");
  if (!preset || preset == node) return missAttr(p->name().c_str(), "presetExts");
  p->initPresetExtLst(preset);
  TCXMLNode* edited = node->findNode("editedExts");
  if (!edited || edited == node) return missAttr(p->name().c_str(), "editedExts");
  p->initEditedExtLst(edited);
  // These defaults, 0 and 14 here and 7 for startLifeDays, must stay equal to those given in
  // saveProfileToXML. A lifeDays of 0 leaves the choice to the process default.
  p->lifeDays = node->getIntAttr("lifeDays", 10, 0);
  p->changeWarnDays = node->getIntAttr("changeWarn", 10, 14);
  p->reqPropsEditors = node->getStringAttr("reqPropsEditors", "");
  p->certPropsEditors = node->getStringAttr("certPropsEditors", "");
  // Each named bit is set or cleared by its attribute or default, whatever the numeric "flags"
  // said. From "0x80020" the bit 0x80000 survives, having no name, while 0x20 follows
  // pfStoreFullChain. The native caption bit is skipped because assignProfileCaptions has set it
  // together with uidCaption.
  for (const auto& f : kFlagAttrs)
    if (f.bit != pfNativeCapt4UID) setBit(p->flags, f.bit, node->getBoolAttr(flagPath(f.name).c_str(), f.def));
  p->uniqueFields = node->getStringAttr("uniqueFields", "");
  p->prevUniqueFields = node->getStringAttr("prevUniqueFields", "");
  p->uidMask = node->getStringAttr("uidMask", "");
  p->ekuFlags = node->getStringAttr("ekuFlags", "");
  p->startLifeDays = node->getIntAttr("startLifeDays", 10, 7);
  if (TCXMLNode* ex = node->findNode("certExcludedAttributes"); ex && ex != node) p->initExcludedAttrDescriptors(ex);
  if (TCXMLNode* qc = node->findNode("QCStatements"); qc && qc != node) p->qcStatements = qc->getStringAttr("val", "");
  return true;
}

// Applies a partial element on top of existing settings, so absent items keep their values. A null
// argument changes nothing and still counts as success.
bool changeProfile(TCXMLNode* node, TCXProfileDescriptor* p) {
  if (!node || !p) return true;
  auto child = [node](const char* n) {
    TCXMLNode* c = node->findNode(n);
    return c == node ? nullptr : c;
  };
  std::string subj = node->getStringAttr("subj", "");
  if (!subj.empty())
    p->nameList.fromShortNames(subj.c_str());
  else if (TCXMLNode* s = child("subject"))
    mergeList(p->nameList, s);
  std::string tmpl = node->getStringAttr("template", "");
  // An empty template name cannot clear the inherited one.
  if (!tmpl.empty()) p->templateName = tmpl;
  if (TCXMLNode* c = child("presetExts")) mergeList(p->presetExtList, c);
  if (TCXMLNode* c = child("editedExts")) mergeList(p->editedExtList, c);
  int n = 0;
  // Presence decides here, not the value: an explicit 0 replaces the inherited number.
  if (node->getExistingIntAttr("lifeDays", n, 10)) p->lifeDays = n;
  if (node->getExistingIntAttr("changeWarn", n, 10)) p->changeWarnDays = n;
  if (node->getExistingIntAttr("startLifeDays", n, 10)) p->startLifeDays = n;
  // Testing for the attribute itself lets an empty value clear the inherited text.
  if (node->getAttribute("reqPropsEditors")) p->reqPropsEditors = node->getStringAttr("reqPropsEditors", "");
  if (node->getAttribute("certPropsEditors")) p->certPropsEditors = node->getStringAttr("certPropsEditors", "");
  if (node->getAttribute("uidMask")) p->uidMask = node->getStringAttr("uidMask", "");
  if (node->getAttribute("ekuFlags")) p->ekuFlags = node->getStringAttr("ekuFlags", "");
  // The two fields change as a pair. A new uniqueFields without prevUniqueFields empties the
  // latter, and prevUniqueFields on its own is ignored.
  if (node->getAttribute("uniqueFields")) {
    p->uniqueFields = node->getStringAttr("uniqueFields", "");
    p->prevUniqueFields = node->getStringAttr("prevUniqueFields", "");
  }
  // pfOldStyle and pfNewCtxAsNCTX are not listed, so named attributes do not alter them here. The
  // native caption bit is read under another name than in kFlagAttrs.
  static const FlagAttr kChangeable[] = {
      {"pfKeyControl", pfKeyControl, false},       {"pfNoAddPIDExt", pfNoAddPIDExt, false},
      {"pfAddCertPolicy", pfAddCertPolicy, false}, {"pfSFDisabled", pfSFDisabled, false},
      {"pfCALocal", pfCALocal, false},             {"pfStoreFullChain", pfStoreFullChain, false},
      {"pfMayBeForSign", pfMayBeForSign, false},   {"pfMayBeForKeyAgreement", pfMayBeForKeyAgreement, false},
      {"pfAjustNotBeforeTime", pfAjustNotBeforeTime, false},
      {"pfLockPassRequired", pfLockPassRequired, false},
      {"pfHeshCaption4UserID", pfNativeCapt4UID, false},
      {"pfAlwaysOrdinaryCerts", pfAlwaysOrdinaryCerts, false},
      {"pfUseNTRUAinUserID", pfUseNTRUAinUserID, false},
      {"pfSDACompartible", pfSDACompartible, false},
  };
  for (const auto& f : kChangeable) {
    bool v = false;
    if (node->getExistingBoolAttr(flagPath(f.name).c_str(), v)) setBit(p->flags, f.bit, v);
  }
  if (TCXMLNode* ex = child("certExcludedAttributes")) p->initExcludedAttrDescriptors(ex);
  if (TCXMLNode* qc = child("QCStatements")) p->qcStatements = qc->getStringAttr("val", "");
  // This step and the next need the final flags, ekuFlags and preset extensions, so they come
  // after all the merging above.
  if (p->flags & pfAlwaysOrdinaryCerts) p->ekuFlags = subtractCommaItems(p->ekuFlags, "issueOrdinaryCert");
  // Items already in this preset extension's value are taken out of ekuFlags: "a,b" with the value
  // "b" leaves "a".
  if (TCXEditsEntry* eku = p->presetExtList.entrybyNid(126)) p->ekuFlags = subtractCommaItems(p->ekuFlags, eku->getValue());
  return true;
}

// Returns a new profile that the caller owns, or null when the caption or id is missing. The copy
// still carries the base's OID until initAdditionalExts gives it its own.
TCXProfileDescriptor* deriveProfile(TCXMLNode* node, const TCXProfileDescriptor& base) {
  auto* p = new TCXProfileDescriptor(base);
  p->baseProfileId = base.id;
  // Zero stands for "no flags given" until the end. With base flags 0x220, an element without
  // flags yields 0x220, while one that sets just pfCALocal yields 0x10, because the base's bits
  // are not mixed in.
  p->flags = 0;
  if (!assignProfileCaptions(node, p)) {
    delete p;
    return nullptr;
  }
  changeProfile(node, p);
  if (p->flags == 0) p->flags = base.flags;
  return p;
}

void initProfilePrintHeaderFooter(TCXMLNode* node, TCXProfileDescriptor* p) {
  if (!node || !p) return;
  for (int i = 0; i < node->nodesCount(); ++i) {
    TCXMLNode* c = node->at(i);
    // A missing Header or Footer leaves the present text alone, and the last of several wins.
    if (c->name() == "Header") p->printHeader = printText(c);
    if (c->name() == "Footer") p->printFooter = printText(c);
  }
}

void initXMLProfilePrints(TCXMLNode* node) {
  if (!node) return;
  TCXMLNode* def = nullptr;
  for (int i = 0; i < node->nodesCount(); ++i)
    if (node->at(i)->name() == "default") def = node->at(i);
  TCXProfilesList* list = getDefPFList();
  for (int i = 0; i < list->count(); ++i) {
    TCXProfileDescriptor* p = list->at(i);
    TCXMLNode* own = nullptr;
    for (int k = 0; k < node->nodesCount() && !own; ++k)
      if (node->at(k)->name() == p->name()) own = node->at(k);
    // An element named after the profile replaces "default" as a whole. If it has just a Header,
    // the default Footer is not used.
    if (own || def) initProfilePrintHeaderFooter(own ? own : def, p);
  }
}

bool saveProfileToXML(TCXProfileDescriptor* p, TCXMLNode* node) {
  if (!p || !node) return false;
  node->setName(p->name());
  node->addAttribute("capt", p->caption.c_str());
  if (p->baseProfileId != 0)
    if (TCXProfileDescriptor* base = getXProfileInt(p->baseProfileId)) node->addAttribute("basedOn", base->name().c_str());
  // Mirrors the fallbacks in assignProfileCaptions: a short caption equal to the caption, or a
  // genitive equal to the short one, is rebuilt on reading.
  if (p->shortCaption != p->caption) node->addAttribute("shCapt", p->shortCaption.c_str());
  if (p->genitiveCaption != p->shortCaption) node->addAttribute("g_capt", p->genitiveCaption.c_str());
  // The id is read back as a required attribute: it is written even when 0.
  node->addAttribute("id", std::to_string(p->id).c_str());
  node->addIntAttribute("lifeDays", p->lifeDays, 0, 10);
  node->addIntAttribute("changeWarn", p->changeWarnDays, 14, 10);
  node->addIntAttribute("startLifeDays", p->startLifeDays, 7, 10);
  node->addStrAttribute("uniqueFields", p->uniqueFields.c_str(), "");
  node->addStrAttribute("prevUniqueFields", p->prevUniqueFields.c_str(), "");
  node->addStrAttribute("uidMask", p->uidMask.c_str(), "");
  node->addStrAttribute("ekuFlags", p->ekuFlags.c_str(), "");
  node->addStrAttribute("reqPropsEditors", p->reqPropsEditors.c_str(), "");

  TCXMLNode* subject = node->addChild(node, "subject");
  p->nameList.toXML(subject);
  TCXMLNode* flags = node->addChild(node, "profileFlags");
  uint32_t named = 0;
  for (const auto& f : kFlagAttrs) {
    flags->addBoolAttribute(f.name, (p->flags & f.bit) != 0, f.def);
    named |= f.bit;
  }
  // Bits without an attribute of their own go back to "flags", where they
  // were read from.
  if (const uint32_t other = p->flags & ~named) node->addAttribute("flags", vydoc::format("0x%X", other).c_str());
  TCXMLNode* preset = node->addChild(node, "presetExts");
  p->presetExtList.toXML(preset);
  // Registration adds this entry again from the id, so the generated OID is not stored as
  // configuration.
  for (int i = 0; i < preset->nodesCount(); ++i)
    if (preset->at(i)->name() == "velmarProfileID") {
      delete preset->at(i);
      break;
    }
  TCXMLNode* edited = node->addChild(node, "editedExts");
  p->editedExtList.toXML(edited);
  if (!p->qcStatements.empty()) node->addChildAndAttribute("QCStatements", "val", p->qcStatements.c_str());
  TCXMLNode* ex = node->addChild(node, "certExcludedAttributes");
  for (int i = 0; i < p->excludedAttrs.count(); ++i) {
    const TCExcludedAttrExtDescriptor* d = p->excludedAttrs.at(i);
    TCXMLNode* c = ex->addChild(ex, d->str());
    char list[256];
    d->getAttrList(list, sizeof list);
    // A descriptor without attribute names is saved as a bare element, with no "val".
    if (list[0] != '\0') c->addAttribute("val", list);
  }
  return true;
}
