/*
 * Adds to the general edit entry what a certificate name or extension field needs: OpenSSL object
 * numbers, a critical mark, a caption and an initial text. Entries are built from a short
 * description, from an object number or from XML, and the list class makes its members through
 * newEntry so that they have the matching type. Reading XML recurses from an entry to its
 * sub-entry list and back to the entries, and both writers, into a node tree and into text, follow
 * the same nesting. fromXML sets an entry up from scratch, while updateFromXML changes an existing
 * one only where the node has something to say.
 */
#include "core/descr/x509_entry.h"

#include <openssl/objects.h>

#include "core/common/shared_texts.h"
#include "core/xml/doc_text.h"
#include "core/xml/xml_node.h"

int valueTypeByNID(int) { return xvtStr; }

int valueTypeBy_SN(const char* sn, bool lookUp) {
  if (lookUp && sn) {
    int nid = OBJ_sn2nid(sn);
    if (nid != NID_undef) return valueTypeByNID(nid);
  }
  return xvtStr;
}

// Falls back to the short name itself when OpenSSL does not know it or there is no long name, so
// only a null or empty sn gives an empty result.
std::string OBJ_sn2ln(const char* sn) {
  if (!sn) return {};
  int nid = OBJ_sn2nid(sn);
  const char* ln = nid != NID_undef ? VyX_OBJ_nid2ln(nid) : nullptr;
  return ln ? ln : sn;
}

TCX509Entry::TCX509Entry() : TCXEditsEntry(0) {}

// Names the class explicitly, so this parser runs here whatever a subclass may provide.
TCX509Entry::TCX509Entry(const char* description) : TCXEditsEntry(0) { TCX509Entry::setName(description); }

// Sets the number and the name directly instead of going through setName, as there is no
// description to parse. A number unknown to OpenSSL leaves the name empty.
TCX509Entry::TCX509Entry(int nid) : TCXEditsEntry(0) {
  nid_ = nid;
  const char* sn = OBJ_nid2sn(nid);
  str() = sn ? sn : "";
  type_ = valueTypeByNID(nid);
}

TCX509Entry::TCX509Entry(const TCX509Entry& src) : TCXEditsEntry(0) {
  // copyTo is not const, hence the cast. In a constructor body the object already counts as a
  // TCX509Entry, so the dynamic_cast inside copyTo succeeds and the fields of this class are
  // copied too.
  const_cast<TCX509Entry&>(src).copyTo(this);
}

TCX509Entry::~TCX509Entry() = default;

// Splits a description of the form "!name|caption=value", where all but the name may be left out.
// "!CN|Common name=Test" sets critical_, the value "Test" and the caption "Common name", and
// passes "CN" on to the base class. A description without '!' leaves critical_ as it was.
void TCX509Entry::setName(const char* description) {
  std::string s = description ? description : "";
  if (!s.empty() && s[0] == '!') {
    critical_ = true;
    s.erase(0, 1);
  }
  // The limit covers name, caption and value together, so a long value is cut here too.
  if (s.size() > 1023) s.resize(1023);
  // The value is cut off before the caption is looked for, so a '|' inside the value stays there:
  // "CN=a|b" has the value "a|b" and no caption. Only the first '=' splits.
  size_t eq = s.find('=');
  if (eq != std::string::npos) {
    setValue(s.substr(eq + 1));
    s.resize(eq);
  }
  size_t bar = s.find('|');
  if (bar != std::string::npos) {
    caption_ = s.substr(bar + 1);
    s.resize(bar);
  }
  TCXEditsEntry::setName(s.c_str());
  // Only a type still undefined after the base class has seen the name is filled in; a known one
  // is kept.
  if (type_ == xvtUndef) type_ = valueTypeByNID(nid_);
}

// Name, type part and value: what equal() compares. The value runs to the
// end of the text, so an '=' in it stays as it is.
std::string TCX509Entry::memberText() const {
  std::string out = str() + typePart(valueTypeByNID(nid_));
  if (!value_.empty()) out += "=" + xeEscapeMemberPart(value_);
  return out;
}

// Undoes the escaping that memberText applies to the value.
void TCX509Entry::unescapeMember() { value_ = xeUnescapeMemberPart(value_); }

