// The system descriptor, made here as a file: profiles (with children that
// build on earlier ones), flag sets, extension format, lifetime, print
// layouts and the object list beside it; the MAC check of its "vpkix"
// element; the file's name from the application macros.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/common/ca_result_codes.h"
#include "core/common/cfg_macros.h"
#include "core/descr/flag_sets.h"
#include "core/oid/oid_table.h"
#include "core/profiles/profile_list.h"
#include "ctxviewer/ca/VyX509jCMP_CtxClient.h"
#include "ctxviewer/config/ca_base_config.h"
#include "ctxviewer/config/system_descriptor.h"
#include "ctxviewer/model/ca_service_address.h"
#include "rtl/files.h"
#include "rtl/log.h"
#include "rtl/settings.h"
#include "tests/support/file_contents.h"
#include "tests/support/fresh_process.h"
#include "tests/support/process_temp_dir.h"

namespace {

// The log hook is a plain function without an object of its own, so the caught lines live in this
// function's static vector, shared by all tests of the process.
std::vector<std::pair<uint32_t, std::string>>& logLines() {
  static std::vector<std::pair<uint32_t, std::string>> lines;
  return lines;
}

// A null text is stored as an empty string, because building a std::string from a null pointer is
// undefined.
int catchLog(uint32_t code, const char* text) {
  logLines().emplace_back(code, text != nullptr ? text : "");
  return 0;
}

// The code must match exactly, the text only in part. An empty fragment matches any line with that
// code.
bool logged(uint32_t code, const std::string& fragment) {
  for (const auto& [c, text] : logLines())
    if (c == code && text.find(fragment) != std::string::npos) return true;
  return false;
}

// Begins inside the opening tag, with the attributes, and stops before the closing tag. The caller
// puts the element name in front and the closing tag behind.
constexpr const char* kProfile =
    " capt=\"Користувач\" id=\"7\" flags=\"0x200\"><subject><C val=\"UA\"/><CN/></subject>"
    "<presetExts><basicConstraints crit=\"yes\"><CA val=\"FALSE\"/></basicConstraints></presetExts>"
    "<editedExts><subjectAltName><email/></subjectAltName></editedExts>";

// The order of the profiles matters: "early" stands before its base "user", the other two children
// after it. childPlain has no flags of its own, childOwn has. The argument is inserted as the last
// content of the core element.
std::string descriptorText(const std::string& extra) {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vpkix>\n<core>\n<profiles>\n") +
         "  <early basedOn=\"user\" capt=\"Ранний\" id=\"21\"/>\n" +
         "  <user" + kProfile + "</user>\n" +
         "  <childPlain basedOn=\"user\" capt=\"Дочерний\" id=\"22\"/>\n" +
         "  <childOwn basedOn=\"user\" capt=\"Со своими флагами\" id=\"23\" flags=\"0x400\"/>\n" +
         "</profiles>\n<defs><defExtFormat val=\"vyDescrExt?str|Descriptor extension:\"/></defs>\n" +
         "<sysConsts><flagDescriptors><DescrSet><A val=\"0x1\" capt=\"Alpha\"/></DescrSet></flagDescriptors>"
         "</sysConsts>\n<jcmpURL val=\"cmp\"/>\n" +
         extra + "</core>\n<app><newKeys val=\"user\"/><flags cpytkn=\"false\"/></app>\n</vpkix>\n";
}

class SystemDescriptor : public ::testing::Test {
 protected:
  // Each test gets a folder with its own name. The caught lines are cleared because the vector
  // outlives a single test.
  void SetUp() override {
    folder_ = vytest::ProcessTempDir() + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    ASSERT_EQ(makeDirectory(folder_.c_str()), 0);
    previous_ = csSetVY_HLogOutFunc(catchLog);
    logLines().clear();
  }
  void TearDown() override { csSetVY_HLogOutFunc(previous_); }
  // Binary mode writes the text byte for byte.
  std::string write(const std::string& name, const std::string& text) {
    const std::string path = folder_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  std::string folder_;
  TVY_HLogOutFunc previous_ = nullptr;
};

// An address of the CA below which the descriptor's paths are joined.
class AddressedConfig : public TVyXCABaseConfig {
 public:
  explicit AddressedConfig(const char* address) : address_(address) {}
  TCString getJCMPAddress() override { return address_; }

