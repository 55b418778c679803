/*
 * Builds, searches, edits and saves a tree of XML elements. A node owns its children through raw
 * pointers and keeps its attributes sorted by name, an order that lookups and merges rely on. A
 * child is taken from its former owner before it joins a new one, and a deleted node leaves its
 * parent before it frees what lies below it. The typed getters resolve their paths through
 * getNodeAttributeEx and findNode. Saving turns a copy of the tree into lines and hands them to
 * writeXmlDocument.
 */
#include "core/xml/xml_node.h"

#include <algorithm>
#include <cstring>

#include "core/common/hashed_text.h"
#include "core/common/result_codes.h"
#include "core/xml/doc_log.h"
#include "core/xml/doc_text.h"
#include "core/xml/xml_writer.h"

// ---- attribute ----------------------------------------------------------------

bool TCXMLAttribute::asBool(bool def) const {
  // Only the first letter decides: "none" is false, while "on" begins with a letter of neither
  // list and gives def.
  if (value_.empty()) return def;
  switch (value_[0]) {
    case '0': case 'F': case 'N': case 'f': case 'n': return false;
    case '1': case 'T': case 'Y': case 't': case 'y': return true;
    default: break;
  }
  // Cyrillic Д д (yes) and Н н (no), as UTF-8.
  if (value_.compare(0, 2, "\xD0\x94") == 0 || value_.compare(0, 2, "\xD0\xB4") == 0) return true;
  if (value_.compare(0, 2, "\xD0\x9D") == 0 || value_.compare(0, 2, "\xD0\xBD") == 0) return false;
  return def;
}

int TCXMLAttribute::asInteger(int, int def) const {
  auto v = vydoc::parseInt64(value_, 16);
  return v ? static_cast<int>(*v) : def;
}

std::string TCXMLAttribute::strValue() const {
  std::string s = value_;
  vydoc::replaceAll(s, "&quot;", "\"");
  return s;
}

// ---- node: construction --------------------------------------------------------

TCXMLNode::TCXMLNode() = default;

TCXMLNode::TCXMLNode(const char* name, const char** atts) : TCString(name) {
  if (atts) setAttributes(atts);
}

TCXMLNode::TCXMLNode(const TCXMLNode& src) : TCString(src) { copyFrom(src); }

// Leaving the parent's list first keeps it from holding a pointer to a dead node; freeAll then
// deletes the children, which do the same below them.
TCXMLNode::~TCXMLNode() {
  if (owner_) owner_->remove(this);
  freeAll(true);
}

TCXMLNode* TCXMLNode::duplicate() const { return new TCXMLNode(*this); }

// The name stays as it is. level_ is taken over before the loop because insert numbers the
// duplicated children from it.
TCXMLNode& TCXMLNode::copyFrom(const TCXMLNode& src) {
  if (&src == this) return *this;
  attributes_.clear();
  for (const auto& a : src.attributes_)
    attributes_.push_back(std::make_unique<TCXMLAttribute>(a->name().c_str(), a->value().c_str()));
  value_ = src.value_;
  flags_ = src.flags_;
  level_ = src.level_;
  // Copy the children list first: src may be an ancestor of this node.
  std::vector<TCXMLNode*> kids = src.children_;
  for (TCXMLNode* c : kids) insert(c->duplicate());
  return *this;
}

// ---- attributes --------------------------------------------------------------------

size_t TCXMLNode::attributeSlot(const std::string& name) const {
  // Finds the first name not less than the wanted one, with case significant. With a and c stored,
  // b gives 1 and d gives 2, the end, so callers check range and name before using the slot.
  auto it = std::lower_bound(attributes_.begin(), attributes_.end(), name,
                             [](const std::unique_ptr<TCXMLAttribute>& a, const std::string& n) { return a->name() < n; });
  return static_cast<size_t>(it - attributes_.begin());
}

