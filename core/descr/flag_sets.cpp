/*
 * Maps 64-bit flag words to names and captions and back through sets held in one registry, where
 * set names are matched without regard to case. The fb functions look a set up and pass the work
 * to it, each with its own fallback when the set is unknown. Adding a field creates its set on
 * demand, while an alias is a separate set filled with a copy of its target's fields. XML elements
 * are read into a temporary set and then merged, so fields already registered win over those read
 * later. Writing walks the whole registry and puts an alias out as a reference instead of a field
 * list.
 */
#include "core/descr/flag_sets.h"

#include <map>

#include "core/xml/doc_log.h"
#include "core/xml/doc_text.h"
#include "core/xml/xml_node.h"

namespace {

// Makes names that differ only in case the same key, for lookup and insertion alike.
struct LessIC {
  bool operator()(const std::string& a, const std::string& b) const { return vydoc::compareIC(a, b) < 0; }
};

// The map is built on first use, so sets can be registered from static initializers of other files
// whatever their order. It owns the sets through unique_ptr, so a set's address holds until
// clearFBRegistry.
std::map<std::string, std::unique_ptr<TCFlagsBoxDescriptor>, LessIC>& registry() {
  static std::map<std::string, std::unique_ptr<TCFlagsBoxDescriptor>, LessIC> r;
  return r;
}

// name must not be null, as it is turned into a std::string key. The set keeps the spelling of the
// first registration, whatever case later calls use.
TCFlagsBoxDescriptor* findOrCreate(const char* name) {
  auto& r = registry();
  auto it = r.find(name);
  if (it != r.end()) return it->second.get();
  auto* set = new TCFlagsBoxDescriptor(name);
  r.emplace(name, std::unique_ptr<TCFlagsBoxDescriptor>(set));
  return set;
}

// Escapes a caption for an attribute; text XML cannot carry is dropped.
std::string attrText(const std::string& s) {
  auto e = vydoc::xmlEscapeAttr(s);
  return e ? *e : std::string();
}

}  // namespace

TCFlagsBoxDescriptor::TCFlagsBoxDescriptor(const char* name) : TCString(name) {}

TCFlagsBoxDescriptor::TCFlagsBoxDescriptor(const char* name, const TCFBoxField* fields) : TCString(name) {
  addFields(fields);
}

// The last definition wins: a field of the same name is replaced whole, with its caption, value
// and options, and keeps its position. False is returned for a null field only.
bool TCFlagsBoxDescriptor::addField(const TCFBoxField* f) {
  if (!f) return false;
  for (auto& existing : fields_)
    if (vydoc::equalsIC(existing.name, f->name)) {
      existing = *f;
      return true;
    }
  fields_.push_back(*f);
  return true;
}

bool TCFlagsBoxDescriptor::addField(const char* name, const char* caption, uint64_t value) {
  TCFBoxField f;
  f.name = name ? name : "";
  f.caption = caption ? caption : "";
  f.value = value;
  return addField(&f);
}

// The array must end with a field whose name is empty, as nothing else stops the loop. The result
// is true once at least one field was added.
bool TCFlagsBoxDescriptor::addFields(const TCFBoxField* fields) {
  bool r = false;
  for (const TCFBoxField* f = fields; f && !f->name.empty(); ++f) r = addField(f);
  return r;
}

// The reverse of addField: a field already here stays as it is. The result is the size of other,
// not the number added; with three fields there and one known here, two are added and 3 is
// returned.
int TCFlagsBoxDescriptor::updateFrom(const TCFlagsBoxDescriptor* other) {
  if (!other) return 0;
  for (const auto& f : other->fields_)
    if (!fieldByName(f.name.c_str())) fields_.push_back(f);
  return static_cast<int>(other->fields_.size());
}

// The pointer leads into fields_, so adding a field to the set may invalidate it.
const TCFBoxField* TCFlagsBoxDescriptor::fieldByName(const char* name) const {
  if (!name) return nullptr;
  for (const auto& f : fields_)
    if (vydoc::equalsIC(f.name, name)) return &f;
  return nullptr;
}

// Compares the whole value, not single bits, and the first of several fields with equal values is
// taken.
const TCFBoxField* TCFlagsBoxDescriptor::fieldByValue(uint64_t value) const {
  for (const auto& f : fields_)
    if (f.value == value) return &f;
  return nullptr;
}