 private:
  TCString address_;
};

// The first load of a process: what it registers stays for the process.
TEST_F(SystemDescriptor, LoadsAndRegisters) {
  VY_ALONE_IN_A_PROCESS();
  // The loader is given the descriptor's path alone, so it finds these two files by their names in
  // the same folder. They have to exist before the load.
  write("VyX509_objects.xcfg",
        "<objects oid=\"1.3.6.1.4.1.99999.9\"><vyListed ln=\"Listed object\" oid=\"1.3.6.1.4.1.99999.9.1\"/></objects>");
  write("printKeys.xcfg", "<prints><user><Header>Заголовок</Header><Footer>Подпись</Footer></user></prints>");
  const std::string path = write("descriptor.xcfg", descriptorText("<defs2/>"));
  ASSERT_TRUE(loadSystemDescriptor(path.c_str(), false));

  TCXProfilesList* profiles = getDefPFList();
  const TCXProfileDescriptor* user = profiles->findProfile("user");
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(user->id, 7);
  // The profile text holds no header; it comes from the user element of printKeys.xcfg.
  EXPECT_EQ(user->printHeader.empty(), false);
  // A child listed before its base is skipped with a log line.
  EXPECT_EQ(profiles->findProfile("early"), nullptr);
  EXPECT_TRUE(logged(carc::kDescriptorSectionMissing, "\"user\" для дочернего профиля \"early\""));
  struct Child {
    const char* name;
    int id;
    uint32_t flags;
  };
  // childPlain takes over the flags of "user", 0x200. The flags of childOwn replace them: the
  // result is 0x400, not the combined 0x600.
  for (const Child& c : {Child{"childPlain", 22, user->flags}, Child{"childOwn", 23, 0x400u}}) {
    SCOPED_TRACE(c.name);
    const TCXProfileDescriptor* child = profiles->findProfile(c.name);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->id, c.id);
    EXPECT_EQ(child->flags, c.flags);
    EXPECT_EQ(child->baseProfileId, 7);
    // The children list no subject fields, so an equal count shows that they got those of their
    // base.
    EXPECT_EQ(child->nameList.count(), user->nameList.count());
  }
  EXPECT_NE(profiles->getXProfile(0), nullptr);  // the built-in default profile

  // This descriptor sets no lifetime, so the value is the default of 365 days.
  EXPECT_EQ(pfDefaultCertLifeDays(), 365);
  ASSERT_NE(findFBFields("DescrSet"), nullptr);
  EXPECT_EQ(fbCaptionByFlag("DescrSet", 0x1, false), "Alpha");
  ASSERT_NE(getRegisteredExtList(), nullptr);
  EXPECT_NE(getRegisteredExtList()->findEntry("vyDescrExt"), nullptr);
  ASSERT_EQ(newKeysItemList()->size(), 1u);
  EXPECT_EQ(newKeysItemList()->front()->name(), "user");
  ASSERT_NE(OID_descrBySN("vyListed"), nullptr);

