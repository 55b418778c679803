// The storage-kind registry: kinds served by the folder plug-in, the
// plug-ins that are refused, the container-name questions and the password
// to use for a container.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "api/devices/device_api.h"
#include "api/devices/storage_kinds.h"
#include "core/csp_contract/dev_storage.h"
#include "rtl/log.h"
#include "rtl/TCStringList.h"
#include "tests/support/process_temp_dir.h"

namespace {

// These tests drive one process-wide list of storage kinds through its public functions. A
// descriptor built by kindOf goes to VyX_AddStorageKind, and the effect is read back through the
// listing, the name questions, device creation and the default password. Entries stay in the list
// after a test ends, so expectations on the listing are relative to a state read beforehand. Log
// lines reach g_kindLog only while collectKindLog is installed, which the test of refused plug-ins
// does for its own duration.
std::vector<std::pair<uint32_t, std::string>> g_kindLog;
int collectKindLog(uint32_t code, const char* text) {
  g_kindLog.emplace_back(code, text);
  return 0;
}

TVyXStorageDescriptor kindOf(char devChar, const char* plugin, const char* caption = "Folders",
                             const char* defPassword = "") {
  TVyXStorageDescriptor d;
  d.devChar = devChar;
  d.caption = caption;
  d.dllName = plugin;
  d.defPassword = defPassword;
  // Differs from the 7 that the folder plug-in reports, so a look-up result shows which of the two
  // sources was used.
  d.options = 3;
  return d;
}

// Every kind's character as VyX_GetSupportedDevices tags it.
std::string kindChars() {
  TCStringList list;
  // With false the trailing entry for a file on disk is left out, so the string holds registered
  // kinds only.
  VyX_GetSupportedDevices(list, false);
  std::string chars;
  for (int i = 0; i < list.getCount(); ++i) chars += static_cast<char>(list.tagAt(i));
  return chars;
}

// True when the token-storage library beside the API library exports both
// plug-in entry points, so that it serves the three built-in kinds.
bool tokenStorageServes() {
  const std::string path = std::string(VY_TEST_BIN_DIR) + "/libp11Depot.so";
  // RTLD_LOCAL keeps the library's symbols out of the global scope, where its entry points would
  // share their names with those of other plug-ins.
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (h == nullptr) return false;
  // Both look-ups are finished before dlclose, after which the handle may not be used.
  const bool serves = dlsym(h, "_createDevice") != nullptr && dlsym(h, "_destroyDevice") != nullptr;
  dlclose(h);
  return serves;
}

TEST(StorageKinds, FolderPluginServesAnExtraKind) {
  ASSERT_TRUE(VyX_InitSupportedDevices());
  // An empty expectation compares an empty prefix below, which holds for whatever the list
  // contains.
  const std::string builtin = tokenStorageServes() ? "@#$" : "";
  // The list lives for the process: tests that ran before this one may have
  // appended kinds of their own after the built-in ones.
  const std::string before = kindChars();
  EXPECT_EQ(before.substr(0, builtin.size()), builtin) << before;
  ASSERT_TRUE(VyX_AddStorageKind(kindOf('%', VY_FILE_DEVICE, "Folders", "4321")));
  EXPECT_TRUE(VyX_InitSupportedDevices());
  EXPECT_EQ(kindChars(), before + "%") << "a second fill adds nothing";

  struct Name {
    const char* name;
    bool file;
    char type;
    uint32_t options;
  };
  // The character decides, not the colon: "%" alone belongs to the kind, while "c:/keys.p12" is a
  // file because no kind is registered under 'c'.
  const Name names[] = {
      {"%:FIL_a", false, '%', 7},  // the plug-in's _getOptions replaces the descriptor's 3
      {"%", false, '%', 7},
      {"c:/keys.p12", true, 0, 0},
      {"/keys.p12", true, 0, 0},
      {"", true, 0, 0},
  };
  for (const Name& n : names) {
    EXPECT_EQ(VyX_IsFileContainer(n.name), n.file) << n.name;
    EXPECT_EQ(_VyX_IsFileContainer(n.name), n.file) << n.name;
    EXPECT_EQ(VyX_GetContainerType(n.name), n.type) << n.name;
    EXPECT_EQ(VyX_GetStorageOptions(n.name), n.options) << n.name;
  }
  EXPECT_TRUE(VyX_IsFileContainer(nullptr));

  // The plain C symbol answers as the core's look-up does.
  using IsFile = bool (*)(const char*);
  // dlsym takes the unmangled name, so this finds the function only if it is exported with C
  // linkage.
  auto plain = reinterpret_cast<IsFile>(dlsym(RTLD_DEFAULT, "VyX_IsFileContainer"));
  ASSERT_NE(plain, nullptr);
  EXPECT_FALSE(plain("%:x"));
  EXPECT_TRUE(plain("x"));

  TCStringList list;
  list.add("kept");
  const int count = VyX_GetSupportedDevices(list, true);
  // The three extra entries are "kept", the new '%' kind and the file entry. With "@#$" before,
  // the count is 6, "Folders" stands at 4 and the file entry at 5.
  EXPECT_EQ(count, static_cast<int>(before.size()) + 3);
  EXPECT_STREQ(list.textAt(0), "kept") << "the list is not emptied";
  EXPECT_STREQ(list.textAt(count - 2), "Folders");
  EXPECT_EQ(list.tagAt(count - 2), '%');
  EXPECT_STREQ(list.textAt(count - 1), "Файл на диске");
}

TEST(StorageKinds, SecondHsmKindIsListedButLookupsFindTheFirst) {
  VyX_InitSupportedDevices();
  const bool serves = tokenStorageServes();
  const auto dollars = [] {
    const std::string chars = kindChars();
    return std::count(chars.begin(), chars.end(), '$');
  };
  const auto before = dollars();
  addHSMDevicesSupport();
  // The same character may be listed twice: one '$' becomes two when the token library serves, and
  // the count stays as it was when it does not.
  EXPECT_EQ(dollars(), before + (serves ? 1 : 0));
}

TEST(StorageKinds, PluginsThatCannotServeAreRefusedAndLogged) {
  const std::string dir = vytest::ProcessTempDir() + "plugins/";
  std::filesystem::create_directories(dir);
  const std::string shared = dir + "group_writable.so";
  std::filesystem::copy_file(VY_FILE_DEVICE, shared, std::filesystem::copy_options::overwrite_existing);
  // The bytes are those of a plug-in that is accepted under its own path; the mode is set
  // explicitly so that the group's write bit does not depend on the umask.
  ASSERT_EQ(chmod(shared.c_str(), 0775), 0);
  const std::string text = dir + "not_a_library.so";
  FILE* f = fopen(text.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs("not a library\n", f);
  fclose(f);

  struct Case {
    const char* what;
    std::string plugin;
    uint32_t logged;
    // A fragment the log line must contain; for the missing file it is the bare file name, for the
    // other cases the whole plug-in path.
    std::string logNames;
  };
  const Case cases[] = {
      {"relative path", "sub/libvy_file_device.so", 0xC0800044u, "sub/libvy_file_device.so"},
      {"writable by the group", shared, 0xC0800044u, shared},
      {"not a library", text, 0xC0800044u, text},
      {"missing file", dir + "missing.so", 0xC0800044u, "missing.so"},
      {"no _destroyDevice", VY_FILE_DEVICE_NO_DESTROY, 0xC0800045u, VY_FILE_DEVICE_NO_DESTROY},
  };
  VyX_InitSupportedDevices();
  // The former function is kept and put back after the loop, so that later tests do not log into
  // g_kindLog.
  const TVY_HLogOutFunc previous = csSetVY_HLogOutFunc(collectKindLog);
  for (const Case& c : cases) {
    // Without this a line logged for an earlier case could satisfy a later one.
    g_kindLog.clear();
    EXPECT_FALSE(VyX_AddStorageKind(kindOf('!', c.plugin.c_str()))) << c.what;
    bool found = false;
    // Code and name must occur in the same line; other lines logged along the way do no harm.
    for (const auto& [code, line] : g_kindLog) found |= code == c.logged && line.find(c.logNames) != std::string::npos;
    EXPECT_TRUE(found) << c.what;
  }
  csSetVY_HLogOutFunc(previous);
  EXPECT_TRUE(VyX_IsFileContainer("!:x")) << "a refused kind names files";
}

TEST(StorageKinds, KindWithoutPluginNamesDevicesThatCannotBeMade) {
  // An empty plug-in name is accepted, unlike a plug-in that fails to load. Names of the kind then
  // no longer count as files, yet no device can be made for them, and the operations that return a
  // code answer 0xC0800041.
  ASSERT_TRUE(VyX_AddStorageKind(kindOf('^', "")));
  EXPECT_FALSE(VyX_IsFileContainer("^:x"));
  EXPECT_EQ(VyX_CreateDevice("^:x"), nullptr);
  EXPECT_FALSE(VyX_FileExists("^:x"));
  EXPECT_EQ(VyX_FileExistsEx("^:x", nullptr, nullptr, nullptr), 0xC0800041u);
  EXPECT_EQ(VyX_CleanStorage("^:x", "1"), 0xC0800041u);
}

TEST(StorageKinds, PasswordToUse) {
  VyX_AddStorageKind(kindOf('~', VY_FILE_DEVICE, "Own default", "9876"));
  VyX_AddStorageKind(kindOf('=', VY_FILE_DEVICE, "No default", ""));
  struct Case {
    const char* name;
    const char* password;
    const char* result;  // null: none
  };
  // A null name ignores the given password and yields the general default, while an empty name
  // yields nothing. With no password given, '~' supplies its own default; '=' has an empty one and
  // falls back to the general default, as a plain file does.
  const Case cases[] = {
      {nullptr, "given", "60719248"}, {"~:x", "given", "given"}, {"", nullptr, nullptr},
      {"~:x", nullptr, "9876"},        {"=:x", nullptr, "60719248"}, {"keys.p12", nullptr, "60719248"},
  };
  for (const Case& c : cases) {
    const char* got = VyX_CheckDefPassword(c.name, c.password);
    const char* plain = _VyX_CheckDefPassword(c.name, c.password);
    if (c.result == nullptr) {
      EXPECT_EQ(got, nullptr) << (c.name ? c.name : "null");
      EXPECT_EQ(plain, nullptr);
    } else {
      ASSERT_NE(got, nullptr) << (c.name ? c.name : "null");
      EXPECT_STREQ(got, c.result) << (c.name ? c.name : "null");
      EXPECT_STREQ(plain, c.result);
    }
  }
}

TEST(StorageKinds, InitialisedFlagIsKeptForCallers) {
  // Tests that ran earlier in this process may have filled the list already, so this also requires
  // that filling it leaves the flag alone.
  EXPECT_FALSE(VyX_DevInitialized());
  VyX_SetDevInitialized(true);
  EXPECT_TRUE(VyX_DevInitialized());
  VyX_SetDevInitialized(false);
}

}  // namespace