std::string TCFlagsBoxDescriptor::captionByName(const char* name) const {
  const TCFBoxField* f = fieldByName(name);
  return f ? f->caption : std::string();
}

uint64_t TCFlagsBoxDescriptor::valueByName(const char* name) const {
  const TCFBoxField* f = fieldByName(name);
  return f ? f->value : kUnknownFlags;
}

// Single mode needs a field equal to the whole value; multi mode looks up each set bit on its own,
// lowest first. With A=1, B=2 and AB=3, the value 3 gives "AB" in single mode and "A,B" in multi
// mode, and 5 gives "A" in multi mode, as no field has the value 4. The option bit that hides a
// field counts in single mode only.
std::string TCFlagsBoxDescriptor::byFlag(uint64_t value, bool multi, bool caption) const {
  if (!multi) {
    const TCFBoxField* f = fieldByValue(value);
    if (!f || (f->options & 1)) return {};
    return caption ? f->caption : f->name;
  }
  std::string out;
  for (int bit = 0; bit < 64; ++bit) {
    uint64_t v = 1ull << bit;
    if (!(value & v)) continue;
    if (const TCFBoxField* f = fieldByValue(v)) out += (caption ? f->caption : f->name) + ",";
  }
  if (!out.empty()) out.pop_back();
  return out;
}

std::string TCFlagsBoxDescriptor::captionByFlag(uint64_t value, bool multi) const {
  return byFlag(value, multi, true);
}

std::string TCFlagsBoxDescriptor::textByFlag(uint64_t value, bool multi) const {
  return byFlag(value, multi, false);
}

std::string TCFlagsBoxDescriptor::captionByNames(const char* names, bool multi) const {
  if (!names) return {};
  // In single mode the whole text is one name, commas included.
  if (!multi) {
    const TCFBoxField* f = fieldByName(names);
    return f && !(f->options & 1) ? f->caption : std::string();
  }
  std::vector<std::string> parts = vydoc::split(names, ",");
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    const TCFBoxField* f = fieldByName(parts[i].c_str());
    if (!f) continue;
    out += f->caption;
    if (i + 1 < parts.size()) out += ", ";
  }
  return out;
}

// Hexadecimal is tried before decimal, so "10" means 16. A text that is no number in either base
// comes back unchanged.
std::string TCFlagsBoxDescriptor::captionByValue(const char* text, bool multi) const {
  std::string t = text ? text : "";
  auto v = vydoc::parseUInt64(t, 16);
  if (!v) v = vydoc::parseUInt64(t, 10);
  return v ? captionByFlag(*v, multi) : t;
}

// Single mode reports an unknown name as kUnknownFlags, while multi mode skips it: with A=1 and
// B=2, "A,X,B" gives 3. For the same reason a null text is 0 in multi mode.
uint64_t TCFlagsBoxDescriptor::flagsByText(const char* text, bool multi) const {
  if (!text) return multi ? 0 : kUnknownFlags;
  if (!multi) return valueByName(text);
  uint64_t r = 0;
  for (const std::string& part : vydoc::split(text, ","))
    if (const TCFBoxField* f = fieldByName(part.c_str())) r |= f->value;
  return r;
}

// ---- registry ------------------------------------------------------------------------

TCFlagsBoxDescriptor* findFBFields(const char* name) {
  if (!name) return nullptr;
  auto& r = registry();
  auto it = r.find(name);
  return it == r.end() ? nullptr : it->second.get();
}

bool addFBField(const char* setName, const TCFBoxField* f) { return findOrCreate(setName)->addField(f); }

bool addFBFields(const char* setName, const TCFBoxField* fields) { return findOrCreate(setName)->addFields(fields); }

// A name already in use is left untouched and counts as success, even if it is a set of its own.
// The fields are copied now, so fields added to the target later do not reach the alias.
bool addFBAlias(const char* target, const char* alias) {
  if (!target || !alias) return false;
  if (findFBFields(alias)) return true;
  TCFlagsBoxDescriptor* t = findFBFields(target);
  if (!t) return false;
  TCFlagsBoxDescriptor* a = findOrCreate(alias);
  a->setAliasName(target);
  for (const auto& f : t->values()) a->addField(&f);
  return true;
}