// The node keeps ownership. The pointer outlives later addAttribute calls, since the vector moves
// only the unique_ptr, but a removal, copyFrom or a larger merge can delete the attribute.
TCXMLAttribute* TCXMLNode::getAttribute(const char* name) const {
  if (!name) return nullptr;
  std::string n(name);
  size_t i = attributeSlot(n);
  return i < attributes_.size() && attributes_[i]->name() == n ? attributes_[i].get() : nullptr;
}

void TCXMLNode::addAttribute(const char* name, const char* value) {
  if (!name) return;
  std::string n(name);
  size_t i = attributeSlot(n);
  if (i < attributes_.size() && attributes_[i]->name() == n) {
    attributes_[i]->setValue(value ? value : "");
    return;
  }
  attributes_.insert(attributes_.begin() + static_cast<long>(i), std::make_unique<TCXMLAttribute>(name, value));
}

bool TCXMLNode::removeAttribute(const char* name) {
  if (!name) return false;
  std::string n(name);
  size_t i = attributeSlot(n);
  if (i >= attributes_.size() || attributes_[i]->name() != n) return false;
  attributes_.erase(attributes_.begin() + static_cast<long>(i));
  return true;
}

void TCXMLNode::parcerAddAttribute(const char* name, const char* value) {
  std::string n = xmlSubstDocumentMacro(name ? name : "");
  std::string v = xmlSubstDocumentMacro(value ? value : "");
  addAttribute(n.c_str(), v.c_str());
}

void TCXMLNode::addNumAttribute(const char* name, unsigned value) {
  addAttribute(name, std::to_string(value).c_str());
}

bool TCXMLNode::setAttributes(const char** atts, const InheritRule& rule) {
  if (!atts) return true;
  std::vector<std::unique_ptr<TCXMLAttribute>> run;
  for (int i = 0; atts[i] && atts[i + 1]; i += 2) {
    if (rule.copies && vydoc::equalsIC(atts[i], "__inherits")) {
      // The pairs read so far must be in place before copyFrom clears the attributes; left in run,
      // they would be merged after the copy and win over it.
      mergeAttributes(run);
      const TCXMLNode* src = findNode(atts[i + 1]);
      if (!src || src == this) continue;
      // The limit is asked for one above the maximum to tell a full subtree from one too large:
      // 10000 nodes pass, 10001 or more give 10001 and end the list with true. A refusal by admit
      // ends it with false.
      if (rule.admit ? !rule.admit(*src, atts[i + 1]) : src->subtreeSize(kMaxInheritedNodes + 1) > kMaxInheritedNodes)
        return !rule.admit;
      copyFrom(*src);
      continue;
    }
    run.push_back(std::make_unique<TCXMLAttribute>(xmlSubstDocumentMacro(atts[i]).c_str(),
                                                   xmlSubstDocumentMacro(atts[i + 1]).c_str()));
  }
  mergeAttributes(run);
  return true;
}

// The new attributes join the sorted ones in one stable sort, the older
// first among equal names, so that the newest of a name is the one kept.
void TCXMLNode::mergeAttributes(std::vector<std::unique_ptr<TCXMLAttribute>>& added) {
  if (added.size() == 1) addAttribute(added[0]->name().c_str(), added[0]->value().c_str());
  if (added.size() <= 1) {
    added.clear();
    return;
  }
  for (auto& a : added) attributes_.push_back(std::move(a));
  added.clear();
  // With a=1, c=2 stored and c=3, b=4 added, this gives a=1, b=4, c=2, c=3. The loop below keeps
  // the last of equal names, here c=3, which is why the sort must be stable.
  std::stable_sort(attributes_.begin(), attributes_.end(),
                   [](const std::unique_ptr<TCXMLAttribute>& a, const std::unique_ptr<TCXMLAttribute>& b) {
                     return a->name() < b->name();
                   });
  size_t kept = 0;
  for (size_t i = 0; i < attributes_.size(); ++i) {
    if (i + 1 < attributes_.size() && attributes_[i + 1]->name() == attributes_[i]->name()) continue;
    // Until a duplicate is skipped, kept equals i and the slot is moved onto itself, which leaves
    // a unique_ptr unchanged.
    attributes_[kept++] = std::move(attributes_[i]);
  }
  attributes_.resize(kept);
}

