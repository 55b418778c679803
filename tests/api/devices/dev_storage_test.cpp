// The device-storage base class and the device hooks: what a storage that
// overrides nothing answers, getInfo's open-and-close rule, checkPin's loop
// with the PIN request, the default PIN setting and the media ID text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "api/devices/dev_storage.h"
#include "api/devices/media_kinds.h"
#include "core/common/result_codes.h"
#include "core/csp_contract/dev_storage.h"
#include "rtl/settings.h"
#include "rtl/TCStringList.h"

namespace {

// A storage that records its opens and closes and answers as it is told.
class ScriptedDevice : public TVyXBaseDevStorage {
 public:
  using TVyXBaseDevStorage::TVyXBaseDevStorage;
  // Counts failed opens too. Results below 0xC0000000 count as opened, so the warning 0x80800001
  // fills the descriptor while 0xC0C00302 leaves it as it was.
  unsigned open(char*) override {
    ++opens;
    if (openResult == 0 || openResult < 0xC0000000u) {
      // The serial is in lower case on purpose: getInfo must turn it into "AB12CD", and a serial
      // already in capitals would hide a missing conversion.
      strncpy(descriptor_.serial, "ab12cd", sizeof descriptor_.serial - 1);
      strncpy(descriptor_.manufacturer, "Maker", sizeof descriptor_.manufacturer - 1);
      descriptor_.flags = kDevFlagObjectExists;
    }
    return openResult;
  }
  void close() override { ++closes; }
  // Records the PIN before judging it, so pinsTried also ends with the accepted one and shows the
  // whole order of attempts.
  unsigned checkPinInt(const char* pin) override {
    pinsTried.emplace_back(pin);
    return pinsTried.back() == goodPin ? 0 : pinAnswer;
  }
  // Gives the device a serial without opening it, which is the state in which getInfo skips open.
  // strncpy fills the rest of the field with zeros, so no tail of a longer serial stays.
  void setSerial(const char* serial) { strncpy(descriptor_.serial, serial, sizeof descriptor_.serial - 1); }

