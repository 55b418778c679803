/*
 * Keeps the user's own object identifiers as an XML tree and feeds them to the shared object
 * table. A node holds its data twice, as XML name and attributes and as cached members:
 * readAttributes fills the cache from the XML, and the setters write both. Registration and the
 * extension format work from the cache, so it must be filled first, while the list's searches read
 * the XML directly. Changes reach the disk through save(), which needs a path set by loadList or
 * setPath.
 */
#include "ctxviewer/config/object_list.h"

#include <strings.h>

#include <cstdlib>

#include "core/descr/edit_entry.h"
#include "core/ext/ext_entry.h"
#include "core/oid/oid_table.h"
#include "rtl/files.h"

namespace {

// Keeps a missing attribute (no value) apart from one that is present but empty.
std::optional<std::string> attributeOf(const TCXMLNode& node, const char* name) {
  const TCXMLAttribute* a = node.getAttribute(name);
  if (a == nullptr) return std::nullopt;
  return a->value();
}

}  // namespace

// The type comes from "valtype" if present; otherwise "ekuValue" is read as hexadecimal, so "10"
// gives 16 and a missing one gives 0. An empty "ln" or "oid" still counts as present, whereas an
// empty element name does not.
bool TVyXOIDNode::readAttributes() {
  shortName_ = name().empty() ? std::nullopt : std::optional<std::string>(name());
  longName_ = attributeOf(*this, "ln");
  oid_ = attributeOf(*this, "oid");
  if (const auto type = attributeOf(*this, "valtype"))
    valueType_ = xvtByName(type->c_str());
  else
    valueType_ = static_cast<int>(std::strtol(attributeOf(*this, "ekuValue").value_or("0").c_str(), nullptr, 16));
  critical_ = getBoolAttr("critical", false);
  return shortName_ && longName_ && oid_;
}

bool TVyXOIDNode::registerObject(bool withFormat) {
  if (!shortName_ || !longName_ || !oid_) return false;
  // A node that already has its number returns at once, so a later call with withFormat set adds
  // no format.
  if (nid_ != 0) return true;
  OID_DESCRIPTOR_str descr{const_cast<char*>(shortName_->c_str()), const_cast<char*>(longName_->c_str()),
                           const_cast<char*>(oid_->c_str()), 0, static_cast<unsigned>(valueType_)};
  nid_ = VyXRegisterObject(&descr);
  if (nid_ != 0 && withFormat) registerExtensionFormat(getExtensionFormat().c_str());
  return nid_ != 0;
}

// For a critical object "myExt" with long name "My ext" and a type named T the result is
// "!myExt?T|My ext:"; a type without a name leaves the part between '?' and '|' empty.
std::string TVyXOIDNode::getExtensionFormat() const {
  const char* type = xvtByType(valueType_);
  return std::string(critical_ ? "!" : "") + shortName_.value_or("") + "?" + (type != nullptr ? type : "") + "|" +
         longName_.value_or("") + ":";
}

void TVyXOIDNode::setOID(const std::string& oid) {
  addAttribute("oid", oid);
  oid_ = oid;
}

// The short name is the XML element's own name, not an attribute, which is why readAttributes
// takes it from name().
void TVyXOIDNode::setShortName(const std::string& name) {
  setName(name);
  shortName_ = name;
}

void TVyXOIDNode::setLongName(const std::string& name) {
  addAttribute("ln", name);
  longName_ = name;
}

void TVyXOIDNode::setCritical(bool critical) {
  addAttribute("critical", critical ? "Yes" : "No");
  critical_ = critical;
}

void TVyXOIDNode::setValueType(int type) {
  const char* name = xvtByType(type);
  addAttribute("valtype", name != nullptr ? name : "");
  valueType_ = type;
}

TVyXOIDsList::TVyXOIDsList() : TCXMLNodeParser(false) { setRoot(new TVyXOIDNode("objects")); }