// A path w means this node's own attribute, a\b is read as a\b.val, and a\b.w is attribute w of
// the node found for a\b. The first dot ends the node path, so a node name with a dot cannot be
// addressed. With create a missing attribute is added empty, but a missing node still gives null.
TCXMLAttribute* TCXMLNode::getNodeAttributeEx(const char* path, bool create) const {
  auto* self = const_cast<TCXMLNode*>(this);
  if (!path) return getAttribute("val");
  std::string p(path);
  size_t dot = p.find('.');
  if (dot == std::string::npos) {
    if (p.find('\\') != std::string::npos) return getNodeAttributeEx((p + ".val").c_str(), create);
    TCXMLAttribute* a = getAttribute(p.c_str());
    if (!a && create) {
      self->addAttribute(p.c_str(), "");
      a = getAttribute(p.c_str());
    }
    return a;
  }
  std::string nodePath = p.substr(0, dot), attr = p.substr(dot + 1);
  if (nodePath.empty() || attr.empty()) return nullptr;
  TCXMLNode* n = self->findNode(nodePath.c_str());
  if (!n) return nullptr;
  TCXMLAttribute* a = n->getAttribute(attr.c_str());
  if (!a && create) {
    n->addAttribute(attr.c_str(), "");
    a = n->getAttribute(attr.c_str());
  }
  return a;
}

std::string TCXMLNode::getStringAttrNC(const char* path, const char* def) const {
  TCXMLAttribute* a = getNodeAttribute(path);
  return a ? a->value() : (def ? def : "");
}

void TCXMLNode::getPlainStringAttr(std::string& out, const char* path, const char* def) const {
  TCXMLAttribute* a = getNodeAttribute(path);
  out = a ? a->strValue() : (def ? def : "");
}

std::string TCXMLNode::getStringAttr(const char* path, const char* def) const {
  std::string s;
  getPlainStringAttr(s, path, def);
  return s.empty() ? s : vydoc::tr(s);
}

int TCXMLNode::getIntAttr(const char* path, int radix, int def) const {
  int v = def;
  return getExistingIntAttr(path, v, radix) ? v : def;
}

bool TCXMLNode::getBoolAttr(const char* path, bool def) const {
  TCXMLAttribute* a = getNodeAttribute(path);
  return a ? a->asBool(def) : def;
}

// out is written only on success. The number is parsed in 64 bits and narrowed to int, so FFFFFFFF
// in radix 16 gives -1, which addIntAttribute writes in that very form.
bool TCXMLNode::getExistingIntAttr(const char* path, int& out, int radix) const {
  TCXMLAttribute* a = getNodeAttribute(path);
  if (!a) return false;
  auto v = vydoc::parseInt64(vydoc::trim(a->value()), radix);
  if (!v) return false;
  out = static_cast<int>(*v);
  return true;
}

bool TCXMLNode::getExistingBoolAttr(const char* path, bool& out) const {
  TCXMLAttribute* a = getNodeAttribute(path);
  if (!a) return false;
  // A text that asBool does not recognise reads as false, but the attribute still counts as
  // existing.
  out = a->asBool(false);
  return true;
}

// A value equal to the default, ignoring case, leaves the node unchanged and returns false; null
// counts as empty on both sides.
bool TCXMLNode::addStrAttribute(const char* name, const char* value, const char* def) {
  if (vydoc::equalsIC(value ? value : "", def ? def : "")) return false;
  addAttribute(name, value);
  return true;
}

bool TCXMLNode::addIntAttribute(const char* name, int value, int def, int radix) {
  if (value == def) return false;
  std::string text;
  if (radix == 16)
    text = vydoc::format("%X", static_cast<unsigned>(value));
  else
    text = std::to_string(value);
  addAttribute(name, text.c_str());
  return true;
}