  unsigned openResult = 0;
  int opens = 0;
  int closes = 0;
  std::string goodPin = "1234";
  unsigned pinAnswer = vyrc::kWrongPin;
  std::vector<std::string> pinsTried;
};

TEST(DevStorageBase, UnimplementedOperationsAnswerNotSupported) {
  TVyXBaseDevStorage device(5);
  char pin[kDevPinBufferSize] = "1";
  unsigned short size = 0;
  TCStringList list;
  const std::vector<std::pair<const char*, unsigned>> results = {
      {"checkPinInt", device.checkPinInt("1")},
      {"enumDevices", device.enumDevices(nullptr, nullptr, 0)},
      {"open", device.open(pin)},
      {"getObjectSize", device.getObjectSize(size)},
      {"readObject", device.readObject(pin, 1)},
      {"writeObject", device.writeObject(pin, 1)},
      {"deleteObject", device.deleteObject()},
      {"cleanStorage", device.cleanStorage()},
      {"changePin", device.changePin("2")},
  };
  // The calls already ran while the table was built. This loop only compares, and names the
  // operation whose code differs.
  for (const auto& [operation, rc] : results) EXPECT_EQ(rc, 0xC080000Fu) << operation;
  EXPECT_FALSE(device.existsObject());
  EXPECT_EQ(device.getDevicesList(list, 0), 0);
  EXPECT_EQ(device.passChangedNotify(1, "a", "b"), 0u);
  EXPECT_EQ(device.getOptions(), 0u);
  // The name plays no part here: the type given to the constructor comes back for any text.
  EXPECT_EQ(device.getDeviceType("XYZ_1"), 5u);
  EXPECT_EQ(device.devChar(), 0);
  EXPECT_FALSE(device.logined());
}

TEST(DevStorageBase, NameAndDescriptorRules) {
  TVyXBaseDevStorage named("TST_01", 9);
  EXPECT_STREQ(named.name(), "TST_01");
  EXPECT_EQ(named.mediaType(), 9u);
  // A null name is accepted and stored as an empty one, so name() can still be read as a string.
  named.setName(nullptr);
  EXPECT_STREQ(named.name(), "");

  TVyXDeviceDescriptor d;
  EXPECT_EQ(d.flags, 0u);
  // Every field gets a value first, since clear() on fresh fields would prove nothing.
  d = "name";
  d.mediaType = 3;
  d.flags = kDevFlagObjectExists;
  d.tokenFlags = 0x400;
  strcpy(d.serial, "S");
  strcpy(d.pinBuff, "P");
  strcpy(d.manufacturer, "M");
  d.clear();
  EXPECT_STREQ(d.c_str(), "");
  EXPECT_EQ(d.mediaType, 0u);
  EXPECT_EQ(d.tokenFlags, 0u);
  EXPECT_EQ(d.flags, kDevFlagObjectExists) << "clear keeps the flags";
  // Joined, the three buffers equal "" only if each of them is empty.
  EXPECT_EQ(std::string(d.serial) + d.pinBuff + d.manufacturer, "");
}

// One count serves for opens and closes because getInfo must close after each open, even a failed
// one. With a serial already known it touches neither, so the failing openResult of the first row
// is never met and the result is 0.
TEST(DevStorageBase, GetInfoOpensOnlyWithoutSerialAndFillsOnlyOnPlainSuccess) {
  struct Case {
    const char* what;
    const char* knownSerial;
    unsigned openResult;
    int opensAndCloses;
    bool filled;
    unsigned result;
  };
  const Case cases[] = {
      {"serial known", "KNOWN", 0xC0800001u, 0, true, 0},
      {"opens", "", 0, 1, true, 0},
      {"opens with a warning", "", 0x80800001u, 1, false, 0x80800001u},
      {"open fails", "", 0xC0C00302u, 1, false, 0xC0C00302u},
  };
  for (const Case& c : cases) {
    ScriptedDevice device(12);
    device.setSerial(c.knownSerial);
    device.openResult = c.openResult;
    TVyXCFSDevInfo info{};
    // A byte pattern instead of zeros: had getInfo written even zeros into the record before
    // failing, the comparison with the copy would show it.
    memset(&info, 0x5A, sizeof info);
    const TVyXCFSDevInfo untouched = info;
    EXPECT_EQ(device.getInfo(info), c.result) << c.what;
    EXPECT_EQ(device.opens, c.opensAndCloses) << c.what;
    EXPECT_EQ(device.closes, c.opensAndCloses) << c.what;
    // The warning row belongs here as well: open filled the device's own descriptor, yet any
    // result other than 0 must leave the caller's record alone.
    if (!c.filled) {
      EXPECT_EQ(memcmp(&info, &untouched, sizeof info), 0) << c.what;
      continue;
    }
    EXPECT_EQ(info.mediaType, 12u) << c.what;
    EXPECT_STREQ(info.serial, *c.knownSerial ? c.knownSerial : "AB12CD") << c.what;
    // With a known serial open never ran, so the manufacturer and the flags, which only open sets
    // in this device, are still empty.
    EXPECT_STREQ(info.manufacturer, *c.knownSerial ? "" : "Maker") << c.what;
    EXPECT_EQ(info.flags, *c.knownSerial ? 0u : kDevFlagObjectExists) << c.what;
  }
}

// PIN request of the tests: hands out the queued PINs, then refuses.
struct PinQueue {
  std::vector<std::string> pins;
  int asked = 0;
  // Moves on only when it hands out a PIN. Once asked equals the queue's size it returns false,
  // which checkPin takes as the user's refusal.
  static bool answer(char* pin, void* user) {
    auto* q = static_cast<PinQueue*>(user);
    if (q->asked >= static_cast<int>(q->pins.size())) return false;
    strncpy(pin, q->pins[q->asked++].c_str(), kDevPinBufferSize - 1);
    return true;
  }
};

// The caller's PIN is tried before anything is requested. In the second row "0000" and "1111" get
// kWrongPin, each leading to another request, and "1234" ends the loop with 0. Any other error
// returns at once, although a right PIN is still queued.
TEST(DevStorageBase, CheckPinAsksUntilAcceptedOrRefused) {
  struct Case {
    const char* what;
    bool withRequest;
    std::vector<std::string> queued;
    unsigned pinAnswer;
    unsigned result;
    std::vector<std::string> tried;
  };
  const Case cases[] = {
      {"no request installed", false, {}, vyrc::kWrongPin, vyrc::kWrongPin, {"0000"}},
      {"second PIN right", true, {"1111", "1234"}, vyrc::kWrongPin, 0, {"0000", "1111", "1234"}},
      {"request refuses", true, {"1111"}, vyrc::kWrongPin, vyrc::kWrongPin, {"0000", "1111"}},
      {"other failure ends the loop", true, {"1234"}, 0xC0C000E0u, 0xC0C000E0u, {"0000"}},
  };
  for (const Case& c : cases) {
    PinQueue queue{c.queued};
    VyX_SetGetDevPin(c.withRequest ? PinQueue::answer : nullptr, &queue);
    ScriptedDevice device;
    device.pinAnswer = c.pinAnswer;
    char pin[kDevPinBufferSize] = "0000";
    EXPECT_EQ(device.checkPin(pin), c.result) << c.what;
    EXPECT_EQ(device.pinsTried, c.tried) << c.what;
  }
  // The request is global and holds a pointer to a queue that died with its loop pass, so it must
  // be removed. With none installed VyX_GetDevPin answers false.
  VyX_SetGetDevPin(nullptr, nullptr);
  char pin[kDevPinBufferSize] = "";
  EXPECT_FALSE(VyX_GetDevPin(pin));
}

TEST(DevStorageBase, DefaultPinIsASetting) {
  TVyXBaseDevStorage device;
  EXPECT_TRUE(device.isDefPass("60719248"));
  EXPECT_FALSE(device.isDefPass("6071924"));
  EXPECT_FALSE(device.isDefPass(nullptr));
  TCSettings settings("VyX509API");
  // The same device object is asked before and after the write, so the setting must be looked up
  // on each call and not kept from construction.
  ASSERT_EQ(settings.writeString("Devices", "DefaultPin", "4455"), 0);
  EXPECT_TRUE(device.isDefPass("4455"));
  EXPECT_FALSE(device.isDefPass("60719248"));
  // Puts the first value back, since the stored setting outlives this test.
  ASSERT_EQ(settings.writeString("Devices", "DefaultPin", "60719248"), 0);
}

TEST(DevStorageBase, MediaIdIsTheKindPrefixAndTheUpperCaseSerial) {
  registerMediaDescriptor(TCMediaDescriptor(4101, "TSX", "Test kind", "", 4101));
  ScriptedDevice known(4101);
  known.setSerial("0a1b");
  EXPECT_STREQ(known.getMediaIDStr().c_str(), "TSX0A1B");
  // Type 4999 must stay unregistered: without a descriptor there is no prefix, and the ID is the
  // serial alone.
  ScriptedDevice unknown(4999);
  unknown.setSerial("ff");
  EXPECT_STREQ(unknown.getMediaIDStr().c_str(), "FF");
}

struct ProgressLog {
  std::vector<std::string> events;
  static void show(const char* text, void* user) { static_cast<ProgressLog*>(user)->events.push_back(text); }
  static void hide(void* user) { static_cast<ProgressLog*>(user)->events.push_back("hide"); }
};

TEST(DevStorageHooks, CoreProgressCallsReachTheInstalledDisplay) {
  ProgressLog log;
  VyX_SetDevPogress(ProgressLog::show, ProgressLog::hide, &log);
  vy_ShowDevProgress("reading");
  vy_HideDevProgress();
  // With both hooks removed the core's calls must do nothing. The log is compared only after the
  // "unseen" pair, so a hook still in place would add events.
  VyX_SetDevPogress(nullptr, nullptr, nullptr);
  vy_ShowDevProgress("unseen");
  vy_HideDevProgress();
  EXPECT_EQ(log.events, (std::vector<std::string>{"reading", "hide"}));
}

}  // namespace
