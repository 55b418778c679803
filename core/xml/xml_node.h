// The in-memory XML document: one node per element with its name, sorted
// attributes, text content and children; typed attribute access over paths,
// deep copies, the text form written to files and the byte walk that the
// integrity code of configuration files is computed over.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rtl/TCString.h"

class TCXMLAttribute : public TCString {
 public:
  TCXMLAttribute() = default;
  TCXMLAttribute(const char* name, const char* value) : TCString(name), value_(value ? value : "") {}

  const std::string& name() const { return str(); }
  const std::string& value() const { return value_; }
  void setValue(const std::string& v) { value_ = v; }

  // By the first character: 1 T Y t y Д д true; 0 F N f n Н н false; else def.
  bool asBool(bool def) const;
  // The value read as a base-16 number, def when it is not one.
  int asInteger(int, int def) const;
  // The value with "&quot;" read back as a quotation mark (older writers).
  std::string strValue() const;

 private:
  std::string value_;
};

// Node flags.
constexpr uint16_t xnfIncludedRoot = 0x0001;
constexpr uint16_t xnfSubstCopy = 0x0002;
constexpr uint16_t xnfModified = 0x1000;

class TCXMLNode : public TCString {
 public:
  TCXMLNode();
  explicit TCXMLNode(const char* name, const char** atts = nullptr);
  TCXMLNode(const TCXMLNode& src);
  TCXMLNode& operator=(const TCXMLNode&) = delete;
  virtual ~TCXMLNode();

  const std::string& name() const { return str(); }
  void setName(const std::string& name) { str() = name; }

  // Attributes.
  TCXMLAttribute* getAttribute(const char* name) const;
  TCXMLAttribute* value(const char* name) const { return getAttribute(name); }
  const std::vector<std::unique_ptr<TCXMLAttribute>>& getAttributes() const { return attributes_; }
  virtual void addAttribute(const char* name, const char* value);
  void addAttribute(const std::string& name, const std::string& value) { addAttribute(name.c_str(), value.c_str()); }
  // The parser's form: the value passes through document-macro substitution.
  virtual void parcerAddAttribute(const char* name, const char* value);
  virtual void addNumAttribute(const char* name, unsigned value);
  bool removeAttribute(const char* name);
  // How setAttributes treats "__inherits": as a copy of the node it names
  // (attributes, value and children, replacing what came before), each
  // copy first passed to admit, which may refuse it and end the list; or,
  // without copies, as an ordinary attribute.
  struct InheritRule {
    bool copies = true;
    std::function<bool(const TCXMLNode& src, const char* path)> admit;
  };
  // The name/value pairs of a null-ended list, each through the parser's
  // macro substitution, merged in at once: n attributes cost O(n log n)
  // whatever their order; of one name the last pair wins. False when a
  // copy was refused.
  bool setAttributes(const char** atts, const InheritRule& rule);
  bool setAttributes(const char** atts) { return setAttributes(atts, InheritRule()); }

  TCXMLAttribute* getNodeAttribute(const char* path) const { return getNodeAttributeEx(path, false); }
  TCXMLAttribute* getNodeAttributeEx(const char* path, bool create) const;
  virtual std::string getStringAttrNC(const char* path, const char* def) const;
  void getPlainStringAttr(std::string& out, const char* path, const char* def) const;
  virtual std::string getStringAttr(const char* path, const char* def) const;
  virtual int getIntAttr(const char* path, int radix, int def) const;
  virtual bool getBoolAttr(const char* path, bool def) const;
  bool getExistingIntAttr(const char* path, int& out, int radix) const;
  bool getExistingBoolAttr(const char* path, bool& out) const;
  bool addStrAttribute(const char* name, const char* value, const char* def);
  bool addIntAttribute(const char* name, int value, int def, int radix);
  bool addBoolAttribute(const char* name, bool value, bool def);

  // Fields of records that carry a presence bit per field.
  template <typename Flags>
  bool getStringAttribute(const char* path, char* buf, int size, Flags& flags, Flags mask) const;
  template <typename Flags>
  bool getNumAttribute(const char* path, unsigned* out, Flags& flags, Flags mask) const;
  template <typename Flags>
  void setStringAttribute(const char* name, const char* value, const Flags& flags, Flags mask);
  template <typename Flags>
  void setNumAttribute(const char* name, unsigned value, const Flags& flags, Flags mask);

  void lock() { addAttribute("locked", "y"); }
  void unlock() { addAttribute("locked", "n"); }
  bool islocked() const { return getBoolAttr("locked", false); }