bool TCXMLNode::addBoolAttribute(const char* name, bool value, bool def) {
  if (value == def) return false;
  addAttribute(name, value ? "yes" : "no");
  return true;
}

// ---- tree ---------------------------------------------------------------------------

TCXMLNode* TCXMLNode::at(int i) const {
  return i >= 0 && i < nodesCount() ? children_[static_cast<size_t>(i)] : nullptr;
}

// Takes over ownership. setOwner comes first so that a child already in a list, even this one,
// leaves it before it is appended. The child must not be an ancestor of this node, or setLevel
// would recurse through the cycle without end.
void TCXMLNode::insert(TCXMLNode* child) {
  if (!child || child == this) return;
  child->setOwner(this);
  children_.push_back(child);
  child->setLevel(level_ + 1);
}

void TCXMLNode::atInsert(TCXMLNode* child, int index) {
  if (!child || child == this) return;
  child->setOwner(this);
  // Checked after setOwner because a move within the same list shortens it: with three children,
  // moving one to index 3 finds a count of 2 and appends it at 2.
  if (index < 0 || index > nodesCount()) index = nodesCount();
  children_.insert(children_.begin() + index, child);
}

// Only detaches the child; it is not deleted, and the caller becomes responsible for it.
void TCXMLNode::remove(TCXMLNode* child) {
  if (!child || child->owner_ != this) return;
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it != children_.end()) children_.erase(it);
  child->owner_ = nullptr;
}

void TCXMLNode::setOwner(TCXMLNode* owner) {
  if (owner_) owner_->remove(this);
  owner_ = owner;
}

TCXMLNode* TCXMLNode::rootNode() {
  TCXMLNode* n = this;
  while (n->owner_) n = n->owner_;
  return n;
}

// addChild and addChildAndAttribute create their nodes here, so an override decides the type they
// add.
TCXMLNode* TCXMLNode::newObject(const char* name) { return new TCXMLNode(name); }

TCXMLNode* TCXMLNode::addChild(TCXMLNode* parent, const std::string& name) {
  TCXMLNode* n = newObject(name.c_str());
  (parent ? parent : this)->insert(n);
  return n;
}

TCXMLNode* TCXMLNode::addChildAndAttribute(const char* name, const char* attrName, const char* attrValue) {
  TCXMLNode* n = newObject(name);
  insert(n);
  n->addAttribute(attrName, attrValue);
  return n;
}

// Each child is unlinked before its delete, otherwise its destructor would call remove on this
// node. The name and value_ stay.
void TCXMLNode::freeAll(bool alsoAttributes) {
  while (!children_.empty()) {
    TCXMLNode* c = children_.back();
    children_.pop_back();
    c->owner_ = nullptr;
    delete c;
  }
  if (alsoAttributes) attributes_.clear();
}

bool TCXMLNode::moveUp() {
  if (!owner_) return false;
  auto& v = owner_->children_;
  auto it = std::find(v.begin(), v.end(), this);
  if (it == v.begin() || it == v.end()) return false;
  std::iter_swap(it, it - 1);
  return true;
}

bool TCXMLNode::moveDown() {
  if (!owner_) return false;
  auto& v = owner_->children_;
  auto it = std::find(v.begin(), v.end(), this);
  if (it == v.end() || it + 1 == v.end()) return false;
  std::iter_swap(it, it + 1);
  return true;
}

// The sum of cost over the subtree's nodes, walked without recursion and
// stopped once it reaches limit.
size_t TCXMLNode::subtreeTotal(size_t limit, size_t (*cost)(const TCXMLNode&)) const {
  size_t n = 0;
  std::vector<const TCXMLNode*> stack{this};
  while (!stack.empty() && n < limit) {
    const TCXMLNode* x = stack.back();
    stack.pop_back();
    n += cost(*x);
    for (const TCXMLNode* c : x->children_) stack.push_back(c);
  }
  return std::min(n, limit);
}

