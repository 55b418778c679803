// The device C interface through the folder plug-in registered as kind '&':
// each medium is a folder that the tests make, and what the functions change
// is checked on the files themselves.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <openssl/pkcs12.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "api/devices/dev_storage.h"
#include "api/devices/device_api.h"
#include "api/devices/media_kinds.h"
#include "api/devices/storage_kinds.h"
#include "core/csp_contract/csp_contract.h"
#include "core/csp_contract/dev_storage.h"
#include "rtl/files.h"
#include "rtl/TCStringList.h"
#include "tests/core/keys_container/container_fixture.h"
#include "tests/support/file_contents.h"
#include "tests/support/oracle.h"
#include "tests/support/process_temp_dir.h"
#include "tests/support/readelf.h"

namespace {

namespace fs = std::filesystem;

// A medium is a subfolder of root_ with a "pin" file and, when it holds a container, an "object"
// file. The plug-in finds root_ through an environment variable, and folder "a" appears as device
// "FIL_a".
class DeviceApi : public ::testing::Test {
 protected:
  // Runs once for the suite, as both registrations are process-wide. The prefix "FIL" given here
  // is what device names and media IDs below start with.
  static void SetUpTestSuite() {
    registerMediaDescriptor(TCMediaDescriptor(77, "FIL", "Folder media", "", 77));
    TVyXStorageDescriptor d;
    d.devChar = '&';
    d.caption = "Folders";
    d.dllName = VY_FILE_DEVICE;
    ASSERT_TRUE(VyX_AddStorageKind(d));
  }
  // Each test gets a folder named after itself, emptied first, so media left by an earlier run
  // cannot change counts such as "exactly one". The variable must be set before the plug-in is
  // asked for devices.
  void SetUp() override {
    root_ = vytest::ProcessTempDir() + "media-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(root_);
    fs::create_directories(root_);
    setenv("VY_FILE_DEVICE_ROOT", root_.c_str(), 1);
  }
  // A request installed by a test points to that test's local data, so it must not outlive the
  // test.
  void TearDown() override { VyX_SetGetDevPin(nullptr, nullptr); }

  // A connected medium: a folder with its PIN and, when given, a container object.
  void medium(const std::string& folder, const std::string& pin, const char* object = nullptr) {
    fs::create_directories(root_ + "/" + folder);
    std::ofstream(root_ + "/" + folder + "/pin") << pin;
    if (object != nullptr) std::ofstream(root_ + "/" + folder + "/object") << object;
  }
  bool hasObject(const std::string& folder) const { return fs::exists(root_ + "/" + folder + "/object"); }