std::string TCX509Entry::longName() const {
  if (nid_ != 0) {
    const char* ln = VyX_OBJ_nid2ln(nid_);
    if (ln) return ln;
  }
  return getName();
}

std::string TCX509Entry::snByNid(int nid) const {
  const char* sn = OBJ_nid2sn(nid);
  return sn ? sn : "";
}

// Returns 0 for a null or empty name, the same number OpenSSL gives for a name it does not know.
int TCX509Entry::nidBySN(const char* sn) const { return sn && *sn ? OBJ_sn2nid(sn) : 0; }

// A destination of another class gets the base part only, without caption, critical mark and
// initial text.
void TCX509Entry::copyTo(TCXEditsEntry* dst) {
  TCXEditsEntry::copyTo(dst);
  if (auto* d = dynamic_cast<TCX509Entry*>(dst)) {
    d->caption_ = caption_;
    d->critical_ = critical_;
    d->initString_ = initString_;
  }
}

TCXEditsEntry* TCX509Entry::newEntry() const { return new TCX509Entry(); }

// Sub-entries are created by this list's newEntry and so are TCX509Entry objects, which the text
// writer's dynamic_cast needs in order not to skip them.
TCXEditsList* TCX509Entry::newSubEntries() const { return new TCX509EntryList(); }

bool TCX509Entry::fromXMLNode(TCXMLNode* node) {
  if (!node) return false;
  // Must come first: setName may set the value, caption and critical mark from the name, and the
  // attributes below overwrite them. An absent attribute resets its field to the default, so
  // nothing of an earlier state survives.
  setName(node->name().c_str());
  type_ = xvtByName(node->getStringAttrNC("type", "").c_str());
  std::string val = node->getStringAttr("val", "");
  if (val.empty()) val = node->getValue();
  setValue(val);
  mask_ = node->getStringAttr("editMask", "");
  critical_ = node->getBoolAttr("crit", false);
  caption_ = node->getStringAttr("capt", "");
  initString_ = node->getStringAttr("initString", "");
  maxLength_ = node->getIntAttr("maxLen", 10, 0);
  flags_ = static_cast<uint32_t>(node->getIntAttr("opts", 16, 0));
  // The single attributes count only when "opts" is absent or zero. A disabled entry is marked
  // read-only as well.
  if (flags_ == 0) {
    if (node->getBoolAttr("optional", false)) flags_ |= xefOptional;
    if (node->getBoolAttr("noStan", false)) flags_ |= xefNoStan;
    if (node->getBoolAttr("disabled", false)) flags_ |= xefDisabled | xefReadOnly;
    if (node->getBoolAttr("emptyIfChange", false)) flags_ |= xefEmptyIfChange;
  }
  alt_ = node->getStringAttr("alt", "");
  return true;
}

bool TCX509Entry::fromXML(TCXMLNode* node) {
  if (!fromXMLNode(node)) return false;
  if (node->nodesCount() > 0) {
    TCXEditsList* subs = getSubEntries();
    if (!subs->fromXML(node)) return false;
    // An entry whose sub-entries can all stay empty becomes optional itself; one required
    // sub-entry leaves the flag as the attributes set it.
    bool allOptional = true;
    for (int i = 0; i < subs->count(); ++i) allOptional = allOptional && subs->at(i)->canEmpty();
    if (allOptional) flags_ |= xefOptional;
  }
  return true;
}

