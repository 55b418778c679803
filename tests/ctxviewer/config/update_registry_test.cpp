// The update registry: whose signatures it accepts (the built-in test
// signer, a registry certificate only when that signer issued it), the list
// built from the registry's groups and application filter, file hashes
// against Bouncy Castle's GOST 34.311, and the page of installed files.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/common/result_codes.h"
#include "ctxviewer/config/update_registry.h"
#include "ctxviewer/config/update_signers.h"
#include "rtl/ini.h"
#include "rtl/textutil.h"
#include "rtl/timeutil.h"
#include "tests/ctxviewer/config/update_fixture.h"
#include "tests/support/file_contents.h"

namespace {

using updtest::writeText;

constexpr const char* kEdgeRegistry = R"(<?xml version="1.0" encoding="UTF-8"?>
<autoupdate>
  <files>
    <plain dest="$APPLDATA$/bin" mode="Copy" revision="VERSION" description="Модуль" exit="1">
      <a.bin hesh="00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF" revision="01020304"/>
      <b.bin hesh="00FF" revision="5F000000" description="Своя"/>
      <skipped.bin revision="1"/>
    </plain>
    <excl mode="run" exclusive="true" href="http://files.example/x">
      <x1.bin revision="2"/>
      <x2.bin revision="3"/>
    </excl>
    <modules type="xml" mode="notify" revision="dates">
      <m.xml revision="A"/>
    </modules>
    <odd mode="other">
      <o.bin/>
    </odd>
  </files>
  <applications>
    <UpdTest files=" a.bin ,b.bin,x1.bin, x2.bin ,m.xml,o.bin"/>
    <Other files="skipped.bin"/>
  </applications>
</autoupdate>
)";

class UpdateRegistry : public updtest::UpdateFolders {
 protected:
  static void SetUpTestSuite() {
    if (vytest::OracleAvailable(vytest::Oracle::kOpensslCli)) signers_ = new updtest::Signers();
  }
  static void TearDownTestSuite() {
    delete signers_;
    signers_ = nullptr;
  }
  void SetUp() override {
    VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
    UpdateFolders::SetUp();
  }

  // The registry text signed by the named signer into a file of the test.
  std::string signedRegistry(const std::string& xml, const char* signer = "builtin") {
    const std::string out = path(std::string("registry.") + signer + ".xml");
    EXPECT_EQ(signers_->sign(signer, xml, out), 0u);
    return out;
  }

  // The registry certificate of the application's update settings.
  void configureExtCert(const char* certName) {
    const std::string file = std::string(certName) + ".der";
    ASSERT_EQ(copyFile(signers_->der(certName).c_str(), (TCSettings::dataDir().str() + "/" + file).c_str()), 0);
    TCUpdationConfig config;
    config.loadConfig();
    config.extCert = file.c_str();
    ASSERT_TRUE(config.saveConfig());
  }

  static updtest::Signers* signers_;
};

updtest::Signers* UpdateRegistry::signers_ = nullptr;

