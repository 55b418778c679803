// Modules, the token-kind descriptor and slots against SoftHSM2, with
// pkcs11-tool as the peer that reads the same tokens.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "api/devices/media_kinds.h"
#include "core/common/cfg_macros.h"
#include "p11/cryptoki/p11_descriptor.h"
#include "p11/cryptoki/p11_lib.h"
#include "p11/cryptoki/p11_slot.h"
#include "rtl/log.h"
#include "tests/support/fresh_process.h"
#include "tests/p11/support/softhsm_env.h"

namespace {

using vytest::SoftHsm;

template <typename F>
F ForwardEntry(const char* module, const char* name) {
  void* handle = dlopen(module, RTLD_NOW | RTLD_NOLOAD);
  return handle != nullptr ? reinterpret_cast<F>(dlsym(handle, name)) : nullptr;
}

TCP11Lib* SoftHsmLib() { return P11GetLib(VY_SOFTHSM_MODULE); }

// The slots of one kind's module, with their token information read.
void SlotsOf(uint32_t mediaType, TCP11Slots& slots) {
  EXPECT_EQ(P11GetLibs().getSlotList(slots, mediaType, nullptr, 0), 0u);
  for (TCP11Slot* slot : slots) slot->getTokenInfo();
}

TEST(P11Descriptor, RegistersKindsAndLoadsTheirModules) {
  VY_NEED_SOFTHSM();
  ASSERT_EQ(P11GetLibs().getCount(), 3);
  EXPECT_EQ(P11InitializeByDefList(), 3);  // already loaded: nothing read again
  const struct {
    uint32_t type;
    const char* prefix;
    const char* caption;
    uint32_t compat;
    const char* eku;
  } kinds[] = {
      {vytest::kSoftHsmKind, "SHM", "SoftHSM", vytest::kSoftHsmKind, ""},
      {vytest::kForwardKind, "FWD", "Forwarded", 110, "serverAuth"},
      {vytest::kHsmKind, "HSM", "HSM", vytest::kHsmKind, ""},
      {21, nullptr, nullptr, 0, nullptr},  // no caption: skipped
      {0, nullptr, nullptr, 0, nullptr},   // id 0: skipped
      {22, "low", "Lower", 22, ""},        // a kind without module keeps its lower-case prefix
  };
  for (const auto& k : kinds) {
    const TCMediaDescriptor* d = VyX_GetTMediaDescriptor(static_cast<int>(k.type), false);
    if (k.prefix == nullptr) {
      EXPECT_EQ(d, nullptr) << k.type;
      continue;
    }
    ASSERT_NE(d, nullptr) << k.type;
    EXPECT_STREQ(d->tokenPfx.c_str(), k.prefix);
    EXPECT_STREQ(d->caption.c_str(), k.caption);
    EXPECT_EQ(d->compatType, k.compat);
    EXPECT_STREQ(d->ekuSN.c_str(), k.eku);
  }
  EXPECT_EQ(VyX_GetTMediaDescriptor(110, true), VyX_GetTMediaDescriptor(10, false));
  EXPECT_STREQ(VyX_GetTokenPfx(5, false), "SHM");
  EXPECT_EQ(VyX_GetTokenType("shm_0123"), 5);
  EXPECT_EQ(VyX_GetTokenType("LOW_1"), 0);  // names are upper-cased, the stored prefix is not
  EXPECT_STREQ(VyX_GetTMediaCaption(99).c_str(), "Неизвестный тип устройства");

  const TCP11Lib* shm = SoftHsmLib();
  ASSERT_NE(shm, nullptr);
  const TCP11LibDescriptor* d = shm->getDescriptor();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->flags, 0x10u | kP11DescOwnedByModule);  // "flags" is hexadecimal
  EXPECT_STREQ(d->devChars, "#");
  EXPECT_STREQ(d->defPassw, vytest::kUserPin);
  EXPECT_STREQ(P11GetLib(VY_P11_FORWARD)->getDescriptor()->defPassw, "60719248");  // the default PIN setting
  EXPECT_STREQ(P11GetLib(VY_P11_FORWARD)->getDescriptor()->devChars, "@");
}