// Attributes the node lacks keep their present values, and a null node changes nothing and counts
// as success. An empty value is treated as absent, so this call cannot clear a value. Type,
// critical mark, initial text and sub-entries are not touched.
bool TCX509Entry::updateFromXML(TCXMLNode* node) {
  if (!node) return true;
  std::string val = node->getStringAttr("val", "");
  if (val.empty()) val = node->getValue();
  if (!val.empty()) setValue(val);
  if (node->getAttribute("editMask")) mask_ = node->getStringAttr("editMask", "");
  if (node->getAttribute("capt")) caption_ = node->getStringAttr("capt", "");
  if (node->getAttribute("alt")) alt_ = node->getStringAttr("alt", "");
  int n = 0;
  if (node->getExistingIntAttr("maxLen", n, 10)) maxLength_ = n;
  // "opts" replaces the whole flags word and ends the update, so neither the single attributes nor
  // the read-only rule below is applied to it.
  if (node->getExistingIntAttr("opts", n, 16)) {
    flags_ = static_cast<uint32_t>(n);
    return true;
  }
  static const struct {
    const char* attr;
    uint32_t bit;
  } kBools[] = {{"optional", xefOptional}, {"noStan", xefNoStan}, {"disabled", xefDisabled},
                {"emptyIfChange", xefEmptyIfChange}, {"noCheckInput", xefNoCheckInput}};
  for (const auto& b : kBools) {
    bool v = false;
    if (node->getExistingBoolAttr(b.attr, v)) flags_ = v ? (flags_ | b.bit) : (flags_ & ~b.bit);
  }
  // Read-only follows the disabled bit on each update that gets here, even if the node has no
  // "disabled" attribute; a read-only mark without disabled is therefore removed.
  flags_ = (flags_ & xefDisabled) ? (flags_ | xefReadOnly) : (flags_ & ~xefReadOnly);
  return true;
}

TCXMLNode* TCX509Entry::toXML(TCXMLNode* node) {
  if (!node) return nullptr;
  TCXMLNode* c = node->addChild(node, str());
  if (type_ != xvtNone && type_ != xvtUndef) c->addAttribute("type", xvtByType(type_));
  c->addBoolAttribute("crit", critical_, false);
  c->addStrAttribute("capt", caption_.c_str(), "");
  // A set carries its members in this one attribute, which is why its sub-entries are not written
  // as child nodes below.
  c->addStrAttribute("val", (type_ == xvtSet ? membersText() : getValue()).c_str(), "");
  c->addStrAttribute("editMask", mask_.c_str(), "");
  c->addIntAttribute("maxLen", maxLength_, 0, 10);
  c->addStrAttribute("initString", initString_.c_str(), "");
  c->addBoolAttribute("optional", flags_ & xefOptional, false);
  c->addBoolAttribute("noStan", flags_ & xefNoStan, false);
  c->addBoolAttribute("disabled", flags_ & xefDisabled, false);
  c->addBoolAttribute("emptyIfChange", flags_ & xefEmptyIfChange, false);
  c->addStrAttribute("alt", alt_.c_str(), "");
  if (subs_ && type_ != xvtSet) subs_->toXML(c);
  return c;
}

namespace {

// If the value cannot be escaped, the attribute is still written, but with an empty text.
void textAttr(std::string& out, const char* name, const std::string& value) {
  auto e = vydoc::xmlEscapeAttr(value);
  out += " ";
  out += name;
  out += "=\"" + (e ? *e : std::string()) + "\"";
}

}  // namespace

void TCX509Entry::toXML(std::string& out, int level) {
  std::string pad(static_cast<size_t>(2 * (level > 0 ? level : 0)), ' ');
  out += pad + "<" + str();
  if (type_ != xvtNone) textAttr(out, "type", xvtByType(type_));
  if (critical_) textAttr(out, "crit", "yes");
  if (!caption_.empty()) textAttr(out, "capt", caption_);
  std::string v = type_ == xvtSet ? membersText() : getValue();
  if (!v.empty()) textAttr(out, "val", v);
  if (!alt_.empty()) textAttr(out, "alt", alt_);
  if (!mask_.empty()) textAttr(out, "editMask", mask_);
  if (!initString_.empty()) textAttr(out, "initString", initString_);
  if (flags_ & xefOptional) textAttr(out, "optional", "yes");
  if (flags_ & xefNoStan) textAttr(out, "noStan", "yes");
  if (flags_ & xefDisabled) textAttr(out, "disabled", "yes");
  if (flags_ & xefReadOnly) textAttr(out, "rdOnly", "yes");
  if (flags_ & xefEmptyIfChange) textAttr(out, "emptyIfChange", "yes");
  // Sets and enumerations are closed here even when they have sub-entries. Past this point subs_
  // is used unchecked, which relies on isSimple() being true whenever there is no sub-list.
  if (isSimple() || type_ == xvtSet || type_ == xvtEnum) {
    out += "/>\n";
    return;
  }
  out += ">";
  for (int i = 0; i < subs_->count(); ++i)
    if (auto* e = dynamic_cast<TCX509Entry*>(subs_->at(i))) e->toXML(out, level + 1);
  out += pad + "</" + str() + ">\n";
}

