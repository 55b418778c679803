// Certificate profile descriptors: captions, identifier, lifetimes, the
// subject name fields, preset and edited extensions, excluded attributes,
// behaviour flags and the crypto template that goes with a profile.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/ext/ext_entry.h"
#include "core/names/name_list.h"
#include "core/profiles/excluded_attrs.h"
#include "core/profiles/owner_attrs.h"
#include "rtl/TCStringList.h"

// Profile flags.
constexpr uint32_t pfNoAddPIDExt = 0x00001;
constexpr uint32_t pfAddCertPolicy = 0x00002;
constexpr uint32_t pfKeyControl = 0x00004;
constexpr uint32_t pfSFDisabled = 0x00008;
constexpr uint32_t pfCALocal = 0x00010;
constexpr uint32_t pfStoreFullChain = 0x00020;
constexpr uint32_t pfOldStyle = 0x00100;
constexpr uint32_t pfMayBeForSign = 0x00200;
constexpr uint32_t pfMayBeForKeyAgreement = 0x00400;
constexpr uint32_t pfAjustNotBeforeTime = 0x00800;
constexpr uint32_t pfNewCtxAsNCTX = 0x01000;
constexpr uint32_t pfLockPassRequired = 0x02000;
constexpr uint32_t pfNativeCapt4UID = 0x04000;
constexpr uint32_t pfAlwaysOrdinaryCerts = 0x08000;
constexpr uint32_t pfUseNTRUAinUserID = 0x10000;
constexpr uint32_t pfSDACompartible = 0x40000;

// Arc below which every registered profile gets its object identifier.
constexpr const char* kProfileOidFormat = "1.3.6.1.4.1.32473.2.1.12.%d";

class TCXProfileDescriptor : public TCString {
 public:
  TCXProfileDescriptor();
  TCXProfileDescriptor(const char* name, const char* capt, const char* gcapt, int id, const char* subj);
  TCXProfileDescriptor(const TCXProfileDescriptor& src);
  TCXProfileDescriptor& operator=(const TCXProfileDescriptor&) = delete;
  virtual ~TCXProfileDescriptor();

  const std::string& name() const { return str(); }
  void setName(const std::string& n) { str() = n; }
  void setDescription(const char* name, const char* capt, const char* gcapt, int id, const char* subj);
  virtual void clear();
  void copyFrom(const TCXProfileDescriptor& src);
  bool equal(const TCXProfileDescriptor& other) const;

  int baseID() const { return id & 0xFF; }
  bool isDerived() const { return baseProfileId != 0; }
  bool intNameList(TCX509NameList& out) const;
  bool intExtList(TCXExtList& out) const;
  bool intEditExtList(TCXExtList& out) const;
  void initPresetExtLst(TCXMLNode* node);
  void initEditedExtLst(TCXMLNode* node);
  void initExcludedAttrDescriptors(TCXMLNode* node);
  // Remove the profile's excluded attributes from a request's extensions
  // and subject before it is issued.
  void excludeExtentionAttributes(TX509v3ExtList& exts) const;
  void excludeSubjectAttributes(TVyX509Name& name) const;
  // Drops (and frees) the names whose database fields the profile hides
  // entirely; names of no known attribute stay.
  void removeHiddenMissingAttrs(TCStringList* names) const;
  int getCertLifeDays(bool start) const;
  std::string getTemplateFileName(const char* dir) const;
  bool initAdditionalExts();
  bool setNewProfileObject(const std::string& oid);
  void addProfileIntoPolicy();
  // The lock-password entries of a request and the edited entries of the
  // hidden attributes, each bound to its attribute; always answers false.
  bool intExcludedExtList(TCXEditsList& out, bool withLockPass) const;

  int id = 0;
  int lifeDays = 0;
  int changeWarnDays = 0;
  uint32_t flags = 0;
  TCX509NameList nameList;
  std::string caption;
  std::string genitiveCaption;
  TCXExtList editedExtList;
  TCXExtList presetExtList;
  std::string shortCaption;
  std::string oidText;
  std::string templateName;
  int oidNid = 0;
  std::string reqPropsEditors;
  std::string certPropsEditors;
  std::string uniqueFields;
  std::string printHeader;
  std::string printFooter;
  std::string uidMask;
  int startLifeDays = 0;
  TCExcludedAttrList excludedAttrs;
  uint64_t excludedAttrMask = 0;
  std::string ekuFlags;
  std::string uidCaption;
  std::string qcStatements;
  int baseProfileId = 0;
  std::string prevUniqueFields;
  // Carried and copied; no operation here gives them a meaning.
  uint32_t flags2 = 0;
  int extraValue = 0;
  TCXEditsList extraList;

 private:
};

std::string getDefTemplateFileName(const char* dir);