TEST(P11Modules, DriverInformationComesFromTheModule) {
  // It reads how the forwarding module met SoftHSM when the modules were first
  // loaded: another test's module work before it changes that.
  VY_ALONE_IN_A_PROCESS();
  VY_NEED_SOFTHSM();
  const TCP11Lib* shm = SoftHsmLib();
  ASSERT_NE(shm, nullptr);
  const std::string info = shm->driverInfo().c_str();
  EXPECT_EQ(info.rfind("Cryptoki version: 2.", 0), 0u) << info;
  EXPECT_NE(info.find("Manufacturer: SoftHSM"), std::string::npos) << info;
  // The forwarding module's C_Initialize met SoftHSM already initialised: it was still added.
  const TCP11Lib* forward = P11GetLib(VY_P11_FORWARD);
  ASSERT_NE(forward, nullptr);
  EXPECT_EQ(forward->lastResult(), 0u);
  EXPECT_NE(std::string(forward->driverInfo().c_str()).find("SoftHSM"), std::string::npos);
  // The same file name from another folder is the module already loaded.
  EXPECT_EQ(P11LoadLib("/some/other/folder/libsofthsm2.so"), shm);
}

TEST(P11Modules, FilesThatAreNoUsableModuleAreRefused) {
  VY_NEED_SOFTHSM();
  const std::string bogus = vytest::ProcessTempDir() + "bogus-module.so";
  vytest::WriteText(bogus, "not a shared object");
  const std::string writable = vytest::ProcessTempDir() + "writable-module.so";
  vytest::RunCommand("cp " VY_SOFTHSM_MODULE " " + writable);
  chmod(writable.c_str(), 0666);
  const struct {
    std::string path;
    uint32_t rc;
  } cases[] = {
      {bogus, 0xC0800044u},
      {"libsofthsm2.so", 0xC0800044u},           // a bare name never goes through the search path
      {"softhsm/libsofthsm2.so", 0xC0800044u},   // nor a relative one
      {writable, 0xC0800044u},                   // writable by others
      {VY_P11_NOT_A_MODULE, 0xC0800045u},        // no C_GetFunctionList
  };
  for (const auto& c : cases) {
    TCP11Lib lib;
    EXPECT_EQ(lib.initialize(c.path.c_str()), c.rc) << c.path;
    const int before = P11GetLibs().getCount();
    EXPECT_EQ(P11LoadLib(c.path.c_str()), nullptr) << c.path;
    EXPECT_EQ(P11GetLibs().lastResult, c.rc) << c.path;
    EXPECT_EQ(P11GetLibs().getCount(), before);
  }
}

// pkcs11-tool reads the same token folder: serials and labels agree, and each
// token is named by the kind's prefix and its serial.
TEST(P11Slots, TokensAgreeWithPkcs11Tool) {
  VY_NEED_SOFTHSM();
  const std::vector<vytest::ToolToken> tool = vytest::Pkcs11ToolTokens(VY_SOFTHSM_MODULE);
  TCP11Slots slots;
  SlotsOf(vytest::kSoftHsmKind, slots);
  ASSERT_EQ(slots.getCount(), static_cast<int>(tool.size()));
  int initialised = 0;
  for (const vytest::ToolToken& t : tool) {
    if (!t.initialized) {
      ASSERT_NE(slots.findEmpty(), nullptr);
      continue;
    }
    ++initialised;
    TCP11Slot* slot = slots.bySerial(t.serial.c_str());
    ASSERT_NE(slot, nullptr) << t.serial;
    EXPECT_STREQ(slot->getLabel(), t.label.c_str());
    EXPECT_EQ(slots.byLabel(t.label.c_str()), slot);
    const std::string name = "SHM_" + t.serial;
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    EXPECT_STREQ(slot->getTokenName(), upper.c_str());
    EXPECT_EQ(slots.byFileName(upper.c_str()), slot);
    // A copy answers from what the original read, without the module.
    TCP11Slot copy(*slot);
    EXPECT_TRUE(copy.hasTokenInfo());
    EXPECT_STREQ(copy.getSerial(), t.serial.c_str());
  }
  EXPECT_GE(initialised, 2);
  // The slot-number form.
  TCP11Slot* first = slots.at(0);
  const std::string byNumber = "anything slot " + std::to_string(first->slotId());
  EXPECT_EQ(slots.byFileName(byNumber.c_str()), first);
  EXPECT_EQ(slots.byFileName("SHM_NO_SUCH_TOKEN"), nullptr);
}