// ---- list --------------------------------------------------------------------------------

TCX509EntryList::TCX509EntryList(const char* shortNames) { fromShortNames(shortNames); }

// fromShortNames reaches this override even from this class's constructor, because the base part
// is complete by then.
TCXEditsEntry* TCX509EntryList::newEntry(const char* description) const { return new TCX509Entry(description); }

// Appends without looking for an entry of the same name, unlike the base addEntry, which merges.
TCXEditsEntry* TCX509EntryList::addEntry(const char* description) { return TCXEditsList::append(newEntry(description)); }

// Names already present, in any case, are skipped, so "CN,CN" adds one entry. The check compares
// the whole item with the names, before the item is parsed.
void TCX509EntryList::append(const char* names) {
  for (std::string item : vydoc::split(names ? names : "", ",")) {
    item = vydoc::trim(item);
    if (!item.empty() && !find(item.c_str(), true)) TCXEditsList::append(new TCX509Entry(item.c_str()));
  }
}

// The result follows the order of names, not of this list, and unknown names are skipped. Only
// name and value are carried over; captions and flags are not.
void TCX509EntryList::getEntries(TCXEditsList& dst, const char* names) const {
  auto* x509dst = dynamic_cast<TCX509EntryList*>(&dst);
  for (std::string item : vydoc::split(names ? names : "", ",")) {
    item = vydoc::trim(item);
    TCXEditsEntry* found = find(item.c_str(), true);
    if (!found) continue;
    TCXEditsEntry* made = x509dst ? x509dst->addEntry(found->name().c_str())
                                  : dst.TCXEditsList::append(dst.newEntry(found->name().c_str()));
    if (made) made->setValue(found->getValue());
  }
}

// Copies the matching entries in the order of this list, then adds a blank entry for each mask
// name still absent from dst. With CN, O and OU here and the mask "O,L", an empty dst receives a
// copy of O and a new L. An empty mask copies everything.
void TCX509EntryList::maskEntries(TCX509EntryList& dst, const char* mask) const {
  std::string m = mask ? mask : "";
  std::vector<std::string> items = vydoc::split(m, ",");
  for (auto& p : items) p = vydoc::trim(p);
  for (int i = 0; i < count(); ++i) {
    TCX509Entry* e = at(i);
    // The method is const, yet this trims the names of the source entries themselves.
    e->assignName(vydoc::trim(e->name()));
    bool take = m.empty();
    for (const auto& p : items) take = take || p == e->name();
    if (take) dst.TCXEditsList::append(new TCX509Entry(*e));
  }
  dst.append(m.c_str());
}

void TCX509EntryList::toXML(std::string& out, const char* tag, int level) const {
  std::string pad(static_cast<size_t>(2 * (level > 0 ? level : 0)), ' ');
  out += pad + "<" + (tag ? tag : "");
  if (count() == 0) {
    out += "/>\n";
    return;
  }
  out += ">\n";
  for (int i = 0; i < count(); ++i) at(i)->toXML(out, level + 1);
  out += pad + "</" + (tag ? tag : "") + ">";
}

void TCX509EntryList::toXML(TCXMLNode* node) {
  for (int i = 0; i < count(); ++i) TCXEditsList::at(i)->toXML(node);
}

// The old entries are freed even if reading then fails. A child that cannot be read is deleted and
// the others are kept, so false means an incomplete list, not an empty one.
bool TCX509EntryList::fromXML(TCXMLNode* node) {
  freeAll();
  if (!node) return true;
  bool all = true;
  for (int i = 0; i < node->nodesCount(); ++i) {
    TCXMLNode* c = node->at(i);
    TCXEditsEntry* e = newEntry(c->name().c_str());
    if (e->fromXML(c)) {
      TCXEditsList::append(e);
    } else {
      delete e;
      all = false;
    }
  }
  return all;
}