int TCXMLNode::subtreeSize(int limit) const {
  const size_t nodes =
      subtreeTotal(static_cast<size_t>(std::max(limit, 0)), [](const TCXMLNode&) -> size_t { return 1; });
  return static_cast<int>(nodes);
}

size_t TCXMLNode::subtreeBytes(size_t limit) const {
  // A node ab with value xyz and one attribute k="v" costs 1 + 2 + 3 + 2 = 8.
  return subtreeTotal(limit, [](const TCXMLNode& x) {
    size_t n = 1 + x.str().size() + x.value_.size();
    for (const auto& a : x.attributes_) n += a->name().size() + a->value().size();
    return n;
  });
}

int TCXMLNode::subtreeHeight(int limit) const {
  int height = 0;
  std::vector<std::pair<const TCXMLNode*, int>> stack{{this, 1}};
  while (!stack.empty() && height < limit) {
    // A copy, because pop_back and the emplace_back below would invalidate a reference into the
    // stack.
    auto [x, h] = stack.back();
    stack.pop_back();
    height = std::max(height, h);
    for (const TCXMLNode* c : x->children_) stack.emplace_back(c, h + 1);
  }
  return std::min(height, limit);
}

void TCXMLNode::setLevel(int level) {
  level_ = level;
  for (TCXMLNode* c : children_) c->setLevel(level + 1);
}

// This node itself comes before its children. The exact pass over them precedes the case-blind
// one, so that item is found even behind a sibling Item.
TCXMLNode* TCXMLNode::_findNode(const char* name) {
  if (!name) return nullptr;
  if (str() == name) return this;
  for (TCXMLNode* c : children_)
    if (c->str() == name) return c;
  for (TCXMLNode* c : children_)
    if (vydoc::equalsIC(c->str(), name)) return c;
  return nullptr;
}

// As _findNode also tests the starting node's own name, both \cfg\a and \a lead from a root cfg to
// its child a. A lone backslash gives the root, and one at the end of a path is ignored.
TCXMLNode* TCXMLNode::findNode(const char* path) {
  if (!path) return nullptr;
  TCXMLNode* from = this;
  std::string rest(path);
  if (!rest.empty() && rest[0] == '\\') {
    rest.erase(0, 1);
    from = rootNode();
    if (rest.empty()) return from;
  }
  // Iterative walk: a path's length bounds the work.
  while (true) {
    size_t sep = rest.find('\\');
    std::string seg = rest.substr(0, sep);
    TCXMLNode* n = from->_findNode(seg.c_str());
    if (!n) return nullptr;
    if (sep == std::string::npos) return n;
    rest = rest.substr(sep + 1);
    if (rest.empty()) return n;
    from = n;
  }
}

// Appends, so that text may arrive in pieces; replaceValue overwrites. While value_ is empty a
// piece is trimmed on both sides, later only at its end: " ab " and then " cd " give "ab cd".
void TCXMLNode::setValue(const char* s, int len) {
  if (!s || len <= 0) return;
  std::string text(s, static_cast<size_t>(len));
  text = value_.empty() ? vydoc::trim(text) : vydoc::rTrim(text);
  value_ += text;
}

void TCXMLNode::setValue(const char* s) {
  if (s) setValue(s, static_cast<int>(strlen(s)));
}

void TCXMLNode::replaceValue(const std::string& v) { value_ = vydoc::trim(v); }

// Makes an element name of a text: AB becomes _Ox4142. The prefix, with a capital letter O, keeps
// the name from starting with a digit, which XML forbids.
void TCXMLNode::assignHexName(const char* text) {
  str() = "_Ox" + vydoc::toHex(text ? text : "", text ? strlen(text) : 0, true);
}