// A registry counts only under a built-in signer, or under the configured
// registry certificate when a built-in signer issued it; a changed byte of
// what was signed breaks it. A refused registry builds no list.
TEST_F(UpdateRegistry, AcceptsOnlyTrustedSigners) {
  struct Case {
    const char* what;
    const char* signer;
    const char* extCert;  // configured registry certificate, or null
    bool tamper;
    bool accepted;
  };
  const Case cases[] = {
      {"built-in signer", "builtin", nullptr, false, true},
      {"changed revision", "builtin", nullptr, true, false},
      {"unknown signer", "foreign", nullptr, false, false},
      {"registry certificate the built-in signer issued", "ext", "ext", false, true},
      {"issued certificate, not configured", "ext", nullptr, false, false},
      {"self-signed registry certificate of the same name", "stranger", "stranger", false, false},
      {"built-in signer with a registry certificate configured", "builtin", "ext", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    deleteFile(sharedUpdatesFile().c_str());
    if (c.extCert != nullptr) configureExtCert(c.extCert);
    std::string file = signedRegistry(kEdgeRegistry, c.signer);
    if (c.tamper) {
      std::string text = vytest::FileText(file);
      const size_t at = text.find("01020304");
      ASSERT_NE(at, std::string::npos);
      text.replace(at, 8, "01020305");
      writeText(file, text);
    }
    TCUpdateFilesList list(updtest::kApplication);
    list.config().loadConfig();
    ASSERT_TRUE(list.loadRegistryCertificate());
    EXPECT_EQ(list.hasRegistryCertificate(), c.extCert != nullptr);
    const unsigned rc = list.loadRegistry(file.c_str());
    EXPECT_EQ(rc == 0, c.accepted) << std::hex << rc;
    EXPECT_EQ(list.count(), c.accepted ? 6 : 0);
  }
}

TEST_F(UpdateRegistry, ListFollowsGroupsAndApplicationFilter) {
  TCUpdateFilesList list(updtest::kApplication);
  ASSERT_EQ(list.loadRegistry(signedRegistry(kEdgeRegistry).c_str()), 0u);
  ASSERT_EQ(list.count(), 6);
  struct Expect {
    const char* name;
    const char* dest;  // below the data folder; null: empty
    const char* href;
    int kind, mode;
    bool version;
    uint32_t flags, revision;
    const char* description;
  };
  // Exclusive files come first, in their document order reversed.
  const Expect expected[] = {
      {"x2.bin", nullptr, "http://files.example/x", 0, kUpdateModeRun, false, kUpdateEntryExclusive, 3, ""},
      {"x1.bin", nullptr, "http://files.example/x", 0, kUpdateModeRun, false, kUpdateEntryExclusive, 2, ""},
      {"a.bin", "/bin", "", 0, kUpdateModeCopy, true, kUpdateEntryExit, 0x01020304, "Модуль a.bin"},
      {"b.bin", "/bin", "", 0, kUpdateModeCopy, true, kUpdateEntryExit, 0x5F000000, "Своя"},
      {"m.xml", nullptr, "", 1, kUpdateModeNotify, false, 0, 0xA, ""},
      {"o.bin", nullptr, "", 0, kUpdateModeNone, false, 0, 0, ""},
  };
  for (int i = 0; i < list.count(); ++i) {
    const TCUPFileInfo& entry = *list.at(i);
    const Expect& e = expected[i];
    SCOPED_TRACE(e.name);
    EXPECT_STREQ(entry.c_str(), e.name);
    EXPECT_EQ(entry.dest.str(), e.dest == nullptr ? std::string() : appData() + e.dest);
    EXPECT_EQ(entry.href.str(), e.href);
    EXPECT_EQ(entry.kind, e.kind);
    EXPECT_EQ(entry.mode, e.mode);
    EXPECT_EQ(entry.revisionIsVersion, e.version);
    EXPECT_EQ(entry.flags, e.flags);
    EXPECT_EQ(entry.revision, e.revision);
    EXPECT_EQ(entry.description.str(), e.description);
  }
  // A short hash leaves zero bytes in the missing places.
  const unsigned char shortHash[kUpdateHashSize] = {0x00, 0xFF};
  EXPECT_EQ(std::memcmp(list.at(3)->hash, shortHash, kUpdateHashSize), 0);
  EXPECT_EQ(list.at(2)->hash[31], 0xFF);
  EXPECT_EQ(list.describeEntry(*list.at(2)).str(), "Модуль a.bin версии 1.2.3.4");
  // A small revision is a number as the registry writes it; a large one a date.
  EXPECT_EQ(list.describeEntry(*list.at(4)).str(), "m.xml редакции A");
  list.at(3)->revisionIsVersion = false;
  EXPECT_EQ(list.describeEntry(*list.at(3)).str(), std::string("Своя редакции от ") + dateTimeStr(0x5F000000).c_str());
  list.at(3)->revisionIsVersion = true;

  // Installed revisions from section "modules"; up to date when not lower.
  TCMemIniFile versions;
  versions.writeString("modules", "a.bin", "01020304");
  versions.writeString("modules", "b.bin", "5EFFFFFF");
  versions.writeString("modules", "x2.bin", "not hex");
  ASSERT_EQ(versions.save(applicationVersionsFile().c_str()), 0);
  list.readInstalledRevisions();
  EXPECT_TRUE(TCUpdateFilesList::isUpToDate(*list.at(2)));
  EXPECT_FALSE(TCUpdateFilesList::isUpToDate(*list.at(3)));
  EXPECT_EQ(list.at(0)->installedRevision, 0u);
  ASSERT_TRUE(list.writeInstalledRevisions({list.at(3)}));
  const TCMemIniFile written(applicationVersionsFile().c_str());
  EXPECT_EQ(written.readString("modules", "b.bin").str(), "5F000000");
  EXPECT_EQ(written.readString("modules", "a.bin").str(), "01020304");
  EXPECT_FALSE(written.valueExists("modules", "x1.bin"));
}

// An application element that names no file, or no element for the
// application at all, gives an empty list, not an error.
TEST_F(UpdateRegistry, FilterWithoutOwnFilesGivesEmptyList) {
  const std::string names = " a.bin ,b.bin,x1.bin, x2.bin ,m.xml,o.bin";
  std::string noneNamed = kEdgeRegistry;
  noneNamed.replace(noneNamed.find(names), names.size(), "unknown.bin");
  std::string noElement = kEdgeRegistry;
  noElement.replace(noElement.find("<UpdTest"), 8, "<Another");
  for (const std::string& xml : {noneNamed, noElement}) {
    TCUpdateFilesList list(updtest::kApplication);
    EXPECT_EQ(list.loadRegistry(signedRegistry(xml).c_str()), 0u);
    EXPECT_EQ(list.count(), 0);
  }
}

// Plain files: the hash of their bytes, across read chunks, equals Bouncy
// Castle's; any changed byte is a mismatch. XML modules: the hash of their
// walk (name, text, attributes in name order, children), so layout does not count.
TEST_F(UpdateRegistry, FileHashesAgreeWithBouncyCastle) {
  VY_NEED_ORACLE(vytest::Oracle::kBouncyCastle);
  const std::string xml = "<module b=\"2\" a=\"1\"><item>text</item><empty/></module>";
  const std::string xmlReformatted = "<?xml version=\"1.0\"?>\n<module a=\"1\"\n  b=\"2\">\n  <item>text</item>\n"
                                     "  <empty></empty>\n</module>\n";
  std::vector<std::string> plain = {"", std::string(31, 'a'), std::string(32, 'b'), std::string(65537, '\x5a')};
  std::vector<std::string> texts = plain;
  texts.push_back("module" + std::string() + "a1b2" + "itemtext" + "empty");
  const std::vector<std::string> hashes = updtest::bcHashes(texts);
  ASSERT_EQ(hashes.size(), texts.size());
  const std::string folder = path("files");
  ASSERT_EQ(makeDirectory(folder.c_str(), 0700), 0);
  TCUpdateFilesList list(updtest::kApplication);
  auto entryFor = [&](const char* name, int kind, const std::string& hex) {
    TCUPFileInfo entry;
    entry.assign(name);
    entry.kind = kind;
    EXPECT_EQ(hex2bin(hex.c_str(), entry.hash, kUpdateHashSize), static_cast<int>(kUpdateHashSize));
    return entry;
  };
  for (size_t i = 0; i < plain.size(); ++i) {
    SCOPED_TRACE(plain[i].size());
    const TCUPFileInfo entry = entryFor("plain.bin", 0, hashes[i]);
    writeText(folder + "/plain.bin", plain[i]);
    EXPECT_EQ(list.checkFileHash(entry, folder.c_str()), 0u);
    EXPECT_TRUE(list.isFilePresentAndValid(entry, folder.c_str()));
    writeText(folder + "/plain.bin", plain[i] + "!");
    EXPECT_EQ(list.checkFileHash(entry, folder.c_str()), vyrc::kIntegrityError);
    EXPECT_FALSE(list.isFilePresentAndValid(entry, folder.c_str()));
  }
  const TCUPFileInfo module = entryFor("m.xml", 1, hashes.back());
  for (const std::string& text : {xml, xmlReformatted}) {
    writeText(folder + "/m.xml", text);
    EXPECT_EQ(list.checkFileHash(module, folder.c_str()), 0u) << text;
  }
  writeText(folder + "/m.xml", "<module b=\"2\" a=\"1\"><item>texts</item><empty/></module>");
  EXPECT_EQ(list.checkFileHash(module, folder.c_str()), vyrc::kIntegrityError);
  // A missing file is a read error of its own, not a mismatch.
  const TCUPFileInfo missing = entryFor("missing.bin", 0, hashes[0]);
  EXPECT_EQ(list.checkFileHash(missing, folder.c_str()), 0xC0400002u);
  EXPECT_FALSE(list.isFilePresentAndValid(missing, folder.c_str()));
}

// This test program trusts the fixed test signer; the program itself never does.
TEST(UpdateSigners, TestSignerStaysOutOfTheProgram) {
  const std::string der =
      vytest::FileText(std::string(VY_SOURCE_DIR) + "/tests/ctxviewer/config/update_signer/test_update_signer.der");
  ASSERT_GT(der.size(), 100u);
  size_t count = 0;
  const TUpdateSignerDer* signers = builtInUpdateSigners(&count);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(signers[0].der), signers[0].length), der);
  const std::string program = vytest::FileText(std::string(VY_TEST_BIN_DIR) + "/VyX509_CTXViewer");
  ASSERT_FALSE(program.empty());
  EXPECT_EQ(program.find(der), std::string::npos);
}

