/*
 * Reads an XML file that lists the supported token kinds, registers a media descriptor for each
 * usable kind and loads the PKCS#11 module that serves it. The file is sought first in the
 * application data folder and then beside this library. For each entry the module path comes from
 * p11-kit's registration or from the entry itself, and the loaded library receives a descriptor
 * with the kind's settings. A kind that cannot be used is skipped without stopping the rest.
 */
#include "p11/cryptoki/p11_descriptor.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "api/devices/device_settings.h"
#include "api/devices/media_kinds.h"
#include "core/cfg/xml_node_parser.h"
#include "core/common/cfg_macros.h"
#include "p11/cryptoki/p11_lib.h"
#include "p11/cryptoki/p11_result_texts.h"
#include "p11/cryptoki/p11_slot.h"
#include "p11/cryptoki/p11kit_modules.h"
#include "rtl/log.h"
#include "rtl/messages.h"
#include "rtl/translate.h"

namespace {

constexpr const char* kFileName = "p11Depot.xcfg";

// "/opt/x/lib.so" gives "/opt/x"; a path without a slash gives an empty string.
TCString folderOf(const char* path) {
  TCString p(path);
  const int slash = p.lastCharPos('/');
  return slash >= 0 ? p.left(slash) : TCString();
}

// A relative XDG_DATA_HOME is ignored, as the XDG rules require, and HOME is tried next. The
// result is empty when neither holds an absolute path.
TCString userDataFolder() {
  const char* xdg = getenv("XDG_DATA_HOME");
  if (xdg != nullptr && xdg[0] == '/') return TCString(xdg) + "/Velmar";
  const char* home = getenv("HOME");
  return home != nullptr && home[0] == '/' ? TCString(home) + "/.local/share/Velmar" : TCString();
}

TCString libraryFolder() {
  Dl_info info{};
  // Asks the loader which file contains a function of this module, so the answer follows the
  // library wherever it is installed.
  if (dladdr(reinterpret_cast<void*>(&P11InitializeByDefList), &info) == 0 || info.dli_fname == nullptr) return {};
  return folderOf(info.dli_fname);
}

// Tests that the file can be read, not merely that it exists.
bool fileExists(const TCString& path) { return !path.isEmpty() && access(path.c_str(), R_OK) == 0; }

// The two places the descriptor is looked for, in that order.
TCString primaryDescriptorPath() {
  const TCString appData = getCFGMacroValue("APPLDATA");
  return (appData.isEmpty() ? userDataFolder() : appData) + "/" + kFileName;
}
TCString besideLibraryPath() { return libraryFolder() + "/" + kFileName; }

// The configuration macro wins over the environment variable. An empty result makes addKind()
// leave out the HSM kind.
TCString hsmAddress() {
  TCString address = getCFGMacroValue("HSM_URI");
  if (address.isEmpty()) {
    const char* socket = getenv("PKCS11_PROXY_SOCKET");
    if (socket != nullptr) address = socket;
  }
  if (address.isEmpty())
    csOutDbgText(DBG_MASK_PKCS11, "HSM address not found!");
  else
    csOutDbgText(DBG_MASK_PKCS11, "Use HSM address %s", address.c_str());
  return address;
}

// The kind's module: the one p11-kit registers under the name "p11kit",
// else the file "dll". A module that is not installed is no fault: the kind
// stays without module.
std::string moduleOf(TCXMLNode& node) {
  const std::string dll = node.getStringAttr("dll", "");
  const std::string registered = node.getStringAttr("p11kit", "");
  // Without a registered name the "dll" value is returned unchecked; as a fallback for a missing
  // registration it must be a readable file.
  if (registered.empty()) return dll;
  const std::string path = p11KitModulePath(registered);
  if (!path.empty()) return path;
  if (!dll.empty() && fileExists(dll.c_str())) return dll;
  csOutDbgText(DBG_MASK_PKCS11, "P11 module %s is not installed", registered.c_str());
  return {};
}

void addKind(TCXMLNode& node, bool haveHsmAddress) {
  const int id = node.getIntAttr("id", 10, 0);
  // An id of 0 marks an entry as unusable, and the HSM kind is pointless without an address to
  // connect to.
  if (id == 0 || (static_cast<uint32_t>(id) == kHsmMediaType && !haveHsmAddress)) return;
  const std::string caption = node.getStringAttr("caption", "");
  if (caption.empty()) return;
  const TCSecret defaultPin = VyX_DefaultDevicePin();
  const TCSecret initPassw(node.getStringAttr("initPassw", defaultPin.c_str()).c_str());
  const std::string eku = node.getStringAttr("eku_sn", "");
  const uint32_t flags = static_cast<uint32_t>(node.getIntAttr("flags", 16, 0));
  const std::string devChars = node.getStringAttr("devChars", "#@");
  int compat = node.getIntAttr("compatType", 10, 0);
  // A kind that names no compatible type is compatible with itself.
  if (compat == 0) compat = id;
  // Done before the module is sought, so the kind is known even when its module is not installed
  // or fails to load.
  registerMediaDescriptor(TCMediaDescriptor(static_cast<uint32_t>(id), node.name().c_str(), caption.c_str(),
                                            eku.c_str(), static_cast<uint32_t>(compat)));
  const std::string dll = moduleOf(node);
  if (dll.empty()) return;
  TCP11Lib* lib = P11LoadLib(dll.c_str());
  if (lib == nullptr) return;  // the module layer has logged why
  auto descriptor = std::make_unique<TCP11LibDescriptor>();
  descriptor->mediaType = static_cast<uint32_t>(id);
  p11CopyField(descriptor->dll, sizeof descriptor->dll, dll.c_str());
  p11CopyField(descriptor->caption, sizeof descriptor->caption, caption.c_str());
  p11CopyField(descriptor->tokenPfx, sizeof descriptor->tokenPfx, node.name().c_str());
  p11CopyField(descriptor->defPassw, sizeof descriptor->defPassw, initPassw.c_str());
  // The added flag marks the descriptor as belonging to the module layer, which receives the raw
  // pointer through release() below.
  descriptor->flags = flags | kP11DescOwnedByModule;
  p11CopyField(descriptor->devChars, sizeof descriptor->devChars, devChars.c_str());
  lib->setDescriptor(descriptor.release());
  csOutDbgText(DBG_MASK_PKCS11, "Add P11 token's %s library %s", node.name().c_str(), dll.c_str());
}

// Returns 1 once the list has been walked, even if no module could be loaded, and 0 when the file
// or its supportTokens node is not available.
int readDescriptor() {
  const bool haveHsmAddress = !hsmAddress().isEmpty();
  const TCString path = p11DescriptorPath();
  if (path.isEmpty()) {
    // Names both places, so the log shows where the file could be put.
    const TCString searched = primaryDescriptorPath() + ", " + besideLibraryPath();
    VY_HLogFmtText(vyrc::kOperationFailed,
                   vlmTranslateString("Отсутствует необходимый файл описателей поддерживаемых носителей %s"),
                   searched.c_str());
    return 0;
  }
  TCXMLNodeParser parser(true);
  // The file check comes first, so a file it refuses is never parsed; both failures give the same
  // message.
  if (!p11TrustedFile(path.c_str()) || vyIsError(static_cast<uint32_t>(parser.load(path.c_str())))) {
    VY_HLogFmtText(vyrc::kOperationFailed,
                   vlmTranslateString("Ошибка разбора файла описателей поддерживаемых носителей %s"), path.c_str());
    return 0;
  }
  TCXMLNode* root = parser.nodes();
  TCXMLNode* kinds = root != nullptr ? root->findNode("supportTokens") : nullptr;
  if (kinds == nullptr) return 0;
  for (int i = 0; i < kinds->nodesCount(); ++i) addKind(*kinds->at(i), haveHsmAddress);
  return 1;
}

}  // namespace

// An empty result means that neither place has a readable file.
TCString p11DescriptorPath() {
  const TCString first = primaryDescriptorPath();
  if (fileExists(first)) return first;
  const TCString beside = besideLibraryPath();
  return fileExists(beside) ? beside : TCString();
}

int P11InitializeByDefList() {
  // A repeated call loads nothing and returns the number of libraries, while the first returns
  // readDescriptor()'s 1 or 0. With three libraries loaded, the results would be 1 and then 3.
  if (P11Initialized()) return P11GetLibs().getCount();
  // Registered before the descriptor is read, so the texts are in place for errors met while
  // modules load.
  VRTL_AddFacilityMessages(0xC00000u, getP11ErrorText, "P11", vlmTranslateString("Токены и карты PKCS#11"));
  return readDescriptor();
}