TEST(P11Slots, KindCharactersSelectTheModules) {
  VY_NEED_SOFTHSM();
  const struct {
    char kind;
    const char* module;
  } cases[] = {{'#', VY_SOFTHSM_MODULE}, {'@', VY_P11_FORWARD}, {'$', VY_P11_FORWARD_HSM}};
  TCP11Slots soft;
  SlotsOf(vytest::kSoftHsmKind, soft);
  const int all = soft.getCount();
  for (const auto& c : cases) {
    TCP11Slots slots;
    EXPECT_EQ(P11GetLibs().getSlotList(slots, 0, nullptr, c.kind), 0u);
    ASSERT_EQ(slots.getCount(), all) << c.kind;
    for (TCP11Slot* slot : slots) EXPECT_EQ(slot->module(), P11GetLib(c.module)) << c.kind;
  }
  TCP11Slots every;
  EXPECT_EQ(P11GetLibs().getSlotList(every, 0, nullptr, 0), 0u);
  EXPECT_EQ(every.getCount(), 3 * all);
  EXPECT_EQ(P11GetLibs().getSlotList(every, 77, nullptr, 0), 0xC0C00301u);
  EXPECT_EQ(every.getCount(), 0);
  TCP11Slot unbound;
  EXPECT_EQ(unbound.initSlot(77, 0), 0xC0C00301u);
  // A mechanism list keeps only slots that support one of them.
  TCP11Slots withAes, withNothing;
  const std::vector<CK_MECHANISM_TYPE> aes{CKM_AES_KEY_GEN}, none{CKM_UA_DSTU4145};
  EXPECT_EQ(P11GetLibs().getSlotList(withAes, vytest::kSoftHsmKind, &aes, 0), 0u);
  EXPECT_EQ(withAes.getCount(), all);
  EXPECT_EQ(P11GetLibs().getSlotList(withNothing, vytest::kSoftHsmKind, &none, 0), 0u);
  EXPECT_EQ(withNothing.getCount(), 0);
}

TEST(P11Slots, HsmTokensAreNamedBySlotId) {
  VY_NEED_SOFTHSM();
  TCP11Slots slots;
  SlotsOf(vytest::kHsmKind, slots);
  ASSERT_GT(slots.getCount(), 0);
  TCP11Slot* slot = slots.at(0);
  const std::string name = TCString::format("HSM_SL%X", static_cast<unsigned>(slot->slotId())).c_str();
  EXPECT_STREQ(slot->getTokenName(), name.c_str());
  EXPECT_EQ(slots.byFileName(name.c_str()), slot);
  TCP11Slot bound;
  EXPECT_TRUE(bound.fromTokenName(("$:" + name).c_str()));
  EXPECT_EQ(bound.slotId(), slot->slotId());
  EXPECT_EQ(bound.module(), P11GetLib(VY_P11_FORWARD_HSM));
  EXPECT_FALSE(bound.fromTokenName("HSM_SLXYZ"));
  EXPECT_FALSE(bound.fromTokenName("QQQ_SL1"));
  EXPECT_FALSE(bound.fromTokenName("HSM_1F"));
}

// The HSM module is connected, not initialised: with the HSM_URI macro as
// its address, without it with a null address.
TEST(P11Modules, HsmModuleConnectsWithTheConfiguredAddress) {
  VY_NEED_SOFTHSM();
  using Address = const char* (*)(int*);
  using Inject = void (*)(const char*, CK_RV, int);
  auto address = ForwardEntry<Address>(VY_P11_FORWARD_HSM, "fwd_connect_address");
  auto inject = ForwardEntry<Inject>(VY_P11_FORWARD_HSM, "fwd_inject");
  ASSERT_NE(address, nullptr);
  ASSERT_NE(inject, nullptr);
  int given = 0;
  EXPECT_STREQ(address(&given), vytest::kHsmUri);
  EXPECT_EQ(given, 1);
  EXPECT_TRUE(P11GetLib(VY_P11_FORWARD_HSM)->isVelmarHSM());
  EXPECT_FALSE(SoftHsmLib()->isVelmarHSM());

  unregisterCFGMacro("HSM_URI");
  {
    TCP11Lib lib;
    EXPECT_EQ(lib.initialize(VY_P11_FORWARD_HSM), 0u);
    address(&given);
    EXPECT_EQ(given, 0);
    inject("CA_Connect", CKR_NETWORK_ERROR, 1);
    EXPECT_EQ(lib.vyHSMConnect(), 0xC0C84502u);
    inject("CA_CheckConnect", CKR_NETWORK_ERROR, 1);
    EXPECT_EQ(lib.vyHSMCheckConnection(), 0xC0C84502u);
    EXPECT_EQ(lib.vyHSMCheckConnection(), 0u);
  }
  registerCFGMacro("HSM_URI", vytest::kHsmUri);
  TCP11Lib plain;
  EXPECT_EQ(plain.initialize(VY_SOFTHSM_MODULE), 0u);
  EXPECT_EQ(plain.vyHSMConnect(), static_cast<uint32_t>(CKR_FUNCTION_NOT_SUPPORTED));
  EXPECT_EQ(plain.vyHSMCheckConnection(), 0u);
}

