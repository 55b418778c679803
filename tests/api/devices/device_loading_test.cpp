// The token-storage library is no dependency of the API library: it is
// loaded on the first use of the storage kinds, by absolute path from the
// API library's own folder. This binary checks the process before and after
// that first use, so it holds nothing else.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "api/devices/storage_kinds.h"
#include "rtl/files.h"
#include "rtl/log.h"
#include "rtl/modules.h"
#include "tests/support/oracle.h"
#include "tests/support/readelf.h"

namespace {

std::vector<std::pair<uint32_t, std::string>> g_loadLog;
int collectLoadLog(uint32_t code, const char* text) {
  g_loadLog.emplace_back(code, text);
  return 0;
}

std::string apiFolder() {
  return getModulePath(reinterpret_cast<const void*>(&VyX_InitSupportedDevices)).str();
}

TEST(DeviceLoading, TokenStorageIsNeitherLinkedNorLoadedBeforeFirstUse) {
  // Opened by its SONAME, which a runtime-only install holds.
  const std::string tokenStorage = apiFolder() + "/" + runtimeLibraryName("p11Depot").str();
  EXPECT_EQ(dlopen(tokenStorage.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "loaded with the API library";

  const TVY_HLogOutFunc previous = csSetVY_HLogOutFunc(collectLoadLog);
  const bool atDevice = !VyX_IsFileContainerC("@:");
  csSetVY_HLogOutFunc(previous);

  if (atDevice) {
    // It serves the kinds: it stays loaded, and from the API library's folder.
    void* h = dlopen(tokenStorage.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(h, nullptr);
    Dl_info info{};
    ASSERT_NE(dladdr(dlsym(h, "_createDevice"), &info), 0);
    EXPECT_EQ(std::string(info.dli_fname), tokenStorage);
    dlclose(h);
  } else {
    // It does not serve them (yet): the attempt named the file by its absolute path.
    bool named = false;
    for (const auto& [code, line] : g_loadLog) named |= line.find(tokenStorage) != std::string::npos;
    EXPECT_TRUE(named) << "no load of " << tokenStorage << " was logged";
  }
}

TEST(DeviceLoading, ApiLibraryDoesNotNeedTheTokenStorage) {
  VY_NEED_ORACLE(vytest::Oracle::kReadelf);
  const std::string api = getModuleFileName(reinterpret_cast<const void*>(&VyX_InitSupportedDevices)).str();
  const std::string dynamic = vytest::ReadelfOutput("-d", api);
  ASSERT_NE(dynamic.find("(NEEDED)"), std::string::npos) << dynamic;
  EXPECT_EQ(dynamic.find("libp11Depot"), std::string::npos) << dynamic;
}

}  // namespace