std::string TCXMLNode::textFromHex() const {
  if (str().size() > 3 && str().compare(0, 3, "_Ox") == 0) {
    // Two digits make one byte, so an odd last digit is dropped; what lies past 1023 bytes is cut
    // off.
    size_t n = (str().size() - 3) / 2;
    if (n > 1023) n = 1023;
    auto bytes = vydoc::fromHex(std::string_view(str()).substr(3, n * 2));
    if (bytes) return vydoc::tr(*bytes);
  }
  return str();
}

// ---- text form ------------------------------------------------------------------------

namespace {

std::string escapedOrRaw(std::optional<std::string> escaped, const std::string& raw, bool& ok) {
  if (escaped) return *escaped;
  ok = false;
  return raw;  // kept so that the well-formedness check of the writer refuses it
}

}  // namespace

bool TCXMLNode::putString(std::string& out, const std::string& indent, int, const char* closing) const {
  bool ok = vydoc::isXmlName(str());
  out = indent + "<" + str();
  for (const auto& a : attributes_) {
    ok = ok && vydoc::isXmlName(a->name());
    out += " " + a->name() + "=\"" + escapedOrRaw(vydoc::xmlEscapeAttr(a->value()), a->value(), ok) + "\"";
  }
  if (closing)
    out += closing;
  else
    out += isInline() ? " />" : ">";
  return ok;
}

bool TCXMLNode::putStrings(std::vector<std::string>& out, int arg, bool indent) const {
  std::string pad = indent ? std::string(static_cast<size_t>(2 * (level_ > 0 ? level_ : 0)), ' ') : std::string();
  std::string line;
  bool ok = putString(line, pad, arg, nullptr);
  out.push_back(line);
  // The recursive call stands left of && so that the child's lines are written even after an
  // earlier failure.
  for (const TCXMLNode* c : children_) ok = c->putStrings(out, arg, indent) && ok;
  if (!value_.empty()) out.push_back(pad + " " + escapedOrRaw(vydoc::xmlEscapeText(value_), value_, ok));
  if (!isInline()) out.push_back(pad + "</" + str() + ">");
  return ok;
}

bool TCXMLNode::saveToFile(const char* file, bool indent, const char* encoding) const {
  if (!file || !*file) return false;
  std::vector<std::string> lines;
  // Indentation follows the node's level; a saved subtree starts at column 0.
  TCXMLNode copy(*this);
  // Levels are renumbered on the copy, since saving must not change those of the live tree.
  copy.setLevel(0);
  if (!copy.putStrings(lines, -1, indent)) {
    vydoc::logFmt(vyrc::kWriteError, "File \"%s\" save error", file);
    return false;
  }
  if (!vydoc::writeXmlDocument(file, lines, encoding ? encoding : "windows-1251")) {
    vydoc::logFmt(vyrc::kWriteError, "File \"%s\" save error", file);
    return false;
  }
  return true;
}

// ---- byte walk ------------------------------------------------------------------------

bool TCXMLNode::calcHesh(FeedFunc feed, void* ctx, const char* excluded) const {
  // Every text enters the integrity code in its hashed byte form.
  auto feedText = [&](const std::string& text) {
    const TCSecret bytes = hashedTextBytes(text);
    return bytes.empty() || feed(ctx, bytes.bytes(), bytes.length());
  };
  // The order is part of the result: name, value, attributes by name, children in list order.
  // Attribute order in the source has no effect, but moveUp and moveDown change the byte sequence.
  // A false from feed ends the walk.
  if (!feedText(str()) || !feedText(value_)) return false;
  for (const auto& a : attributes_) {
    if (excluded && vydoc::equalsIC(a->name(), excluded)) continue;
    if (!feedText(a->name()) || !feedText(a->value())) return false;
  }
  // Children get an empty name to leave out, so an attribute named excluded is skipped in this
  // node only and still fed from deeper ones.
  for (const TCXMLNode* c : children_)
    if (!c->calcHesh(feed, ctx, "")) return false;
  return true;
}