  std::string root_;
};

// The first character picks the storage kind and the text after "&:" becomes the device name,
// which may be empty. A name that starts with no registered kind, such as a file name, gives null.
TEST_F(DeviceApi, CreateDeviceSplitsKindAndDeviceName) {
  struct Case {
    const char* name;
    bool made;
    const char* deviceName;
  };
  const Case cases[] = {
      {"&:FIL_a", true, "FIL_a"}, {"&", true, ""}, {"&:", true, ""}, {"keys.p12", false, ""}, {"", false, ""},
  };
  for (const Case& c : cases) {
    TVyXDevStorageInterface* made = VyX_CreateDevice(c.name);
    EXPECT_EQ(made != nullptr, c.made) << c.name;
    if (made == nullptr) continue;
    // What the core gets is the plug-in's device, a TVyXBaseDevStorage.
    auto* device = dynamic_cast<TVyXBaseDevStorage*>(made);
    ASSERT_NE(device, nullptr) << c.name;
    EXPECT_STREQ(device->name(), c.deviceName) << c.name;
    EXPECT_EQ(device->devChar(), '&') << c.name;
    VyX_DestroyDevice(device);
  }
}

TEST_F(DeviceApi, GetInfoDescribesTheOpenedMedium) {
  medium("a1b2", "1234", "image");
  TVyXDevStorageInterface* device = VyX_CreateDevice("&:FIL_a1b2");
  ASSERT_NE(device, nullptr);
  TVyXCFSDevInfo info{};
  // No open call comes first: the serial is still unknown, so getInfo opens and closes the medium
  // itself. Folder "a1b2" yields serial "A1B2", and with the prefix the ID "FILA1B2".
  EXPECT_EQ(device->getInfo(info), 0u);
  EXPECT_EQ(info.mediaType, 77u);
  EXPECT_STREQ(info.serial, "A1B2");
  EXPECT_STREQ(info.manufacturer, "Velmar test files");
  EXPECT_EQ(info.flags, kDevFlagObjectExists);
  EXPECT_STREQ(device->getMediaIDStr().c_str(), "FILA1B2");
  VyX_DestroyDevice(device);

  TVyXDeviceDescriptor descriptor;
  EXPECT_EQ(VyX_GetDeviceInfo("&:FIL_a1b2", descriptor), 0u);
  EXPECT_EQ(descriptor.flags, kDevFlagObjectExists);
  // The descriptor is reused on purpose. It still holds the object flag from the call before, so
  // the next call must reset the flags and not just add to them.
  fs::remove(root_ + "/a1b2/object");
  EXPECT_EQ(VyX_GetDeviceInfo("&:FIL_a1b2", descriptor), 0u);
  EXPECT_EQ(descriptor.flags, 0u);
  // Two different failures: the kind is known but no such medium is connected, against a name that
  // belongs to no storage kind.
  EXPECT_EQ(VyX_GetDeviceInfo("&:FIL_gone", descriptor), 0xC0C00302u);
  EXPECT_EQ(VyX_GetDeviceInfo("keys.p12", descriptor), 0xC080004Au);

  // Without opening: the kind's prefix and an empty serial.
  char text[8] = "xxxxxxx";
  // Goes in as the buffer size, 8, and comes back as the length with the terminator: "FIL" gives
  // 4.
  uint32_t length = sizeof text;
  EXPECT_EQ(VyX_GetDeviceInfo("&:FIL_a1b2", text, &length), 0u);
  EXPECT_STREQ(text, "FIL");
  EXPECT_EQ(length, 4u);
  // For a name of no storage kind this text form has its own code, unlike the descriptor form
  // above.
  EXPECT_EQ(_VyX_GetDeviceInfo("keys.p12", text, &length), 0xC0800041u);
}

// The PIN "9999" is wrong in every row, so the outcome rests on the request. Reaching 0xC0800016
// means the medium was opened and a container was found; 0xC080003F is the wrong PIN reported when
// nobody supplies a better one.
TEST_F(DeviceApi, OpenWithWrongPinAsksThePinRequest) {
  medium("m1", "1234", "image");
  struct Case {
    const char* what;
    std::vector<std::string> answers;
    uint32_t result;
    int asked;
  };
  const Case cases[] = {
      {"no request", {}, 0xC080003Fu, 0},
      {"right PIN on the second ask", {"0000", "1234"}, 0xC0800016u, 2},
      {"request cancelled", {"0000"}, 0xC080003Fu, 2},
  };
  struct Answers {
    std::vector<std::string> pins;
    int asked = 0;
  };
  for (const Case& c : cases) {
    Answers answers{c.answers};
    const bool install = !c.answers.empty();
    // The unary plus turns the lambda into a plain function pointer; without it the two branches
    // of the conditional would have no common type.
    VyX_SetGetDevPin(install ? +[](char* pin, void* user) {
      auto* a = static_cast<Answers*>(user);
      // Counted before the check, so a refusal counts as well: one wrong answer and then the
      // cancel make 2.
      const int i = a->asked++;
      if (i >= static_cast<int>(a->pins.size())) return false;
      strncpy(pin, a->pins[i].c_str(), kDevPinBufferSize - 1);
      return true;
    }
                             : nullptr,
                     &answers);
    EXPECT_EQ(VyX_TKN_AlreadyHaseKeys("&:FIL_m1", "9999"), c.result) << c.what;
    EXPECT_EQ(answers.asked, c.asked) << c.what;
  }
}

// The answer depends on the number of media: none gives 0xC0C00302, one gives its name, and two
// give 0xC0C00308 because no choice is made between them.
TEST_F(DeviceApi, NearestConnectedNeedsExactlyOneMedium) {
  char out[16] = "";
  EXPECT_EQ(VyX_GetNearestConnected("&:", out, sizeof out), 0xC0C00302u);
  medium("one", "1");
  EXPECT_EQ(VyX_GetNearestConnected("&:", out, sizeof out), 0u);
  EXPECT_STREQ(out, "FIL_one");
  char small[5];
  // Filled with 'x' so that the terminator must come from the call: "FIL_one" is cut to four
  // characters and a zero in the fifth byte.
  memset(small, 'x', sizeof small);
  EXPECT_EQ(_VyX_GetNearestConnected("&", small, sizeof small), 0u);
  EXPECT_STREQ(small, "FIL_") << "cut to the size less one";
  medium("two", "2");
  EXPECT_EQ(VyX_GetNearestConnected("&:", out, sizeof out), 0xC0C00308u);
  EXPECT_EQ(VyX_GetNearestConnected("keys.p12", out, sizeof out), 0xC0C00302u);
}

TEST_F(DeviceApi, ListingWalksEveryMediumUntilTheCallbackStops) {
  medium("a", "1");
  medium("b", "1");
  medium("c", "1");
  TCStringList list;
  // A leftover entry: the count of 3 and "FIL_a" at index 0 hold only if the list is emptied
  // before it is filled.
  list.add("stale");
  EXPECT_EQ(VyX_GetDevicesList("&:", list, 0), 3);
  EXPECT_STREQ(list.textAt(0), "FIL_a");
  EXPECT_STREQ(list.textAt(2), "FIL_c");

  struct Walk {
    std::vector<std::string> seen;
    size_t stopAfter;
  };
  // A return value other than 0 ends the walk. stopAfter 0 never matches, since seen already holds
  // one name at the comparison.
  const auto visit = [](const char* name, void* user) {
    auto* w = static_cast<Walk*>(user);
    w->seen.emplace_back(name);
    return w->seen.size() == w->stopAfter ? 1 : 0;
  };
  Walk whole{{}, 0};
  EXPECT_EQ(VyX_TKN_ListTokens(visit, &whole, '&'), 0u);
  EXPECT_EQ(whole.seen, (std::vector<std::string>{"FIL_a", "FIL_b", "FIL_c"}));
  Walk stopped{{}, 2};
  // A stopped walk reports its own code instead of 0, and "FIL_c" is never passed to the callback.
  EXPECT_EQ(_VyX_TKN_ListTokens(visit, &stopped, '&'), 0xC0800024u);
  EXPECT_EQ(stopped.seen, (std::vector<std::string>{"FIL_a", "FIL_b"}));
}

TEST_F(DeviceApi, ExistsAndCleanWorkOnTheContainerObject) {
  medium("empty", "1111");
  medium("full", "2222", "container");
  EXPECT_FALSE(VyX_FileExists("&:FIL_empty"));
  EXPECT_TRUE(_VyX_FileExists("&:FIL_full"));
  EXPECT_FALSE(VyX_FileExists("&:FIL_absent"));
  // Here 0 means that the PIN was accepted and the medium is empty; a container found is reported
  // as 0xC0800016.
  EXPECT_EQ(VyX_TKN_AlreadyHaseKeys("&:FIL_empty", "1111"), 0u);
  EXPECT_EQ(VyX_TKN_AlreadyHaseKeys("&:FIL_full", "2222"), 0xC0800016u);

  // The media ID text through an in/out length.
  uint32_t length = 0;
  // A null buffer only asks for the size: "FILFULL" has seven characters, and the terminator makes
  // 8.
  EXPECT_EQ(VyX_FileExistsEx("&:FIL_full", "2222", nullptr, &length), 0u);
  EXPECT_EQ(length, 8u);
  char small[4];
  length = sizeof small;
  // Too small a buffer fails, yet length still receives the needed 8, so a caller can allocate and
  // try again.
  EXPECT_EQ(VyX_FileExistsEx("&:FIL_full", "2222", small, &length), 0xC0800006u);
  EXPECT_EQ(length, 8u);
  char id[9];
  length = sizeof id;
  EXPECT_EQ(_VyX_FileExistsEx("&:FIL_full", "2222", id, &length), 0u);
  EXPECT_STREQ(id, "FILFULL");
  length = sizeof id;
  EXPECT_EQ(VyX_FileExistsEx("&:FIL_empty", "1111", id, &length), 0xC0800019u);
  EXPECT_EQ(VyX_FileExistsEx("&:FIL_full", "0000", nullptr, nullptr), 0xC080003Fu);

  // The wrong PIN must come first, while there is still an object that it could have erased.
  EXPECT_EQ(VyX_CleanStorage("&:FIL_full", "0000"), 0xC080003Fu);
  EXPECT_TRUE(hasObject("full")) << "a wrong PIN erases nothing";
  EXPECT_EQ(VyX_TKN_CleanStorage("&:FIL_full", "2222"), 0u);
  EXPECT_FALSE(hasObject("full"));
  EXPECT_EQ(_VyX_TKN_CleanStorage("&:FIL_absent", "2222"), 0xC0C00302u);
}

// The core library's key container reaches the plug-in through this
// library: the image it writes is what libcrypto reads as the same key, and
// the progress display sees both the write and the read.
TEST_F(DeviceApi, KeyContainerIsSavedAndLoadedThroughThePlugin) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  vyBindNationalObjects();
  ctxtest::OpensslContainer made("ec");
  TCBaseUserKeysContext ctx;
  ASSERT_EQ(ctx.load(made.exportP12("d.p12", "pass:pw").c_str(), "pw"), 0u);
  medium("k1", "1234");
  std::vector<std::string> shown;
  VyX_SetDevPogress([](const char* text, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(text); },
                    nullptr, &shown);
  ASSERT_EQ(ctx.save("&:FIL_k1", "1234"), 0u);

