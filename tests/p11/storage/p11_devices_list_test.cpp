// The connected media as a storage lists them (getDevicesList: tokens with a
// serial; enumDevices: every slot whose token answers), against the tokens
// pkcs11-tool sees on the same SoftHSM2, and when the module fails to list
// slots, when no token answers, and when the kind has no module at all.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "p11/storage/p11_active_token.h"
#include "p11/storage/p11_token_storage.h"
#include "rtl/TCStringList.h"
#include "tests/p11/support/token_fixture.h"

namespace {
namespace deviceslist {

using InjectFn = void (*)(const char*, CK_RV, int);
using ClearFn = void (*)();

struct ListCase {
  const char* name;
  const char* failing;  // the forwarding module's function made to fail, or null
  CK_RV rv;
  bool listsTokens;     // the media are those pkcs11-tool sees
  int listResult;       // getDevicesList's answer when the media are not listed
  bool listUntouched;   // a failed directory leaves the caller's list as it was
  uint32_t enumResult;  // enumDevices' answer when the media are not listed
};

std::vector<std::string> Names(const TCStringList& list) {
  std::vector<std::string> names;
  for (int i = 0; i < list.getCount(); ++i) names.push_back(list.at(i)->c_str());
  std::sort(names.begin(), names.end());
  return names;
}

int CollectName(TVyXDevStorageInterface*, const char* name, void* user) {
  static_cast<std::vector<std::string>*>(user)->push_back(name);
  return 0;
}

class DevicesList : public vytest::SoftHsmToken {};

TEST_F(DevicesList, MediaOfTheActiveKindAsATable) {
  void* module = dlopen(VY_P11_FORWARD, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(module, nullptr);
  auto inject = reinterpret_cast<InjectFn>(dlsym(module, "fwd_inject"));
  auto clear = reinterpret_cast<ClearFn>(dlsym(module, "fwd_clear"));
  ASSERT_TRUE(inject && clear);

  // pkcs11-tool's view: every slot with a token, and those initialised (with a serial).
  std::vector<std::string> slots, tokens;
  for (const auto& t : vytest::Pkcs11ToolTokens(VY_SOFTHSM_MODULE)) {
    std::string serial = t.serial;
    for (char& c : serial) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    // A token without a serial (not initialised) has no token name.
    slots.push_back(t.initialized ? "FWD_" + serial : "");
    if (t.initialized) tokens.push_back("FWD_" + serial);
  }
  std::sort(slots.begin(), slots.end());
  std::sort(tokens.begin(), tokens.end());
  ASSERT_GE(tokens.size(), 3u);  // the two made before loading and this test's own

  const ListCase cases[] = {
      {"every medium", nullptr, CKR_OK, true, 0, false, 0},
      {"no token answers", "C_GetTokenInfo", CKR_DEVICE_ERROR, false, 0, false, 0},
      {"the module lists no slots", "C_GetSlotList", CKR_DEVICE_ERROR, false, 0, true, 0xC0C00030u},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.failing != nullptr) inject(c.failing, c.rv, 1000);
    TCP11ActiveToken storage(0);
    TCStringList list;
    list.add("kept");
    const int listed = storage.getDevicesList(list, 0);
    std::vector<std::string> enumerated;
    TCP11ActiveToken walker(0);
    const uint32_t walked = walker.enumDevices(CollectName, &enumerated, 0);
    clear();
    std::sort(enumerated.begin(), enumerated.end());
    if (c.listsTokens) {
      EXPECT_EQ(listed, static_cast<int>(tokens.size()));
      EXPECT_EQ(Names(list), tokens);
      EXPECT_EQ(walked, 0u);
      EXPECT_EQ(enumerated, slots);  // the walk also names the slot of the uninitialised token
    } else {
      EXPECT_EQ(listed, c.listResult);
      EXPECT_EQ(Names(list), c.listUntouched ? std::vector<std::string>{"kept"} : std::vector<std::string>{});
      EXPECT_EQ(walked, c.enumResult);
      EXPECT_TRUE(enumerated.empty());
    }
  }
}

// A kind of the descriptor without a module lists nothing and leaves the list alone.
TEST_F(DevicesList, KindWithoutAModule) {
  TCP11TokenStorage storage(21);
  TCStringList list;
  list.add("kept");
  EXPECT_EQ(storage.getDevicesList(list, 0), 0);
  EXPECT_EQ(Names(list), std::vector<std::string>{"kept"});
}

}  // namespace deviceslist
}  // namespace