  // Tree.
  int nodesCount() const { return static_cast<int>(children_.size()); }
  TCXMLNode* at(int i) const;
  TCXMLNode* owner() const { return owner_; }
  void insert(TCXMLNode* child);
  void atInsert(TCXMLNode* child, int index);
  void remove(TCXMLNode* child);
  void setOwner(TCXMLNode* owner);
  TCXMLNode* rootNode();
  virtual TCXMLNode* newObject(const char* name);
  virtual TCXMLNode* duplicate() const;
  TCXMLNode& copyFrom(const TCXMLNode& src);
  virtual TCXMLNode* addChild(TCXMLNode* parent, const std::string& name);
  TCXMLNode* addChildAndAttribute(const char* name, const char* attrName, const char* attrValue);
  void freeAll(bool alsoAttributes);
  bool moveUp();
  bool moveDown();
  int level() const { return level_; }
  void setLevel(int level);
  TCXMLNode* findNode(const char* path);
  TCXMLNode* _findNode(const char* name);

  // Text content; kept without surrounding blanks so that the written form
  // reads back to the same value.
  virtual void setValue(const char* s, int len);
  virtual void setValue(const char* s);
  virtual std::string& getValue() { return value_; }
  const std::string& getValue() const { return value_; }
  void replaceValue(const std::string& v);

  void assignHexName(const char* text);
  std::string textFromHex() const;

  uint16_t flags() const { return flags_; }
  void setFlag(uint16_t f, bool on) { flags_ = on ? (flags_ | f) : (flags_ & ~f); }
  void setModified(bool on) { setFlag(xnfModified, on); }
  bool isModified() const { return flags_ & xnfModified; }
  bool isInline() const { return children_.empty() && value_.empty(); }
  // Number of nodes in the subtree, counted up to limit (then limit).
  int subtreeSize(int limit) const;
  // Levels of the subtree (1 for a node without children), counted up to limit.
  int subtreeHeight(int limit) const;
  // Bytes of the names, values and attributes of the subtree, one more for
  // each node, counted up to limit (then limit).
  size_t subtreeBytes(size_t limit) const;
  // Largest subtree "__inherits" copies: copies of copies must not let a
  // small file grow without bound.
  static constexpr int kMaxInheritedNodes = 10000;

  // Text form: one element per line, attributes in name order, values
  // escaped as XML requires. False when some text cannot be written as XML
  // (a character XML 1.0 does not allow, or a name that is no XML name).
  virtual bool putStrings(std::vector<std::string>& out, int, bool indent) const;
  virtual bool putString(std::string& out, const std::string& indent, int, const char* closing) const;
  // Writes the node as a document (with its XML declaration) atomically.
  bool saveToFile(const char* file, bool indent, const char* encoding = "windows-1251") const;

  using FeedFunc = bool (*)(void* ctx, const void* data, int len);
  // Feeds the names and texts of the node and its subtree, each in its
  // hashed byte form (hashed_text.h), leaving out attributes named excluded.
  virtual bool calcHesh(FeedFunc feed, void* ctx, const char* excluded) const;

 private:
  size_t attributeSlot(const std::string& name) const;
  void mergeAttributes(std::vector<std::unique_ptr<TCXMLAttribute>>& added);
  size_t subtreeTotal(size_t limit, size_t (*cost)(const TCXMLNode&)) const;
  std::vector<std::unique_ptr<TCXMLAttribute>> attributes_;  // sorted by name
  std::vector<TCXMLNode*> children_;                         // owned
  std::string value_;
  TCXMLNode* owner_ = nullptr;
  uint16_t flags_ = 0;
  int level_ = 0;
};

// Document-macro substitution of attribute texts read by the parser; the
// configuration-file parser installs it.
std::string xmlSubstDocumentMacro(const std::string& text);

template <typename Flags>
bool TCXMLNode::getStringAttribute(const char* path, char* buf, int size, Flags& flags, Flags mask) const {
  std::string s = getStringAttr(path, "");
  if (s.empty() || !buf || size <= 0) return false;
  size_t n = s.size() < static_cast<size_t>(size - 1) ? s.size() : static_cast<size_t>(size - 1);
  s.copy(buf, n);
  buf[n] = '\0';
  flags |= mask;
  return true;
}

template <typename Flags>
bool TCXMLNode::getNumAttribute(const char* path, unsigned* out, Flags& flags, Flags mask) const {
  int v = 0;
  if (!getExistingIntAttr(path, v, 0)) return false;
  *out = static_cast<unsigned>(v);
  flags |= mask;
  return true;
}

template <typename Flags>
void TCXMLNode::setStringAttribute(const char* name, const char* value, const Flags& flags, Flags mask) {
  if ((flags & mask) == mask) addAttribute(name, value);
}

template <typename Flags>
void TCXMLNode::setNumAttribute(const char* name, unsigned value, const Flags& flags, Flags mask) {
  if ((flags & mask) == mask) addNumAttribute(name, value);
}