int TVyXOIDsList::loadList(const char* path, bool doRegister) {
  path_ = path != nullptr ? path : "";
  const int rc = load(path);
  // A load that yields no root gets an empty one, because setBaseOID, addObject and save use
  // nodes() without a test.
  if (rc == 0 && nodes() == nullptr) setRoot(new TVyXOIDNode("objects"));
  if (rc == 0 && doRegister) registerAll(true);
  return rc;
}

// Gives null for a missing root or a node of another class, so callers test the result before use.
TVyXOIDNode* TVyXOIDsList::at(int i) const {
  return nodes() == nullptr ? nullptr : dynamic_cast<TVyXOIDNode*>(nodes()->at(i));
}

// Incomplete objects are skipped without stopping the loop; those registered earlier are counted
// again.
int TVyXOIDsList::registerAll(bool withFormats) {
  int registered = 0;
  for (int i = 0; i < count(); ++i) {
    TVyXOIDNode* node = at(i);
    if (node != nullptr && node->readAttributes() && node->registerObject(withFormats)) ++registered;
  }
  return registered;
}

TVyXOIDNode* TVyXOIDsList::findByShortName(const std::string& name) const {
  for (int i = 0; i < count(); ++i)
    if (TVyXOIDNode* node = at(i); node != nullptr && node->name() == name) return node;
  return nullptr;
}

// An object without an "oid" attribute matches nothing, not even an empty search text.
TVyXOIDNode* TVyXOIDsList::findByOID(const std::string& oid) const {
  for (int i = 0; i < count(); ++i)
    if (TVyXOIDNode* node = at(i); node != nullptr && attributeOf(*node, "oid") == oid) return node;
  return nullptr;
}

TVyXOIDNode* TVyXOIDsList::findByLongName(const std::string& name) const {
  for (int i = 0; i < count(); ++i) {
    TVyXOIDNode* node = at(i);
    const auto ln = node == nullptr ? std::nullopt : attributeOf(*node, "ln");
    if (ln && strcasecmp(ln->c_str(), name.c_str()) == 0) return node;
  }
  return nullptr;
}

std::optional<std::string> TVyXOIDsList::getBaseOID() const {
  return nodes() == nullptr ? std::nullopt : attributeOf(*nodes(), "oid");
}

bool TVyXOIDsList::setBaseOID(const std::string& oid) {
  nodes()->addAttribute("oid", oid);
  return save();
}

// Gaps are reused: with base 1.2.3 and objects at .1 and .3 the result is 1.2.3.2.
std::string TVyXOIDsList::nextFreeOID() const {
  const std::string base = getBaseOID().value_or("");
  constexpr int kLast = 10000;
  for (int n = 1; n < kLast; ++n) {
    const std::string candidate = base + "." + std::to_string(n);
    if (findByOID(candidate) == nullptr) return candidate;
  }
  return base + "." + std::to_string(kLast);
}

// Ownership of a non-null node passes to this method whatever the result, so the caller must not
// use it after a failure. False can also mean that saving failed, in which case the node is
// already in the list.
bool TVyXOIDsList::addObject(TVyXOIDNode* node, bool doRegister) {
  if (node == nullptr) return false;
  if (doRegister && !(node->readAttributes() && node->registerObject(true))) {
    delete node;
    return false;
  }
  nodes()->insert(node);
  return save();
}

bool TVyXOIDsList::save() { return !path_.empty() && nodes()->saveToFile(path_.c_str(), true); }

// The list is a temporary that serves to register its objects. It loads with doRegister off
// because loadList would register the formats too; incomplete objects do not change the result.
bool loadObjectList(const char* folder) {
  const TCString path = makePathName(folder, kObjectListFile);
  if (!fileExists(path.c_str())) return false;
  TVyXOIDsList list;
  if (list.loadList(path.c_str(), false) != 0) return false;
  list.registerAll(false);
  return true;
}
