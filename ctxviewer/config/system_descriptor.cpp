/*
 * Loads one XML file into a process-wide parser and hands its sections to the registries of
 * profiles, extension format, flag sets and print layouts. loadSystemDescriptor drives this in a
 * fixed order: parse, optional integrity check, object list, then the registrations. The value
 * getters read the same parser, so before a load, or after one that failed to parse or failed the
 * check, they give the caller's defaults.
 */
#include "ctxviewer/config/system_descriptor.h"

#include <memory>

#include "api/reqparams/default_profile.h"
#include "core/common/ca_result_codes.h"
#include "core/common/cfg_macros.h"
#include "core/descr/flag_sets.h"
#include "core/ext/ext_entry.h"
#include "core/profiles/profile_list.h"
#include "core/profiles/profile_xml.h"
#include "ctxviewer/config/ca_base_config.h"
#include "ctxviewer/config/object_list.h"
#include "rtl/files.h"
#include "rtl/ini.h"
#include "rtl/log.h"
#include "rtl/settings.h"
#include "rtl/translate.h"

namespace {

constexpr const char* kProfilesPath = "core\\profiles";

// A derived profile: a copy of its base with the element's captions and changes.
TCXProfileDescriptor* derivedProfile(TCXMLNode* element, const TCXProfileDescriptor& base) {
  // Owned here until release(), so a profile whose captions cannot be assigned is freed on the
  // early return.
  auto copy = std::make_unique<TCXProfileDescriptor>(base);
  // Zero marks "not set by the element": changeProfile may fill the flags in, and if they are
  // still zero afterwards the base's flags are taken.
  copy->flags = 0;
  copy->baseProfileId = base.id;
  if (!assignProfileCaptions(element, copy.get())) return nullptr;
  changeProfile(element, copy.get());
  if (copy->flags == 0) copy->flags = base.flags;
  return copy.release();
}

// Goes through the elements in document order. A base must already be known to getDefPFList() when
// an element naming it in basedOn is reached, so bases belong before their derived profiles. An
// element that fails is skipped and the rest are still registered.
bool registerProfiles(TCXMLNode* root) {
  TCXMLNode* profiles = root->findNode(kProfilesPath);
  if (profiles == nullptr) {
    VY_HLogFmtText(carc::kDescriptorSectionMissing,
                   vlmTranslateString("В конфигурации отсутствует секция описателей профилей \"%s\"!"), kProfilesPath);
    return false;
  }
  for (int i = 0; i < profiles->nodesCount(); ++i) {
    TCXMLNode* element = profiles->at(i);
    const std::string baseName = element->getStringAttrNC("basedOn", "");
    if (baseName.empty()) {
      auto profile = std::make_unique<TCXProfileDescriptor>();
      if (initProfile(element, profile.get())) registerXProfile(profile.release());
      continue;
    }
    const TCXProfileDescriptor* base = getDefPFList()->findProfile(baseName.c_str());
    if (base == nullptr) {
      VY_HLogFmtText(carc::kDescriptorSectionMissing,
                     vlmTranslateString("Не найден базовый дескриптор \"%s\" для дочернего профиля \"%s\"!"),
                     baseName.c_str(), element->name().c_str());
      continue;
    }
    if (TCXProfileDescriptor* derived = derivedProfile(element, *base)) registerXProfile(derived);
  }
  // Runs after the loop, when the descriptor's profiles have been registered.
  initDefaultProfile();
  return true;
}

void registerFlagSetsAndPrints(TCXMLNode* root, const TCString& folder) {
  // The section is looked for under "core" first, then at the top level. When both are missing
  // this is only logged, and the load still succeeds.
  TCXMLNode* flags = root->findNode("core\\sysConsts\\flagDescriptors");
  if (flags == nullptr) flags = root->findNode("sysConsts\\flagDescriptors");
  if (flags != nullptr)
    addXMLFBDescriptors(flags);
  else
    VY_HLogFmtText(carc::kDescriptorSectionMissing,
                   vlmTranslateString("В конфигурации отсутствует системная секция \"%s\"!"),
                   "sysConsts\\flagDescriptors");
  const TCString prints = makePathName(folder.c_str(), trAddFNLangSuffix("printKeys.xcfg").c_str());
  // The print layouts are optional: without the file for the current language nothing is logged.
  if (!fileExists(prints.c_str())) return;
  std::unique_ptr<TCXMLNode> tree(parseXMLFile(prints.c_str()));
  if (tree) initXMLProfilePrints(tree.get());
}

}  // namespace