  const ctxtest::Bytes image = vytest::FileBytes(root_ + "/k1/object");
  // d2i_PKCS12 moves the pointer it is given past the parsed data, so it gets a copy and image
  // keeps its start.
  const unsigned char* p = image.data();
  PKCS12* pfx = d2i_PKCS12(nullptr, &p, static_cast<long>(image.size()));
  ASSERT_NE(pfx, nullptr);
  EVP_PKEY* stored = nullptr;
  X509* cert = nullptr;
  // The image opens with an empty password although it was saved with "1234": that text is the
  // medium's PIN, not the password of the PKCS#12 data.
  EXPECT_EQ(PKCS12_parse(pfx, "", &stored, &cert, nullptr), 1);
  EVP_PKEY* original = pkitest::loadKeyFile(made.pki.key("user"));
  ASSERT_NE(original, nullptr);
  // EVP_PKEY_eq returns 1 only for equal keys and may return negative values on a mismatch or
  // error, so a plain truth test would not do.
  EXPECT_EQ(EVP_PKEY_eq(stored, original), 1);
  EVP_PKEY_free(original);
  EVP_PKEY_free(stored);
  X509_free(cert);
  PKCS12_free(pfx);

  TCBaseUserKeysContext back;
  // No PIN request is installed in this test, so the wrong PIN fails at once instead of asking.
  EXPECT_EQ(back.load("&:FIL_k1", "0000"), 0xC080003Fu);
  ASSERT_EQ(back.load("&:FIL_k1", "1234"), 0u);
  EXPECT_EQ(back.activeKeys().getCount(), 1);
  VyX_SetDevPogress(nullptr, nullptr, nullptr);
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_NE(shown[0].find("&:FIL_k1"), std::string::npos) << shown[0];
}

