// Named flag sets: the bits of a 64-bit flags word with short names and
// captions, kept in one process-wide registry by set name, read from and
// written to XML, and used to turn flags into texts and captions and back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rtl/TCString.h"

class TCXMLNode;

struct TCFBoxField {
  std::string name;  // compared without regard to case
  std::string caption;
  uint64_t value = 0;
  uint32_t options = 0;  // bit 0: not used when a single value is named or captioned
};

constexpr uint64_t kUnknownFlags = 0xFFFFFFFFFFFFFFFFull;

class TCFlagsBoxDescriptor : public TCString {
 public:
  explicit TCFlagsBoxDescriptor(const char* name);
  // fields: an array ending at the first field with an empty name.
  TCFlagsBoxDescriptor(const char* name, const TCFBoxField* fields);

  const std::string& name() const { return str(); }
  const std::vector<TCFBoxField>& values() const { return fields_; }
  const std::string& aliasName() const { return aliasName_; }
  void setAliasName(const char* n) { aliasName_ = n ? n : ""; }

  bool addField(const TCFBoxField* f);
  bool addField(const char* name, const char* caption, uint64_t value);
  bool addFields(const TCFBoxField* fields);
  int updateFrom(const TCFlagsBoxDescriptor* other);
  const TCFBoxField* fieldByName(const char* name) const;
  const TCFBoxField* fieldByValue(uint64_t value) const;
  std::string captionByName(const char* name) const;
  uint64_t valueByName(const char* name) const;

  std::string captionByNames(const char* names, bool multi) const;
  std::string captionByFlag(uint64_t value, bool multi) const;
  std::string captionByValue(const char* text, bool multi) const;
  uint64_t flagsByText(const char* text, bool multi) const;
  std::string textByFlag(uint64_t value, bool multi) const;

 private:
  std::string byFlag(uint64_t value, bool multi, bool caption) const;
  std::vector<TCFBoxField> fields_;
  std::string aliasName_;
};

TCFlagsBoxDescriptor* findFBFields(const char* name);
bool addFBField(const char* setName, const TCFBoxField* f);
bool addFBFields(const char* setName, const TCFBoxField* fields);
bool addFBAlias(const char* target, const char* alias);
std::string fbTextByFlag(const char* setName, uint64_t value, bool multi);
std::string fbCaptionByFlag(const char* setName, uint64_t value, bool multi);
std::string fbCaptionByNames(const char* setName, const char* names, bool multi);
std::string fbCaptionByValue(const char* setName, const char* text, bool multi);
uint64_t fbFlagsByText(const char* setName, const char* text, bool multi);

int addXMLFBDescriptors(TCXMLNode* node);
bool fromXMLFBDescriptor(TCXMLNode* node, TCFlagsBoxDescriptor* set);
void toXMLFBDescriptor(std::vector<std::string>& lines, const TCFlagsBoxDescriptor* set);
int toXMLAllFBDescriptors(std::vector<std::string>& lines);
// Empties the registry (library unload; tests).
void clearFBRegistry();
