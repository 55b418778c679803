// Name descriptors: the entry list of a distinguished name, one entry per
// attribute, converted to and from the crypto library's name, read from its
// one-line text, escaped for the comma-separated form and shown as HTML.
#pragma once

#include <string>

#include "core/descr/x509_entry.h"

class TVyX509Name;

class TCX509NameList : public TCX509EntryList {
 public:
  TCX509NameList() = default;
  explicit TCX509NameList(const char* shortNames) : TCX509EntryList(shortNames) {}
  explicit TCX509NameList(const TVyX509Name& name) { assignName(name); }

  void assignName(const TVyX509Name& name);
  TVyX509Name& getX509name(TVyX509Name& name);
  TVyX509Name asX509name();
  void valuesFromName(const TVyX509Name& name);
  void updateValuesFromName(const TVyX509Name& name);
  void parseOSSLOneLine(const std::string& text);
  void prepareValues2DN(int maxLength);
  // Rows of the entries; names and values are HTML-escaped.
  std::string getHTML(bool withTable);
};

std::string getObjectName(const TVyX509Name& name, const char* shortNames, const char* separator);