  // The path leads to an element and the part after the dot names its attribute. The second
  // argument is returned when there is no such value, as for updateURL in the next check.
  EXPECT_EQ(getDescriptorValue("\\core\\jcmpURL.val", "JCMP"), "cmp");
  EXPECT_EQ(getDescriptorValue("\\core\\updateURL.val", "update/updates.sxml"), "update/updates.sxml");
  EXPECT_EQ(caServiceAddressFor(TVyXCspJCMPClient::kJsonMode, "http://127.0.0.1:1234", caServicePath()), "http://127.0.0.1:1234/cmp");
  // Both calls pass true as the default, so the false here can only come from the file;
  // startupCheckCtx is not in the file and gives the default.
  EXPECT_FALSE(getDescriptorBool("app\\flags.cpytkn", true));
  EXPECT_TRUE(getDescriptorBool("app\\flags.startupCheckCtx", true));
}

TEST_F(SystemDescriptor, NamedValuesBeforeAnyLoad) {
  // Needs a process of its own: a descriptor loaded by another test would supply values where the
  // defaults are expected.
  VY_ALONE_IN_A_PROCESS();
  EXPECT_TRUE(getDescriptorBool("app\\flags.cpytkn", true));
  EXPECT_EQ(getDescriptorValue("\\core\\jcmpURL.val", "JCMP"), "JCMP");
  struct Case {
    const char* address;
    const char* service;
    const char* registry;
  };
  // An address without a path, or with a bare slash, gets the service name joined by a single
  // slash. One that has a path stays unchanged as the service address, yet the registry path is
  // still appended to it, again without a doubled slash. An empty address gives empty results, not
  // a lone "/JCMP".
  const Case cases[] = {
      {"http://ca.example:8080", "http://ca.example:8080/JCMP", "http://ca.example:8080/update/updates.sxml"},
      {"http://ca.example/", "http://ca.example/JCMP", "http://ca.example/update/updates.sxml"},
      // The service address a CA publishes is used as it is.
      {"http://127.0.0.1:8080/ca/", "http://127.0.0.1:8080/ca/", "http://127.0.0.1:8080/ca/update/updates.sxml"},
      {"https://ca.example/JCMP", "https://ca.example/JCMP", "https://ca.example/JCMP/update/updates.sxml"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    AddressedConfig config(c.address);
    EXPECT_EQ(caServiceAddressFor(TVyXCspJCMPClient::kJsonMode, c.address, caServicePath()), c.service);
    EXPECT_EQ(serviceUpdateRegistryAddressOf(config), c.registry);
  }
}

TEST_F(SystemDescriptor, LifetimeAndMissingSections) {
  const std::string lifetime =
      write("life.xcfg", "<vpkix><core><profiles/><defs><defCertLifeDays val=\"400\"/></defs></core></vpkix>");
  ASSERT_TRUE(loadSystemDescriptor(lifetime.c_str(), false));
  EXPECT_EQ(pfDefaultCertLifeDays(), 400);
  // A missing flag section is logged but does not fail the load. Missing profiles, tested next,
  // do, while an empty profiles element is enough.
  EXPECT_TRUE(logged(carc::kDescriptorSectionMissing, "sysConsts\\flagDescriptors"));

  const std::string noProfiles = write("none.xcfg", "<vpkix><core/></vpkix>");
  EXPECT_FALSE(loadSystemDescriptor(noProfiles.c_str(), false));
  EXPECT_TRUE(logged(carc::kDescriptorSectionMissing, "core\\profiles"));
  EXPECT_FALSE(loadSystemDescriptor((folder_ + "/absent.xcfg").c_str(), false));
}

// With the MAC check on, a descriptor edited after its MAC was made is
// refused and registers nothing; the unedited one loads.
TEST_F(SystemDescriptor, MacCheck) {
  // The MAC is added to the parsed tree before saving, so the saved file carries it.
  TCXMLNodeParser maker;
  ASSERT_EQ(maker.doParse(descriptorText("").c_str()), 0);
  ASSERT_TRUE(maker.addHesh("vpkix", nullptr));
  const std::string path = folder_ + "/signed.xcfg";
  ASSERT_EQ(maker.save(path.c_str()), 0);
  std::string edited = vytest::FileText(path);
  const size_t at = edited.find("id=\"7\"");
  ASSERT_NE(at, std::string::npos);
  // Replaces six characters by six, so the edited file differs from the signed one in a single
  // digit.
  edited.replace(at, 6, "id=\"8\"");
  const std::string editedPath = write("edited.xcfg", edited);

  EXPECT_FALSE(loadSystemDescriptor(editedPath.c_str(), true));
  EXPECT_TRUE(logged(carc::kDescriptorIntegrityError, ""));
  EXPECT_EQ(getDefPFList()->findProfile("user"), nullptr);
  EXPECT_EQ(findFBFields("DescrSet"), nullptr);
  EXPECT_TRUE(getDescriptorBool("app\\flags.cpytkn", true));  // nothing stays loaded

  // The same file loads once the check is off, which shows that the MAC alone caused the refusal.
  EXPECT_TRUE(loadSystemDescriptor(editedPath.c_str(), false));  // the check is a setting, off by default
  // Without this the profile "user" registered by the edited file would still be found, and the
  // last lookup would prove nothing about the signed one.
  getDefPFList()->clear();
  ASSERT_TRUE(loadSystemDescriptor(path.c_str(), true));
  EXPECT_NE(getDefPFList()->findProfile("user"), nullptr);

  const std::string settings =
      std::string(TCSettings::settingsDir().c_str()) + "/" + programNameWithoutExt().c_str() + ".ini";
  ASSERT_EQ(makeDirectory(TCSettings::settingsDir().c_str(), 0700), 0);
  // A settings file left from an earlier run could turn the check on and spoil the test of the
  // default.
  std::remove(settings.c_str());
  EXPECT_FALSE(descriptorMacCheckEnabled());
  std::ofstream(settings) << "[]\nverifyDescriptorMac=1\n";
  EXPECT_TRUE(descriptorMacCheckEnabled());
  // Removed again so that later readers of the settings find the check off.
  std::remove(settings.c_str());
}

// The descriptor's macros serve the descriptor's own parse: documents read
// after it keep their "$" texts; a descriptor whose macros would grow
// without bound is refused.
TEST_F(SystemDescriptor, MacrosServeTheDescriptorOnly) {
  // The element name under __defines is the macro's name and its text the value, used as
  // "$service" in an attribute.
  const std::string path = write("macros.xcfg",
                                 "<vpkix><__defines><service>cmp-from-macro</service></__defines>"
                                 "<core><profiles/><jcmpURL val=\"$service\"/></core></vpkix>");
  ASSERT_TRUE(loadSystemDescriptor(path.c_str(), false));
  EXPECT_EQ(getDescriptorValue("\\core\\jcmpURL.val", "JCMP"), "cmp-from-macro");
  // The caller owns the tree that parseXMLFile returns, hence the unique_ptr.
  std::unique_ptr<TCXMLNode> later(parseXMLFile(write("later.xcfg", "<doc v=\"$service\"/>").c_str()));
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(later->getStringAttrNC("v", ""), "$service");
  TCXMLNodeParser registered(true);
  ASSERT_EQ(registered.doParse("<doc v=\"$service\"/>"), 0);
  EXPECT_EQ(registered.rootPtr()->getStringAttrNC("v", ""), "$service");

  // The macro is 65,536 characters long and used 10,000 times, so a text of about 200 KB would
  // expand to some 655 million characters.
  std::string bomb = "<vpkix><__defines><big>" + std::string(64 * 1024, 'm') + "</big></__defines><core><profiles/>";
  for (int i = 0; i < 10000; ++i) bomb += "<e a=\"$big\"/>";
  bomb += "</core></vpkix>";
  EXPECT_FALSE(loadSystemDescriptor(write("bomb.xcfg", bomb).c_str(), false));
  // The descriptor loaded at the start of this test is gone too: a refused load leaves no earlier
  // tree behind.
  EXPECT_EQ(systemDescriptor().rootPtr(), nullptr);
}

TEST_F(SystemDescriptor, PathFromTheApplicationMacros) {
  registerCFGMacro("XCFG", folder_.c_str());
  registerCFGMacro("APPLFILENAME", "/opt/velmar/VyX509_CTXViewer");
  registerCFGMacro("APPL", "Named");
  TCString ldap;
  // Named.xcfg does not exist yet, so the name comes from the last part of APPLFILENAME. The
  // optional argument receives the path of ldap.xcfg in the same folder.
  EXPECT_EQ(std::string(getSystemDescriptorPath(&ldap).c_str()), folder_ + "/VyX509_CTXViewer.xcfg");
  EXPECT_EQ(std::string(ldap.c_str()), folder_ + "/ldap.xcfg");
  // Once a file named after the APPL macro exists, it takes precedence over the one named after
  // the program file.
  write("Named.xcfg", "<vpkix/>");
  EXPECT_EQ(std::string(getSystemDescriptorPath().c_str()), folder_ + "/Named.xcfg");
}

}  // namespace
