#include "api/devices/storage_kinds.h"

#include <dlfcn.h>
#include <link.h>

#include <atomic>
#include <mutex>

#include "api/devices/device_settings.h"
#include "core/common/result_codes.h"
#include "rtl/collections.h"
#include "rtl/log.h"
#include "rtl/modules.h"
#include "rtl/secret.h"
#include "rtl/TCStringList.h"
#include "rtl/translate.h"

namespace {

// The short name: its SONAME file in a runtime install, else the development link.
constexpr const char* kTokenStoragePlugin = "p11Depot";

// A kind with its loaded plug-in; frees the module it still holds.
struct TVyXStorageDescriptorDLL : TVyXStorageDescriptor {
  explicit TVyXStorageDescriptorDLL(const TVyXStorageDescriptor& d) : TVyXStorageDescriptor(d) {}
  TVyXStorageDescriptorDLL(const TVyXStorageDescriptorDLL&) = delete;
  TVyXStorageDescriptorDLL& operator=(const TVyXStorageDescriptorDLL&) = delete;
  ~TVyXStorageDescriptorDLL() {
    if (module != nullptr) freeLibrary(module);
  }
  void* module = nullptr;
  TVyXCreateDevice createDevice = nullptr;
  TVyXDestroyDevice destroyDevice = nullptr;
};

class TVyxDevList : public TCCollection<TVyXStorageDescriptorDLL> {
 public:
  TVyxDevList() : TCCollection<TVyXStorageDescriptorDLL>(2, 2) {}
};

// Entries are only appended, so pointers into the list stay valid. The list
// lives for the process: its plug-ins link this library, and device objects
// may still exist while the process exits.
struct StorageKindRegistry {
  std::mutex lock;
  TVyxDevList kinds;
  std::once_flag filled;
};

StorageKindRegistry& storageKinds() {
  static StorageKindRegistry* r = new StorageKindRegistry();
  return *r;
}

std::atomic<bool> g_devInitialized{false};

// The plug-in is a plain file name or short name beside this library, or an
// absolute path.
bool loadPlugin(TVyXStorageDescriptorDLL& kind) {
  if (kind.createDevice != nullptr || kind.dllName.isEmpty()) return true;
  kind.module = loadTrustedLibrary(kind.dllName.c_str(), reinterpret_cast<const void*>(&storageKinds));
  if (kind.module == nullptr) {
    VY_HLogFmtText(vyrc::kModuleLoadFailed, "Plug-in '%s' of storage kind '%c' not loaded: %s", kind.dllName.c_str(),
                   kind.devChar, getLoadLibraryError().c_str());
    return false;
  }
  kind.createDevice = reinterpret_cast<TVyXCreateDevice>(getProcAddress(kind.module, "_createDevice"));
  kind.destroyDevice = reinterpret_cast<TVyXDestroyDevice>(getProcAddress(kind.module, "_destroyDevice"));
  auto getOptions = reinterpret_cast<TVyXGetOptions>(getProcAddress(kind.module, "_getOptions"));
  if (getOptions != nullptr) kind.options = getOptions(kind.devChar);
  // Objects of a plug-in without _destroyDevice could never be released.
  if (kind.createDevice != nullptr && kind.destroyDevice != nullptr) return true;
  link_map* loaded = nullptr;
  const bool named = dlinfo(kind.module, RTLD_DI_LINKMAP, &loaded) == 0 && loaded != nullptr;
  VY_HLogFmtText(vyrc::kModuleEntryMissing, "Plug-in '%s' of storage kind '%c' lacks _createDevice or _destroyDevice",
                 named ? loaded->l_name : kind.dllName.c_str(), kind.devChar);
  return false;
}

bool addKind(const TVyXStorageDescriptor& descriptor) {
  auto* kind = new TVyXStorageDescriptorDLL(descriptor);
  if (!loadPlugin(*kind)) {
    delete kind;
    return false;
  }
  StorageKindRegistry& r = storageKinds();
  std::lock_guard<std::mutex> guard(r.lock);
  r.kinds.insert(kind);
  return true;
}

TVyXStorageDescriptor builtinKind(char devChar, const char* caption) {
  TVyXStorageDescriptor d;
  d.devChar = devChar;
  d.caption = vlmTranslateString(caption);
  d.dllName = kTokenStoragePlugin;
  return d;
}

void fillOnce() {
  std::call_once(storageKinds().filled, [] {
    addKind(builtinKind('@', "Активные PKCS#11-носители"));
    addKind(builtinKind('#', "Пассивные PKCS#11-носители"));
    addKind(builtinKind('$', "НSM-токены"));
  });
}

// Calls f with the first kind of the character under the lock; false when none.
template <class F>
bool withKind(char devChar, F f) {
  fillOnce();
  StorageKindRegistry& r = storageKinds();
  std::lock_guard<std::mutex> guard(r.lock);
  for (TVyXStorageDescriptorDLL* kind : r.kinds)
    if (kind->devChar == devChar) {
      f(*kind);
      return true;
    }
  return false;
}

bool isKindChar(char devChar) {
  return withKind(devChar, [](const TVyXStorageDescriptorDLL&) {});
}

// Keeps value in this thread's slot and answers the slot's text. The slot is
// replaced only when the value changes, so an earlier answer of the same
// value stays valid.
const char* keepText(TCSecret& slot, const char* value) {
  if (!slot.equals(value)) slot.assign(value);
  return slot.c_str();
}

const char* defaultPassword() {
  thread_local TCSecret text;
  return keepText(text, VyX_DefaultDevicePin().c_str());
}

}  // namespace

