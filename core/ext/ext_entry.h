// Extension entry descriptors: one X.509 v3 extension of a certificate
// profile as an edit entry (a simple value, or parameters such as the CA flag
// and path length, the members of a key-usage set or the general names of a
// subject alternative name), and the crypto-library extension made from it.
//
// Values come from editors and profiles, so they never reach an OpenSSL
// configuration text unchecked: subject alternative names are built through
// the typed GENERAL_NAMES API, and the values that do go into an extension
// value text are refused when they hold characters that text interprets.
#pragma once

#include <openssl/x509.h>

#include <string>

#include "core/descr/x509_entry.h"

class TCX509ExtPrameter : public TCX509Entry {
 public:
  TCX509ExtPrameter() = default;
  explicit TCX509ExtPrameter(int nid) : TCX509Entry(nid) {}
  explicit TCX509ExtPrameter(const char* description);
  TCX509ExtPrameter(const TCX509ExtPrameter& src) : TCX509Entry(src) {}
  std::string longName() const override { return caption_; }
  TCXEditsEntry* newEntry() const override { return new TCX509ExtPrameter(); }
};

class TCX509ExtEntry : public TCX509Entry {
 public:
  TCX509ExtEntry();
  explicit TCX509ExtEntry(const char* description);
  TCX509ExtEntry(const TCX509ExtEntry& src);

  int getValueType() const override;
  TCXEditsEntry* newEntry() const override { return new TCX509ExtEntry(); }
  TCXEditsList* newSubEntries() const override;
  bool fromXML(TCXMLNode* node) override;
  void clear() override;

  // "!name?type|caption=value:param, param, ..." (the ":" is required).
  bool parse(const char* description);
  TCX509Entry* at(int i) const;
  TCX509Entry* byName(const char* name) const;
  int copySubEntries(const TCX509ExtEntry& other);
  int paramCount() const { return subEntries() ? subEntries()->count() : 0; }

  // The extension value text ("critical,CA:TRUE, pathlen:0").
  std::string paramString();
  bool haseMethod() const;
  // The extension, owned by the caller, or null.
  X509_EXTENSION* createV3Ext();
  X509_EXTENSION* createSubjectAltNameV3Ext();
  X509_EXTENSION* createSimpleExt();
  // The configuration-section form of the subject alternative name (shown
  // to users; the extension itself is built from typed values).
  std::string subjectAltNameSection();

  bool parseExtValue(const std::string& printed);
  bool getValueFromExt(X509_EXTENSION* ext);
  bool getExtensionTextView(X509_EXTENSION* ext, std::string& text);
};

class TCXExtList : public TCX509EntryList {
 public:
  TCX509ExtEntry* at(int i) const { return dynamic_cast<TCX509ExtEntry*>(TCXEditsList::at(i)); }
  TCX509ExtEntry* findEntry(const char* name) const;
  TCXEditsEntry* newEntry(const char* description) const override;
  using TCX509EntryList::addEntry;
  // A new entry from an extension description; null when it does not parse.
  TCXEditsEntry* addEntry(const char* description) override;
  bool parse(const char* text);
  virtual void moveFrom(TCXExtList& other, bool replace);
  bool setValueTo(int nid, bool critical, const std::string& printed);
  int getExtValues(const STACK_OF(X509_EXTENSION) * exts);
};

TCXExtList* getRegisteredExtList();
void setRegisteredExtList(TCXExtList* list);
void registerExtensionFormat(const char* description);
bool getExtensionTextView(X509_EXTENSION* ext, std::string& text);

// Files of "binFile" values are read only from this folder (and below it);
// empty (the default) refuses every such value.
void setProfileFilesFolder(const std::string& folder);
const std::string& profileFilesFolder();