TEST(P11Modules, ForeignFailuresOfInitialisationAreMapped) {
  VY_NEED_SOFTHSM();
  using Inject = void (*)(const char*, CK_RV, int);
  auto inject = ForwardEntry<Inject>(VY_P11_FORWARD, "fwd_inject");
  ASSERT_NE(inject, nullptr);
  inject("C_Initialize", CKR_DEVICE_ERROR, 1);
  TCP11Lib lib;
  EXPECT_EQ(lib.initialize(VY_P11_FORWARD), 0xC0C00030u);
  inject("C_GetSlotList", CKR_TOKEN_NOT_PRESENT, 1);
  std::vector<CK_SLOT_ID> ids{42};
  EXPECT_EQ(P11GetLib(VY_P11_FORWARD)->getSlotList(ids), 0xC0C000E0u);
}

// A slot list that grows between counting and reading is counted again, a bounded number of times.
TEST(P11Modules, GrowingSlotListIsCountedAgain) {
  VY_NEED_SOFTHSM();
  using UnderReport = void (*)(int);
  auto underReport = ForwardEntry<UnderReport>(VY_P11_FORWARD, "fwd_under_report_slots");
  ASSERT_NE(underReport, nullptr);
  TCP11Lib* forward = P11GetLib(VY_P11_FORWARD);
  std::vector<CK_SLOT_ID> all;
  ASSERT_EQ(SoftHsmLib()->getSlotList(all), 0u);
  std::vector<CK_SLOT_ID> ids;
  underReport(2);
  EXPECT_EQ(forward->getSlotList(ids), 0u);
  EXPECT_EQ(ids, all);
  underReport(100);
  EXPECT_EQ(forward->getSlotList(ids), 0xC0C00150u);  // CKR_BUFFER_TOO_SMALL after the last try
  underReport(0);
}

// Labels of C_InitToken: padded with blanks to 32 bytes, longer ones cut on a
// character boundary; pkcs11-tool reads back what the token stored.
TEST(P11Slots, InitTokenLabels) {
  VY_NEED_SOFTHSM();
  const struct {
    std::string label;
    std::string stored;
  } cases[] = {
      {"short", "short"},
      {"exactly-thirty-two-bytes-label!!", "exactly-thirty-two-bytes-label!!"},
      {"абвгдежзийклмнопрсту", "абвгдежзийклмноп"},             // 40 bytes of 2-byte letters: cut at 32
      {"€€€€€€€€€€€€€€", "€€€€€€€€€€"},                 // 3-byte letters: cut at 30 bytes
  };
  for (const auto& c : cases) {
    TCP11Slots slots;
  SlotsOf(vytest::kSoftHsmKind, slots);
    TCP11Slot* empty = slots.findEmpty();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->initialize(vytest::kSoPin, c.label.c_str()), 0u) << c.label;
    EXPECT_FALSE(empty->hasTokenInfo());
    const std::string serial = empty->getSerial();
    ASSERT_FALSE(serial.empty());
    EXPECT_STREQ(empty->getLabel(), c.stored.c_str());
    bool seen = false;
    for (const vytest::ToolToken& t : vytest::Pkcs11ToolTokens(VY_SOFTHSM_MODULE))
      if (t.serial == serial) {
        seen = true;
        EXPECT_EQ(t.label, c.stored);
      }
    EXPECT_TRUE(seen) << serial;
  }
  TCP11Slot unbound;
  EXPECT_EQ(unbound.initialize(vytest::kSoPin, "x"), 0xC0C00007u);
}

