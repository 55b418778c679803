// Editable field descriptors: one field of a form the system fills in (its
// name, value type, value text, alternatives, edit mask, maximum length,
// option flags, the object it stands for and optional sub-entries). Trees of
// them describe request subjects and extensions in certificate profiles.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/TCString.h"

class TCXMLNode;
class TCXEditsList;

// Value types; the names are written to XML and name forms.
enum TCEditsEntryType : int {
  xvtUndef = -1,
  xvtNone = 0,
  xvtStr = 1,
  xvtBool = 2,
  xvtInt = 3,
  xvtDate = 4,
  xvtDateTime = 5,
  xvtBin = 6,
  xvtObj = 7,
  xvtEnum = 8,
  xvtSet = 9,
  xvtTime = 10,
  xvtFlags = 11,
  xvtBinFile = 12,
  xvtAux = 13,
  xvtSmp = 14,
  xvtPassw = 15,
};

// Option flags.
constexpr uint32_t xefOptional = 0x001;
constexpr uint32_t xefDisabled = 0x002;
constexpr uint32_t xefReadOnly = 0x004;
constexpr uint32_t xefNoStan = 0x010;
constexpr uint32_t xefEmptyIfChange = 0x020;
constexpr uint32_t xefLockPass = 0x100;
constexpr uint32_t xefNoCheckInput = 0x200;

int xvtByName(const char* name);
const char* xvtByType(int type);
// Name form "name?~#type": the bare name (at most 1023 characters),
// the type (-1 without one) and the flags (0x001 set by "~", else cleared;
// 0x002 set by "#").
std::string xvtParseName(const char* description, int& type, uint32_t& flags);
// A set member's value as the set writes it: the characters that would end
// or cut it when it is read back (',', ';', trailing blanks, '%' before two
// hex digits) become %XX. Reading turns every %XX back and keeps any other
// '%' as it is, so that a value read and written again is never longer.
std::string xeEscapeMemberPart(const std::string& text);
std::string xeUnescapeMemberPart(const std::string& text);
// The locality names one of the cities that need no region.
bool strIsKiev(const std::string& text);

struct TVyXAttrDescriptor;

class TCXEditsEntry : public TCString {
 public:
  using EnumFunc = int (*)(TCXEditsEntry* entry, void* user);

  TCXEditsEntry();
  explicit TCXEditsEntry(const char* description);
  explicit TCXEditsEntry(int);
  TCXEditsEntry(const TCXEditsEntry& src);
  TCXEditsEntry& operator=(const TCXEditsEntry&) = delete;
  virtual ~TCXEditsEntry();

  const std::string& name() const { return str(); }
  void assignName(const std::string& n) { str() = n; }

  virtual void setName(const char* description);
  virtual std::string longName() const { return {}; }
  std::string longName_nf() const;
  virtual std::string snByNid(int) const { return {}; }
  virtual int nidBySN(const char*) const { return -1; }
  int getNid() const { return nid_; }
  void setNid(int nid) { nid_ = nid; }

  std::string& Value() { return value_; }
  const std::string& Value() const { return value_; }
  // A set's value is the list of its members' names; setting it reads
  // member texts (membersText).
  std::string getValue();
  void setValue(const std::string& text);
  // What a set saves: its members' texts, each read back to an equal member.
  std::string membersText() const;
  virtual int getValueType() const { return type_; }
  void setValueType(int t) { type_ = t; }
  const std::string& getAltList() const { return alt_; }
  void setAltList(const std::string& s) { alt_ = s; }
  std::string getInputMask();
  const std::string& inputMask() const { return mask_; }
  void setInputMask(const std::string& s) { mask_ = s; }
  int getMaxLength() const { return maxLength_; }
  void setMaxLength(int n) { maxLength_ = n; }
  uint32_t getFlags() const { return flags_; }
  void setFlags(uint32_t f) { flags_ = f; }
  bool enabled() const { return !(flags_ & xefDisabled); }
  void disable(bool on);
  bool canEmpty() const { return getValueType() < 1 || (flags_ & xefOptional); }
  // The owner attribute (a row of the static attribute table) whose database
  // field this entry fills; null for most entries.
  const TVyXAttrDescriptor* attrDescriptor() const { return attrDescriptor_; }
  void bindAttrDescriptor(const TVyXAttrDescriptor* d) { attrDescriptor_ = d; }

