// The ordered, owning list of edit entries: one-line texts, searches by
// name, path and object number, building from short names, merging and
// removing by name, value access, walks and the completeness check.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/descr/edit_entry.h"

class TCXEditsList {
 public:
  TCXEditsList();
  TCXEditsList(const TCXEditsList&) = delete;
  TCXEditsList& operator=(const TCXEditsList&) = delete;
  virtual ~TCXEditsList();

  int count() const { return static_cast<int>(items_.size()); }
  TCXEditsEntry* at(int i) const;
  // Takes ownership and appends.
  TCXEditsEntry* append(TCXEditsEntry* e);
  TCXEditsEntry* insertAt(int index, TCXEditsEntry* e);
  // Takes an entry out without destroying it.
  TCXEditsEntry* detach(int i);
  void freeAt(int i);
  void freeAll();
  int indexOf(const TCXEditsEntry* e) const;
  // First entry of that name; ignoreCase as the runtime list's search flag.
  TCXEditsEntry* find(const char* name, bool ignoreCase) const;

  virtual std::string oneLine(char separator, char prefix) const;
  std::string bkOneLine(char separator, char prefix) const;
  TCXEditsEntry* findByName(const char* name, bool recursive) const;
  TCXEditsEntry* findByPath(const char* path) const;
  TCXEditsEntry* entrybyNid(int nid) const;
  virtual TCXEditsEntry* newEntry(const char* description) const;
  // keepEmptyItems: an empty item ("a,,b") is kept as a nameless member,
  // as a set's value is written back item for item.
  void fromShortNames(const char* text, bool keepEmptyItems = false);
  TCXEditsEntry* addEntry(TCXEditsEntry* e);
  int copyEnries(const TCXEditsList& other);
  bool deleteEntry(TCXEditsEntry* e);
  void deleteEntries(const TCXEditsList& other);
  bool delByName(const char* name, bool recursive);
  bool equal(const TCXEditsList* other) const;
  bool setValue(int nid, const std::string& text);
  bool getValue(int nid, std::string& out) const;
  bool setValue(const char* name, const std::string& text);
  bool getValue(const char* name, std::string& out) const;
  bool addValue(const char* name, const std::string& text, int type);
  int enumerateEnties(TCXEditsEntry::EnumFunc cb, void* user, bool recursive) const;
  bool checkEmpty(bool recursive, std::vector<std::string>* missing) const;
  virtual bool fromXML(TCXMLNode*) { return true; }
  virtual void toXML(TCXMLNode*) {}

 protected:
  std::vector<TCXEditsEntry*> items_;  // owned
};

// The completeness check shared by entries and lists.
struct TCXEditsCheckState {
  bool complete = true;
  bool cityFound = false;
  std::vector<std::string>* missing = nullptr;
};
void xeditsExamine(TCXEditsEntry* e, TCXEditsCheckState& st);
void xeditsFinishCheck(TCXEditsCheckState& st);
