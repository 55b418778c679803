// Configuration stores: the INI section store, the registry key store over
// the settings file, and the registry path helpers.
#include <gtest/gtest.h>

#include "ctxviewer/framework/TCBaseCFGFile.h"
#include "ctxviewer/gui_test_env.h"
#include "tests/support/file_contents.h"

namespace {


// Each test that uses an INI file gives its own name under the shared temporary root, so the
// sections written by one test do not turn up in another.
std::string iniPath(const char* name) { return guitest::tempRoot() + "/" + name; }

TEST(IniStore, ValuesAsTheProfileFunctionsKeepThem) {
  const std::string file = iniPath("values.ini");
  TCIniFile ini(file.c_str(), "Config");
  // Constructing the store creates nothing on disk, and the file appears with the first write.
  // That is why exists() is asked once before the writes and once after them.
  EXPECT_FALSE(ini.exists());
  ASSERT_TRUE(ini.writeInt("minus", 0xFFFFFFFFu));
  ASSERT_TRUE(ini.writeString("empty", ""));
  const uint8_t bytes[] = {0x01, 0x02, 0xFF};
  ASSERT_TRUE(ini.writeStruct("blob", bytes, 3));
  EXPECT_TRUE(ini.exists());
  std::string text = vytest::FileText(file);
  EXPECT_NE(text.find("minus=4294967295\n"), std::string::npos) << text;
  EXPECT_NE(text.find("blob=0102FF02\n"), std::string::npos) << text;  // checksum 0x102 mod 256

  uint32_t v = 0;
  // The number is kept as unsigned decimal text. A -1 is written as 0xFFFFFFFF, stored as
  // 4294967295, and becomes -1 again when the caller casts it to a signed type.
  EXPECT_TRUE(ini.readInt("minus", v, 7));
  EXPECT_EQ(static_cast<int32_t>(v), -1);
  // A missing key returns false but still hands out the default, so v changes from 4294967295 to
  // 7.
  EXPECT_FALSE(ini.readInt("absent", v, 7));
  EXPECT_EQ(v, 7u);

  struct Case {
    const char* key;
    const char* def;
    bool ok;
    const char* text;
  } cases[] = {{"empty", "x", false, ""}, {"absent", "x", true, "x"}, {"absent", nullptr, false, ""},
               {"minus", nullptr, true, "4294967295"}};
  // The default stands in for an absent key, not for an empty value: "empty" with default "x"
  // gives false and "". The buffer starts as "?" so that one which was cleared can be told from
  // one which was never touched.
  for (const Case& c : cases) {
    char buf[32] = "?";
    EXPECT_EQ(ini.readString(c.key, buf, sizeof buf, c.def), c.ok) << c.key;
    EXPECT_STREQ(buf, c.text) << c.key;
  }

  uint8_t back[3] = {9, 9, 9};
  EXPECT_TRUE(ini.readStruct("blob", back, 3));
  EXPECT_EQ(memcmp(back, bytes, 3), 0);
  EXPECT_FALSE(ini.readStruct("blob", back, 2));  // wrong size
  ini.writeString("blob", "0102FF03");            // wrong checksum
  EXPECT_FALSE(ini.readStruct("blob", back, 3));

  TCIniFile none("", "Config");
  EXPECT_FALSE(none.writeInt("a", 1));
  EXPECT_FALSE(none.exists());
  // A section name is cut to 259 characters, so the 300 letters given here come back shortened and
  // are not refused.
  std::string longName(300, 's');
  ini.setSection(longName.c_str());
  EXPECT_EQ(ini.getSection().length(), 259);
}

TEST(ConfigStores, ListsInBothStores) {
  TCIniFile ini(iniPath("lists.ini").c_str(), "L");
  TCRegKey reg;
  ASSERT_TRUE(reg.openKey(HKEY_CURRENT_USER, "Software\\Velmar\\Lists", kRegCreate));
  TCStringList items;
  for (const char* s : {"zero", "one", "", "three"}) items.add(s);
  // Going through the base class pointer runs the same list calls on both stores, so a difference
  // in the results comes from the store and not from the test.
  for (TCBaseCFGFile* store : {static_cast<TCBaseCFGFile*>(&ini), static_cast<TCBaseCFGFile*>(&reg)}) {
    const bool isIni = store == &ini;
    ASSERT_TRUE(store->writeList("K", items));
    TCStringList back;
    // An empty item ends an INI list (no text read); the registry keeps it.
    EXPECT_EQ(store->readList("K", back), !isIni) << isIni;
    // From "zero", "one", "", "three" the INI store gives back the two items before the empty one,
    // while the registry gives back four.
    EXPECT_EQ(back.getCount(), isIni ? 2 : 4) << isIni;
    TCStringList untouched;
    untouched.add("keep");
    EXPECT_FALSE(store->readList("nothing", untouched));
    EXPECT_EQ(untouched.getCount(), 1);
    // A stored count of zero is a list that exists: readList returns true, unlike for the name
    // "nothing", and adds no item. The caller's list is not cleared, so "keep" is still there.
    store->writeInt("Z_count", 0);
    EXPECT_TRUE(store->readList("Z", untouched));
    EXPECT_EQ(untouched.getCount(), 1);
  }
  TCStringList many;
  // Indexes run from 0 to 123. They are padded to two digits, as in M_07, and grow to three from
  // 100 on, as in M_123.
  for (int i = 0; i < 124; ++i) many.add("x");
  ASSERT_TRUE(ini.writeList("M", many));
  std::string text = vytest::FileText(iniPath("lists.ini"));
  EXPECT_NE(text.find("M_07=x"), std::string::npos);
  EXPECT_NE(text.find("M_123=x"), std::string::npos);
}

TEST(RegistryStore, KeysValuesAndRoots) {
  TCRegKey closed;
  uint32_t v = 5;
  char buf[8] = "same";
  // A key that was never opened fails before the default is applied: v stays 5 rather than
  // becoming 9, and buf keeps "same". On an open key a failed read does hand out the default, as
  // the reads of "sz" and "dw" below show.
  EXPECT_FALSE(closed.readInt("a", v, 9));
  EXPECT_EQ(v, 5u);
  EXPECT_FALSE(closed.readString("a", buf, sizeof buf, "dflt"));
  EXPECT_STREQ(buf, "same");
  EXPECT_FALSE(closed.writeInt("a", 1));

  // Read-only wins over create: the open fails, and the next line checks that no key was left
  // behind by the attempt.
  EXPECT_FALSE(closed.openKey(HKEY_CURRENT_USER, "Software\\Velmar\\Never", kRegReadOnly | kRegCreate));
  EXPECT_FALSE(regKeyExists(HKEY_CURRENT_USER, "Software\\Velmar\\Never"));
  EXPECT_FALSE(closed.openKey(HKEY_LOCAL_MACHINE, "Software\\Velmar\\Never", kRegCreate));

  TCRegKey key;
  ASSERT_TRUE(key.openKey(HKEY_CURRENT_USER, "Software\\Velmar\\Types", kRegCreate));
  EXPECT_TRUE(key.exists());
  key.writeInt("dw", 0xFFFFFFFFu);
  // The line break, the backslash and the trailing blank must come back unchanged, both from
  // memory here and from the settings file after the reload below.
  key.writeString("sz", "line1\r\nline2\\ ");
  key.writeString("emptysz", "");
  const uint8_t bytes[] = {0xDE, 0xAD};
  key.writeStruct("bin", bytes, 2);
  EXPECT_TRUE(key.readInt("dw", v, 0));
  EXPECT_EQ(v, 0xFFFFFFFFu);
  EXPECT_FALSE(key.readInt("sz", v, 3));  // a text is no number
  EXPECT_EQ(v, 3u);
  TCString text;
  EXPECT_TRUE(key.readText("sz", text, 64));
  EXPECT_EQ(text, TCString("line1\r\nline2\\ "));
  EXPECT_TRUE(key.readText("emptysz", text, 64));
  EXPECT_EQ(text, TCString(""));
  EXPECT_FALSE(key.readText("dw", text, 64, "d"));
  EXPECT_EQ(text, TCString("d"));

  // The types survive a reread of the file.
  TCRegistryStore::instance().reload();
  ASSERT_TRUE(key.open());
  EXPECT_TRUE(key.readInt("dw", v, 0));
  EXPECT_TRUE(key.readText("sz", text, 64));
  EXPECT_EQ(text, TCString("line1\r\nline2\\ "));
  // Zeroed first, so the comparison can succeed only with bytes that readStruct delivered.
  uint8_t back[2] = {};
  EXPECT_TRUE(key.readStruct("bin", back, 2));
  EXPECT_EQ(memcmp(back, bytes, 2), 0);
}

TEST(RegistryStore, PathStrings) {
  // The dot separates the key path from the value name, so this writes value "Style" in key
  // Software\Velmar\App. Opening that key below with forward slashes shows that both separators
  // lead to the same place.
  ASSERT_TRUE(writeRegPathString("Software\\Velmar\\App.Style", "Fusion"));
  char buf[16] = "";
  EXPECT_TRUE(readRegPathString("Software\\Velmar\\App.Style", buf, sizeof buf, "d", 0));
  EXPECT_STREQ(buf, "Fusion");
  TRegistry reg;
  ASSERT_TRUE(reg.openKeyReadOnly("Software/Velmar/App"));
  EXPECT_TRUE(reg.valueExists("Style"));
  // The three bad paths have no dot, nothing after the dot, and no key before it. Such a path is
  // refused before the default is used, so the buffer keeps "keep" instead of getting "d".
  for (const char* bad : {"Software\\Velmar\\App", "Software\\Velmar\\App.", ".Style"}) {
    char untouched[8] = "keep";
    EXPECT_FALSE(readRegPathString(bad, untouched, sizeof untouched, "d", 0)) << bad;
    EXPECT_STREQ(untouched, "keep");
    EXPECT_FALSE(writeRegPathString(bad, "x")) << bad;
  }
}

TEST(RegistryStore, FailedSaveIsReportedAndKeepsTheOldFile) {
  TRegistry reg;
  ASSERT_TRUE(reg.openKey("Software\\Velmar\\Faults", true));
  // "old" has to be saved before the faults start, since it is the content the file must still
  // hold after each failed save.
  ASSERT_TRUE(reg.writeString("value", "old"));
  guitest::expectFailedSavesKeepFile(
      TCRegistryStore::instance().fileName().str(), [&reg] { return reg.writeString("value", "new"); },
      {TFileFault::Write, TFileFault::Fsync, TFileFault::Rename});
  // The value "new" stayed in memory when its saves failed. A flush without a fault writes it out,
  // and the reload makes the following read come from the file.
  EXPECT_TRUE(TCRegistryStore::instance().flush());
  TCRegistryStore::instance().reload();
  TCString now;
  ASSERT_TRUE(reg.readString("value", now));
  EXPECT_EQ(now, TCString("new"));
}

}  // namespace