bool VyX_InitSupportedDevices() {
  fillOnce();
  return true;
}

bool _VyX_InitSupportedDevices() { return VyX_InitSupportedDevices(); }

void addHSMDevicesSupport() {
  fillOnce();
  addKind(builtinKind('$', "НSM-токены"));
}

bool VyX_AddStorageKind(const TVyXStorageDescriptor& descriptor) {
  fillOnce();
  return addKind(descriptor);
}

bool VyX_IsFileContainerC(const char* name) { return name == nullptr || !isKindChar(name[0]); }

bool _VyX_IsFileContainer(const char* name) { return VyX_IsFileContainerC(name); }

char VyX_GetContainerType(const char* name) { return VyX_IsFileContainerC(name) ? 0 : name[0]; }

uint32_t VyX_GetStorageOptions(const char* name) {
  uint32_t options = 0;
  if (name != nullptr) withKind(name[0], [&](const TVyXStorageDescriptorDLL& k) { options = k.options; });
  return options;
}

int VyX_GetSupportedDevices(TCStringList& list, bool withFile) {
  fillOnce();
  {
    StorageKindRegistry& r = storageKinds();
    std::lock_guard<std::mutex> guard(r.lock);
    for (const TVyXStorageDescriptorDLL* kind : r.kinds) list.add(kind->caption, kind->devChar);
  }
  if (withFile) list.add("Файл на диске");
  return list.getCount();
}

// A null name asks for the default PIN; a given password wins; an empty name
// has none; otherwise the kind's own default, else the default PIN.
const char* VyX_CheckDefPassword(const char* name, const char* password) {
  if (name == nullptr) return defaultPassword();
  if (password != nullptr) return password;
  if (*name == '\0') return nullptr;
  thread_local TCSecret kindDefault;
  TCSecret own;
  withKind(name[0], [&](const TVyXStorageDescriptorDLL& k) { own.assign(k.defPassword.c_str()); });
  return own.empty() ? defaultPassword() : keepText(kindDefault, own.c_str());
}

const char* _VyX_CheckDefPassword(const char* name, const char* password) {
  return VyX_CheckDefPassword(name, password);
}

void VyX_SetDevInitialized(bool initialized) { g_devInitialized = initialized; }
bool VyX_DevInitialized() { return g_devInitialized; }

bool VyX_StorageKindEntries(char devChar, TVyXCreateDevice& create, TVyXDestroyDevice& destroy) {
  create = nullptr;
  destroy = nullptr;
  return withKind(devChar, [&](const TVyXStorageDescriptorDLL& k) {
    create = k.createDevice;
    destroy = k.destroyDevice;
  });
}