TEST_F(UpdateRegistry, InfoPageOfInstalledFiles) {
  TCUpdateFilesList list(updtest::kApplication);
  TCString page;
  list.buildUpdateInfoPage(page);
  EXPECT_NE(page.str().find("color=red"), std::string::npos);
  TCMemIniFile versions;
  versions.writeInt("", "lastUpdated", 1700000000);
  versions.writeString("modules", "a.dll", "01020304");
  versions.writeString("modules", "x.dll", "zz");
  versions.writeString("modules", "c.xml", "5F000000");
  versions.writeString("modules", "n.txt", "00000010");
  ASSERT_EQ(versions.save(applicationVersionsFile().c_str()), 0);
  list.buildUpdateInfoPage(page);
  const std::string text = page.str();
  EXPECT_NE(text.find(std::string("<font color=navy> ") + dateTimeStr(1700000000).c_str() + "</font>"),
            std::string::npos);
  EXPECT_NE(text.find("width = 80%><tr>"), std::string::npos);
  EXPECT_NE(text.find("<tr><td>a.dll</td><td>1.2.3.4</td></tr>"), std::string::npos);
  EXPECT_EQ(text.find("x.dll"), std::string::npos);
  EXPECT_NE(text.find(std::string("<tr><td>c.xml</td><td>") + dateStr(0x5F000000).c_str() + "</td></tr>"),
            std::string::npos);
  EXPECT_NE(text.find("<tr><td>n.txt</td><td>00000010</td></tr>"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 12), "</table></p>");
}

}  // namespace
