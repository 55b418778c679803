// The attributes a certificate profile removes from a request before it is
// issued: per container (the subject or an extension) a list of attribute
// names, applied to a subject name and to a list of extensions.
#pragma once

#include <openssl/x509.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/profiles/owner_attrs.h"
#include "rtl/TCString.h"

class TVyX509Name;
class TCXMLNode;
class TX509v3ExtList;
class x509v3ext;

// One container's excluded attributes: its name is "subject" or an
// extension's short name; the list is comma-separated (255 characters at most).
class TCExcludedAttrExtDescriptor : public TCString {
 public:
  TCExcludedAttrExtDescriptor() = default;
  explicit TCExcludedAttrExtDescriptor(const char* name) : TCString(name) {}
  explicit TCExcludedAttrExtDescriptor(const TCString& name) : TCString(name) {}

  void setAttributesList(const char* list);
  // Blanks and tabs are removed from the caller's text first.
  void setAttrList(TCString& list);
  void getAttrList(char* buffer, int size) const;
  const char* attributes() const { return list_; }
  const char* addAttribute(const char* token);
  bool removeAttribute(const char* token);
  std::vector<std::string> tokens() const;

 private:
  char list_[256] = {};
};

class TCExcludedAttrList {
 public:
  int count() const { return static_cast<int>(items_.size()); }
  TCExcludedAttrExtDescriptor* at(int i) const;
  TCExcludedAttrExtDescriptor* find(const char* name) const;
  TCExcludedAttrExtDescriptor* addDescriptor(const char* name, const char* list);
  TCExcludedAttrExtDescriptor* addAttribute(const char* name, const char* token);
  const char* removeAttribute(const char* name, const char* token);
  // flags: the attribute table's flags of the attributes the lists name.
  bool fromXML(TCXMLNode* node, uint64_t& flags);
  void processSubject(TVyX509Name& subject) const;
  void processExtList(TX509v3ExtList& extensions) const;
  bool processExt(x509v3ext* ext, TCExcludedAttrExtDescriptor* d, TX509v3ExtList& extensions) const;
  void copyFrom(const TCExcludedAttrList& other);
  bool equal(const TCExcludedAttrList* other) const;

 private:
  bool processSbjDirAttrExt(x509v3ext* ext, TCExcludedAttrExtDescriptor* d, TX509v3ExtList& extensions) const;
  bool processSbjAltNameExt(x509v3ext* ext, TCExcludedAttrExtDescriptor* d, TX509v3ExtList& extensions) const;
  bool processSbjAltDirName(X509_NAME* name, TCExcludedAttrExtDescriptor* d) const;

  std::vector<std::unique_ptr<TCExcludedAttrExtDescriptor>> items_;  // sorted by name
};
