// X.509 entry descriptors: the edit entry of one name attribute or one
// extension field of a certificate profile, named by the crypto library's
// short name, with a caption, an initialisation text for building
// extensions and a critical mark; its XML element form; the list of such
// entries; and a stub entry that shows a list it does not own.
#pragma once

#include <string>

#include "core/descr/edit_entry.h"
#include "core/descr/edit_list.h"

int valueTypeByNID(int nid);
int valueTypeBy_SN(const char* sn, bool lookUp);
// The crypto library's long name of a short name, or the text itself.
std::string OBJ_sn2ln(const char* sn);

class TCX509Entry : public TCXEditsEntry {
 public:
  TCX509Entry();
  explicit TCX509Entry(const char* description);
  explicit TCX509Entry(int nid);
  TCX509Entry(const TCX509Entry& src);
  ~TCX509Entry() override;

  // "!name?~#type|caption=value": critical mark, name, type part, caption,
  // initial value.
  void setName(const char* description) override;
  const std::string& getName() const { return caption_.empty() ? str() : caption_; }
  const std::string& getCaption() const { return caption_; }
  void setCaption(const std::string& c) { caption_ = c; }
  const std::string& extInitString() const { return initString_; }
  void setInitString(const std::string& s) { initString_ = s; }
  bool isCritical() const { return critical_; }
  void setCritical(bool c) { critical_ = c; }

  std::string longName() const override;
  std::string snByNid(int nid) const override;
  int nidBySN(const char* sn) const override;
  void copyTo(TCXEditsEntry* dst) override;
  TCXEditsEntry* newEntry() const override;
  TCXEditsList* newSubEntries() const override;
  // The description form above without critical mark and caption, read
  // back by setName.
  std::string memberText() const override;
  void unescapeMember() override;

  bool fromXMLNode(TCXMLNode* node);
  bool fromXML(TCXMLNode* node) override;
  bool updateFromXML(TCXMLNode* node);
  TCXMLNode* toXML(TCXMLNode* node) override;
  // Appends the element as XML text at an indentation level.
  void toXML(std::string& out, int level);

 protected:
  std::string caption_;
  std::string initString_;
  bool critical_ = false;
};

class TCX509EntryList : public TCXEditsList {
 public:
  TCX509EntryList() = default;
  explicit TCX509EntryList(const char* shortNames);

  TCX509Entry* at(int i) const { return static_cast<TCX509Entry*>(TCXEditsList::at(i)); }
  TCXEditsEntry* newEntry(const char* description) const override;
  using TCXEditsList::addEntry;
  virtual TCXEditsEntry* addEntry(const char* description);
  void append(const char* names);
  using TCXEditsList::append;
  void getEntries(TCXEditsList& dst, const char* names) const;
  void maskEntries(TCX509EntryList& dst, const char* mask) const;
  void toXML(std::string& out, const char* tag, int level) const;
  void toXML(TCXMLNode* node) override;
  bool fromXML(TCXMLNode* node) override;
};

class TCX509StubListEntry : public TCXEditsEntry {
 public:
  TCX509StubListEntry() = default;
  explicit TCX509StubListEntry(TCXEditsList& list) { setForeignList(&list); }
  ~TCX509StubListEntry() override { setForeignList(nullptr); }
  void setList(TCXEditsList& list) { setForeignList(&list); }
  void setListPtr(TCXEditsList* list) { setForeignList(list); }
  TCXEditsEntry* newEntry() const override { return new TCX509StubListEntry(); }
};