TCXMLNodeParser& systemDescriptor() {
  // Built on the first call and kept until the process ends. Each loadSystemDescriptor clears it,
  // so do not keep node pointers across a reload.
  static TCXMLNodeParser parser(true);
  return parser;
}

TCString getSystemDescriptorPath(TCString* ldapPath) {
  const TCString folder = getCFGMacroValue("XCFG");
  // Set whether or not that file exists; likewise the fallback path at the end is returned
  // unchecked.
  if (ldapPath != nullptr) *ldapPath = makePathName(folder.c_str(), "ldap.xcfg");
  const TCString application = getCFGMacroValue("APPL");
  if (!application.isEmpty()) {
    const TCString named = makePathName(folder.c_str(), (application + ".xcfg").c_str());
    if (fileExists(named.c_str())) return named;
  }
  const TCString program = extractFileName(getCFGMacroValue("APPLFILENAME").c_str());
  return makePathName(folder.c_str(), changeFileExt(program.c_str(), ".xcfg").c_str());
}

bool loadSystemDescriptor(const char* path, bool verifyMac) {
  const TCString folder = extractDirectory(path);
  TCXMLNodeParser& parser = systemDescriptor();
  // The old tree goes before the new file is read, so a failed load leaves no earlier values
  // behind.
  parser.clear();
  if (parser.load(path) != 0 || parser.rootPtr() == nullptr) return false;
  if (verifyMac && !parser.verifyHesh("vpkix", nullptr)) {
    VY_HLogText(carc::kDescriptorIntegrityError, vlmTranslateString("Нарушена целостность описателя системы!"));
    parser.clear();
    return false;
  }
  // Objects of the list beside the descriptor are registered only once the
  // descriptor passed its check; the profiles below may name them.
  loadObjectList(folder.c_str());
  TCXMLNode* root = parser.rootPtr();
  // On this failure the parser keeps its tree and the object list stays registered, unlike after a
  // failed integrity check.
  if (!registerProfiles(root)) return false;
  registerExtensionFormat(getDescriptorValue("core\\defs\\defExtFormat.val", "").c_str());
  initNewKeysItemList(getDescriptorValue("app\\newKeys", "").c_str());
  pfSetDefCertLifeDays(getDescriptorValue("core\\defs\\defCertLifeDays.val", "365").toInt(365));
  registerFlagSetsAndPrints(root, folder);
  return true;
}

bool descriptorMacCheckEnabled() {
  const TCString file = makePathName(TCSettings::settingsDir().c_str(), (programNameWithoutExt() + ".ini").c_str());
  return TCMemIniFile(file.c_str()).readBool("", "verifyDescriptorMac", false);
}

TCString getDescriptorValue(const char* path, const char* def) {
  TCXMLNode* root = systemDescriptor().rootPtr();
  // A null default becomes an empty text only here; with a tree loaded it is passed on to
  // getStringAttr as it is.
  if (root == nullptr) return def != nullptr ? def : "";
  const std::string value = root->getStringAttr(path, def);
  return value.c_str();
}

bool getDescriptorBool(const char* path, bool def) {
  TCXMLNode* root = systemDescriptor().rootPtr();
  return root == nullptr ? def : root->getBoolAttr(path, def);
}

TCXMLNode* parseXMLFile(const char* path) {
  TCXMLNodeParser parser(false);
  if (parser.load(path) != 0) return nullptr;
  TCXMLNode* tree = parser.rootPtr();
  // Detaches the tree before the local parser is destroyed, which is what lets the caller own it.
  parser.setRoot(nullptr);
  return tree;
}

TCString caServicePath() { return getDescriptorValue("\\core\\jcmpURL.val", "JCMP"); }

TCString serviceUpdateRegistryAddressOf(TVyXCABaseConfig& config) {
  TCString address = config.getJCMPAddress();
  if (address.isEmpty()) return address;
  // An address "srv/ca" becomes "srv/ca/" and then "srv/ca/update/updates.sxml" with the default
  // path.
  if (!address.endsWith("/")) address += "/";
  return address + getDescriptorValue("\\core\\updateURL.val", "update/updates.sxml");
}