// The descriptor comes from the APPLDATA folder, else the user's data folder,
// else the library's folder: never from the current folder.
TEST(P11Files, DescriptorIsNeverReadFromTheCurrentFolder) {
  const std::string root = vytest::ProcessTempDir() + "descriptor-places/";
  const std::string cwd = root + "cwd", appData = root + "appdata", data = root + "data";
  for (const std::string& d : {root, cwd, appData, data, data + "/Velmar"}) mkdir(d.c_str(), 0700);
  vytest::WriteText(cwd + "/p11Depot.xcfg", "<a/>");
  const TCString savedAppData = getCFGMacroValue("APPLDATA");
  const char* savedData = getenv("XDG_DATA_HOME");
  const std::string savedDataText = savedData != nullptr ? savedData : "";
  char oldCwd[4096] = {};
  ASSERT_NE(getcwd(oldCwd, sizeof oldCwd), nullptr);
  ASSERT_EQ(chdir(cwd.c_str()), 0);
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  const std::string beside = std::string(VY_TEST_BIN_DIR) + "/p11Depot.xcfg";
  const bool besideExists = access(beside.c_str(), F_OK) == 0;

  registerCFGMacro("APPLDATA", appData.c_str());
  EXPECT_STREQ(p11DescriptorPath().c_str(), besideExists ? beside.c_str() : "");
  vytest::WriteText(appData + "/p11Depot.xcfg", "<a/>");
  EXPECT_STREQ(p11DescriptorPath().c_str(), (appData + "/p11Depot.xcfg").c_str());
  unregisterCFGMacro("APPLDATA");
  EXPECT_STREQ(p11DescriptorPath().c_str(), besideExists ? beside.c_str() : "");
  vytest::WriteText(data + "/Velmar/p11Depot.xcfg", "<a/>");
  EXPECT_STREQ(p11DescriptorPath().c_str(), (data + "/Velmar/p11Depot.xcfg").c_str());

  ASSERT_EQ(chdir(oldCwd), 0);
  if (savedData != nullptr) setenv("XDG_DATA_HOME", savedDataText.c_str(), 1);
  if (!savedAppData.isEmpty()) registerCFGMacro("APPLDATA", savedAppData.c_str());
}

TEST(P11Files, FilesWritableByOthersAreNotTrusted) {
  const std::string path = vytest::ProcessTempDir() + "trust-check.xcfg";
  vytest::WriteText(path, "<a/>");
  const struct {
    mode_t mode;
    bool trusted;
  } cases[] = {{0644, true}, {0600, true}, {0664, false}, {0646, false}};
  for (const auto& c : cases) {
    chmod(path.c_str(), c.mode);
    EXPECT_EQ(p11TrustedFile(path.c_str()), c.trusted) << std::oct << c.mode;
  }
}

// A token-kind descriptor whose macros would grow without bound is refused
// as unreadable: no kind is registered from it.
TEST(P11Files, DescriptorWithUnboundedMacrosIsRefused) {
  VY_ALONE_IN_A_PROCESS();
  const std::string folder = vytest::ProcessTempDir() + "macro-descriptor";
  mkdir(folder.c_str(), 0700);
  std::string text = "<p11Depot><__defines><big>" + std::string(64 * 1024, 'm') +
                     "</big></__defines><supportTokens><LOW id=\"22\" caption=\"Lower\"/>";
  for (int i = 0; i < 10000; ++i) text += "<e a=\"$big\"/>";
  text += "</supportTokens></p11Depot>";
  vytest::WriteText(folder + "/p11Depot.xcfg", text);
  chmod((folder + "/p11Depot.xcfg").c_str(), 0600);
  registerCFGMacro("APPLDATA", folder.c_str());
  ASSERT_STREQ(p11DescriptorPath().c_str(), (folder + "/p11Depot.xcfg").c_str());
  EXPECT_EQ(P11InitializeByDefList(), 0);
  EXPECT_EQ(VyX_GetTMediaDescriptor(22, false), nullptr);
  unregisterCFGMacro("APPLDATA");
}

}  // namespace