TEST_F(DeviceApi, VersionTextIsTheStampedVersionOfTheLibraryFile) {
  VY_NEED_ORACLE(vytest::Oracle::kReadelf);
  // The address of one of the library's functions leads to the file that was really loaded, so
  // readelf examines the same library that answers the call below.
  const std::string file = getModuleFileName(reinterpret_cast<const void*>(&VyX_FileExists)).str();
  const std::vector<unsigned> v = vytest::ReadelfVersion(file);
  ASSERT_EQ(v.size(), 4u) << file << " carries no version note";
  const std::string want = "VyX509API v" + std::to_string(v[0]) + "." + std::to_string(v[1]) + "." +
                           std::to_string(v[2]) + "." + std::to_string(v[3]);
  const char* first = VyX_GetAPIVersionStr();
  EXPECT_EQ(first, want);
  // Both sides are char pointers here, so this compares addresses, while the line above compares
  // text with a std::string.
  EXPECT_EQ(VyX_GetAPIVersionStr(), first) << "kept, not rebuilt";
  using Text = const char* (*)();
  // Looking the function up by its plain name works only if it is exported with C linkage.
  auto plain = reinterpret_cast<Text>(dlsym(RTLD_DEFAULT, "VyX_GetAPIVersionStr"));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain(), want);
  EXPECT_EQ(_VyX_GetAPIVersionStr(), want);
}

}  // namespace