std::string fbTextByFlag(const char* setName, uint64_t value, bool multi) {
  TCFlagsBoxDescriptor* s = findFBFields(setName);
  return s ? s->textByFlag(value, multi) : std::to_string(value);
}

std::string fbCaptionByFlag(const char* setName, uint64_t value, bool multi) {
  TCFlagsBoxDescriptor* s = findFBFields(setName);
  return s ? s->captionByFlag(value, multi) : std::to_string(value);
}

std::string fbCaptionByNames(const char* setName, const char* names, bool multi) {
  TCFlagsBoxDescriptor* s = findFBFields(setName);
  return s ? s->captionByNames(names, multi) : std::string();
}

std::string fbCaptionByValue(const char* setName, const char* text, bool multi) {
  TCFlagsBoxDescriptor* s = findFBFields(setName);
  return s ? s->captionByValue(text, multi) : std::string(text ? text : "");
}

// An unknown set gives kUnknownFlags in multi mode as well, which tells it from a known set where
// no name matched and the result is 0.
uint64_t fbFlagsByText(const char* setName, const char* text, bool multi) {
  TCFlagsBoxDescriptor* s = findFBFields(setName);
  return s ? s->flagsByText(text, multi) : kUnknownFlags;
}

// Destroys the sets, so pointers obtained from findFBFields must not be used afterwards.
void clearFBRegistry() { registry().clear(); }

// ---- XML --------------------------------------------------------------------------------

bool fromXMLFBDescriptor(TCXMLNode* node, TCFlagsBoxDescriptor* set) {
  if (!node || !set) return true;
  for (int i = 0; i < node->nodesCount(); ++i) {
    TCXMLNode* c = node->at(i);
    std::string caption = c->getStringAttrNC("capt", "");
    TCXMLAttribute* val = c->getAttribute("val");
    if (caption.empty() || !val) continue;
    std::string text = vydoc::trim(val->value());
    // Any number is taken, zero too: a zero field is written as "0x0" and
    // must read back; only a text that is no number is skipped.
    auto v = vydoc::parseUInt64(text, 0);
    if (!v) continue;
    set->addField(c->name().c_str(), caption.c_str(), *v);
  }
  return true;
}

// The result counts the child elements, including aliases and elements that added nothing.
int addXMLFBDescriptors(TCXMLNode* node) {
  if (!node) return 0;
  for (int i = 0; i < node->nodesCount(); ++i) {
    TCXMLNode* c = node->at(i);
    std::string alias = c->getStringAttrNC("alias", "");
    if (!alias.empty()) {
      // Takes effect only if the target is registered by now, from an earlier element or from
      // code.
      addFBAlias(alias.c_str(), c->name().c_str());
      continue;
    }
    // Inside one element a repeated name takes the later definition through addField; the merge
    // below then lets fields already registered prevail.
    TCFlagsBoxDescriptor temp(c->name().c_str());
    fromXMLFBDescriptor(c, &temp);
    findOrCreate(c->name().c_str())->updateFrom(&temp);
  }
  return node->nodesCount();
}

// Field names become element names and are written as they are, so they must be valid XML names;
// only the captions are escaped.
void toXMLFBDescriptor(std::vector<std::string>& lines, const TCFlagsBoxDescriptor* set) {
  if (!set) return;
  for (const auto& f : set->values())
    lines.push_back(vydoc::format("        <%s val = \"0x%llX\" capt = \"%s\"/>", f.name.c_str(),
                                  static_cast<unsigned long long>(f.value), attrText(f.caption).c_str()));
}

int toXMLAllFBDescriptors(std::vector<std::string>& lines) {
  auto& r = registry();
  for (const auto& [name, set] : r) {
    // The alias element alone is enough here, as addXMLFBDescriptors copies the target's fields
    // again when it reads one.
    if (!set->aliasName().empty()) {
      lines.push_back(vydoc::format("    <%s alias =\"%s\" />", set->name().c_str(),
                                    attrText(set->aliasName()).c_str()));
      continue;
    }
    lines.push_back(vydoc::format("    <%s>", set->name().c_str()));
    toXMLFBDescriptor(lines, set.get());
    lines.push_back(vydoc::format("    </%s>", set->name().c_str()));
  }
  return static_cast<int>(r.size());
}
