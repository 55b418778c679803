// The one-time start and stop of the flat API, and the PKCS#11 modules of
// the token-storage plug-in. Nothing here runs at process exit: modules are
// finalised only by an explicit doneP11Lib.
#include <mutex>

#include "api/db/db_client.h"
#include "api/flatapi/api_settings.h"
#include "api/flatapi/flat_export.h"
#include "api/reqparams/default_profile.h"
#include "api/reqparams/known_profiles.h"
#include "api/reqparams/req_param_table.h"
#include "core/common/result_codes.h"
#include "core/keys/private_evp_key.h"
#include "core/profiles/profile_list.h"
#include "core/velmar_engine/ossl_binding.h"
#include "rtl/modules.h"

namespace {

// The short name: its SONAME file in a runtime install, else the development link.
constexpr const char* kP11StoragePlugin = "p11Depot";

using TP11Entry = int (*)();

// The plug-in's entries; the module stays loaded once found.
struct P11PluginEntries {
  std::mutex lock;
  void* module = nullptr;
};

P11PluginEntries& p11PluginEntries() {
  static P11PluginEntries* entries = new P11PluginEntries;
  return *entries;
}

uint32_t callP11PluginEntry(const char* name) {
  P11PluginEntries& p = p11PluginEntries();
  TP11Entry entry = nullptr;
  {
    std::lock_guard<std::mutex> hold(p.lock);
    if (p.module == nullptr)
      p.module = loadTrustedLibrary(kP11StoragePlugin, reinterpret_cast<const void*>(&p11PluginEntries));
    if (p.module == nullptr) return vyrc::kModuleLoadFailed;
    entry = reinterpret_cast<TP11Entry>(getProcAddress(p.module, name));
  }
  if (entry == nullptr) return vyrc::kModuleEntryMissing;
  return static_cast<uint32_t>(entry());
}

void ensureDefaultProfiles() {
  TCXProfilesList* list = getDefPFList();
  if (list != nullptr && list->count() > 0) return;
  registerKnownProfileObjects();
  initDefaultProfile();
}

uint32_t initalizeApi() {
  ensureDefaultProfiles();
  registerDefaultRequestParams();
  const bool alwaysDstu7564 = readApiSettings();
  initP11Lib();
  if (getVelmarEngine() == nullptr) return vyrc::kEngineNotLoaded;
  if (!alwaysDstu7564) setMDMapMode(kMDMapKObjects);
  return 0;
}

}  // namespace

extern "C" uint32_t initP11Lib() {
  try {
    return callP11PluginEntry("P11InitializeByDefList");
  } catch (...) {
    return vyrc::kOperationFailed;
  }
}

extern "C" uint32_t doneP11Lib() {
  try {
    return callP11PluginEntry("P11Deinitialize");
  } catch (...) {
    return vyrc::kOperationFailed;
  }
}

extern "C" uint32_t VyX_Initalize() {
  try {
    return initalizeApi();
  } catch (...) {
    return vyrc::kOperationFailed;
  }
}
VYX_UNDERSCORE_ALIAS(VyX_Initalize)

extern "C" uint32_t VyX_Deinitalize() {
  try {
    closeDBSupport();
    return 0;
  } catch (...) {
    return vyrc::kOperationFailed;
  }
}
VYX_UNDERSCORE_ALIAS(VyX_Deinitalize)