  TCXEditsList* subEntries() const { return subs_; }
  TCXEditsList* getSubEntries();
  bool isSimple() const;
  TCXEditsEntry* findByName(const char* name, bool recursive);
  int enumerateEnties(EnumFunc cb, void* user, bool recursive);
  bool equal(TCXEditsEntry& other);
  virtual void copyTo(TCXEditsEntry* dst);
  virtual TCXEditsEntry* duplicate(TCXEditsEntry* dst);
  virtual TCXEditsEntry* newEntry() const;
  virtual TCXEditsList* newSubEntries() const;
  virtual void clearValues(bool recursive);
  virtual bool checkEmpty(bool recursive, std::vector<std::string>* missing);
  virtual bool fromXML(TCXMLNode*) { return true; }
  virtual TCXMLNode* toXML(TCXMLNode*) { return nullptr; }
  // The text a set saves for this entry as one of its members: a description
  // that the set reads back to an equal entry. unescapeMember undoes, after
  // the entry was made from such a text, the escapes of its value.
  virtual std::string memberText() const;
  virtual void unescapeMember() {}

  bool setUxDateTime(uint32_t t);
  bool getUxDateTime(uint32_t& t);
  bool ymd(uint16_t& y, uint16_t& mo, uint16_t& d, uint16_t& h, uint16_t& mi, uint16_t& s) const;

  // Typed access to a named entry of the tree, governed by presence bits:
  // writes happen only when the flags hold every bit of the mask; reads
  // clear the bits and set them again on success.
  template <typename F> bool setTextValue(const char* name, const std::string& text, F flags, F mask);
  template <typename F> bool setNumValue(const char* name, uint32_t value, F flags, F mask);
  template <typename F> bool getTextValue(const char* name, std::string& out, F& flags, F mask);
  template <typename F> bool getNumValue(const char* name, uint32_t& out, F& flags, F mask);
  template <typename F> bool getNumValue(const char* name, int32_t& out, F& flags, F mask);
  bool getN64Value(const char* name, uint64_t& out, uint64_t& flags, uint64_t mask);

 protected:
  // Sub-entry list that the entry does not own (stub entries).
  void setForeignList(TCXEditsList* list);
  bool numValueByName(const char* name, uint32_t value);
  // "?~#type" when a bare name would not read back as this entry: another
  // type than bareType, optional or disabled marks, or a short name the
  // reader would upper-case; empty otherwise.
  std::string typePart(int bareType) const;
  bool readNumber(const char* requestedName, uint64_t& out, bool wide);

  int type_ = xvtStr;
  TCXEditsList* subs_ = nullptr;
  bool ownsSubs_ = true;
  int nid_ = 0;
  std::string value_;
  std::string alt_;
  std::string mask_;
  int maxLength_ = 0;
  uint32_t flags_ = 0;
  const TVyXAttrDescriptor* attrDescriptor_ = nullptr;
};

template <typename F>
bool TCXEditsEntry::setTextValue(const char* name, const std::string& text, F flags, F mask) {
  if ((flags & mask) != mask) return true;
  TCXEditsEntry* e = findByName(name, true);
  if (!e) return false;
  e->setValue(text);
  return true;
}

template <typename F>
bool TCXEditsEntry::setNumValue(const char* name, uint32_t value, F flags, F mask) {
  if ((flags & mask) != mask) return true;
  return numValueByName(name, value);
}

template <typename F>
bool TCXEditsEntry::getTextValue(const char* name, std::string& out, F& flags, F mask) {
  flags &= ~mask;
  TCXEditsEntry* e = findByName(name, true);
  if (!e) return false;
  std::string v = e->getValue();
  if (!v.empty()) {
    out = v;
    flags |= mask;
  }
  return true;
}

template <typename F>
bool TCXEditsEntry::getNumValue(const char* name, uint32_t& out, F& flags, F mask) {
  flags &= ~mask;
  uint64_t v = 0;
  if (!readNumber(name, v, false)) return false;
  out = static_cast<uint32_t>(v);
  flags |= mask;
  return true;
}

template <typename F>
bool TCXEditsEntry::getNumValue(const char* name, int32_t& out, F& flags, F mask) {
  uint32_t u = 0;
  if (!getNumValue(name, u, flags, mask)) return false;
  out = static_cast<int32_t>(u);
  return true;
}
