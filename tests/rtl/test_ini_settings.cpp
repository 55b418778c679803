// INI files (private-profile semantics) and the per-user settings store.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "rtl/rtl.h"
#include "rtl_test_env.h"
#include "tests/support/file_contents.h"

namespace {

const char kIni[] =
    "\xEF\xBB\xBFtop=1\n"
    "[]\n"
    "empty = 2\n"
    "[Sec]\n"
    "key = value=with=equals\n"
    "quoted = \"  spaced  \"\n"
    "Mixed=Case\n"
    ";comment=no\n"
    "novalue=\n"
    "[Розділ]\n"
    "Ключ=значення\n"
    "[sec2]\n";

TEST(IniFile, ReadEdgeCases) {
  std::string f = rtltest::freshDir("ini") + "/a.ini";
  rtltest::writeAll(f, kIni);
  struct { const char* section; const char* key; const char* def; const char* want; } cases[] = {
      {"", "top", "d", "1"},                       // before the first header: section ""
      {"", "empty", "d", "2"},                     // "[]"
      {"SEC", "KEY", "d", "value=with=equals"},    // names without case; the first '=' splits
      {"Sec", "quoted", "d", "  spaced  "},        // one pair of quotes removed
      {"sec", "mixed", "d", "Case"},
      {"Sec", "missing", "def", "def"},            // missing key
      {"NoSuch", "key", "def", "def"},             // missing section
      {"Sec", ";comment", "d", "d"},               // comments are no keys
      {"Sec", "novalue", "d", ""},                 // present but empty: not the default
      {"розділ", "КЛЮЧ", "d", "значення"},          // Cyrillic names without case
      {"sec2", "x", "d", "d"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(getPrivateProfileString(c.section, c.key, c.def, f.c_str()).str(), c.want)
        << "[" << c.section << "] " << c.key;
    char buf[64];
    getPrivateProfileString(c.section, c.key, c.def, buf, sizeof buf, f.c_str());
    EXPECT_STREQ(buf, c.want);
  }
  EXPECT_EQ(getPrivateProfileString("Sec", "key", "d", (f + ".missing").c_str()).str(), "d");
  char small[6];
  EXPECT_EQ(getPrivateProfileString("Sec", "key", "", small, sizeof small, f.c_str()), 5);
  EXPECT_STREQ(small, "value");
  EXPECT_EQ(getPrivateProfileInt("", "top", 9, f.c_str()), 1);
  EXPECT_EQ(getPrivateProfileInt("Sec", "key", 9, f.c_str()), 9);
}

TEST(IniFile, ListsOfSectionsAndKeys) {
  std::string f = rtltest::freshDir("ini") + "/a.ini";
  rtltest::writeAll(f, kIni);
  char buf[128];
  int n = getPrivateProfileString(nullptr, nullptr, "", buf, sizeof buf, f.c_str());
  std::string names;
  for (const char* p = buf; *p; p += strlen(p) + 1) names += std::string(p) + "|";
  EXPECT_GT(n, 0);
  EXPECT_EQ(names, "Sec|Розділ|sec2|");  // the empty name cannot be listed in this form
  TCStringList list;
  EXPECT_EQ(TCMemIniFile(f.c_str()).readSections(list), 4);  // "" once, for the headerless part and "[]"
  EXPECT_EQ(list.oneLine('|').str(), "|Sec|Розділ|sec2");
  n = getPrivateProfileString("sec", nullptr, "", buf, sizeof buf, f.c_str());
  names.clear();
  for (const char* p = buf; *p; p += strlen(p) + 1) names += std::string(p) + "|";
  EXPECT_EQ(names, "key|quoted|Mixed|novalue|");
}

TEST(IniFile, WritesKeepOtherLinesAndRoundTrip) {
  std::string f = rtltest::freshDir("ini") + "/w.ini";
  rtltest::writeAll(f, kIni);
  ASSERT_TRUE(writePrivateProfileString("sec", "KEY", "a=b=c", f.c_str()));  // replaces "key"
  ASSERT_TRUE(writePrivateProfileString("Sec", "new", " padded ", f.c_str()));
  ASSERT_TRUE(writePrivateProfileString("", "emptySecKey", "v", f.c_str()));
  ASSERT_TRUE(writePrivateProfileString("Нова", "ключ", "так", f.c_str()));
  ASSERT_TRUE(writePrivateProfileString("Sec", "Mixed", nullptr, f.c_str()));  // deletes
  ASSERT_TRUE(writePrivateProfileString("sec2", nullptr, nullptr, f.c_str()));  // deletes the section
  TCMemIniFile ini(f.c_str());
  EXPECT_EQ(ini.readString("Sec", "key").str(), "a=b=c");
  EXPECT_EQ(ini.readString("Sec", "new").str(), " padded ");
  EXPECT_EQ(ini.readString("", "emptySecKey").str(), "v");
  EXPECT_EQ(ini.readString("", "top").str(), "1");
  EXPECT_EQ(ini.readString("нова", "КЛЮЧ").str(), "так");
  EXPECT_FALSE(ini.valueExists("Sec", "Mixed"));
  EXPECT_FALSE(ini.sectionExists("sec2"));
  EXPECT_NE(vytest::FileText(f).find(";comment=no"), std::string::npos);  // comments kept
  // A file that did not exist is made.
  std::string g = rtltest::freshDir("ini") + "/new.ini";
  ASSERT_TRUE(writePrivateProfileString("S", "k", "v", g.c_str()));
  EXPECT_EQ(getPrivateProfileString("s", "K", "", g.c_str()).str(), "v");
}

// Every section's "key=value" lines, in order.
std::vector<std::string> allEntries(const TCMemIniFile& ini) {
  std::vector<std::string> out;
  TCStringList sections;
  ini.readSections(sections);
  for (int i = 0; i < sections.count(); ++i) {
    TCStringList lines;
    ini.readSectionValues(sections.at(i)->c_str(), lines);
    for (int k = 0; k < lines.count(); ++k) out.push_back(sections.at(i)->str() + "|" + lines.at(k)->str());
  }
  return out;
}

// Load, save, load: every key stays as it was read, and the saved file
// starts with a byte-order mark exactly when the one read did.
TEST(IniFile, ByteOrderMarksSurviveASave) {
  const std::string bom = "\xEF\xBB\xBF";
  const struct {
    std::string text;
    bool bom;
  } cases[] = {
      {bom + bom + "a=1", true},  // the smallest: the first key must not take the second mark
      {bom + bom + "=", true},
      {bom + bom + bom + "k=v\n[s]\nx=y\n", true},
      {bom + "top=1\n", true},
      {"plain=1\n", false},
  };
  for (const auto& c : cases) {
    const std::string f = rtltest::freshDir("inibom") + "/b.ini";
    rtltest::writeAll(f, c.text);
    TCMemIniFile first(f.c_str());
    const std::vector<std::string> read = allEntries(first);
    ASSERT_EQ(first.save(), 0);
    const std::string saved = vytest::FileText(f);
    EXPECT_EQ(saved.compare(0, 3, bom) == 0, c.bom) << c.text;
    EXPECT_NE(saved.compare(3, 3, bom), 0) << c.text;
    TCMemIniFile second(f.c_str());
    EXPECT_EQ(allEntries(second), read) << c.text;
  }
  TCMemIniFile one;
  ASSERT_TRUE(one.loadFromText((bom + bom + "a=1").c_str()));
  EXPECT_EQ(one.readString("", "a").str(), "1");
}

// The text a file is written as reads back to the same bytes: a line with
// several carriage returns before its end (the smallest input that changed
// on the second save) keeps none of them.
TEST(IniFile, WrittenTextWritesTheSameBytesAgain) {
  for (const char* text : {"url=x\r\r\n", "[s]\r\r\r\nk=v\r\n;c\r\r", "a=1\rb=2\n"}) {
    TCMemIniFile first;
    ASSERT_TRUE(first.loadFromText(text));
    const std::string written = first.toText().str();
    TCMemIniFile second;
    ASSERT_TRUE(second.loadFromText(written.c_str()));
    EXPECT_EQ(second.toText().str(), written) << text;
    EXPECT_EQ(allEntries(second), allEntries(first)) << text;
  }
}

TEST(Settings, TypedRoundTripInPrivateConfigFolder) {
  const char* key = "Software\\Velmar\\VyX509\\Editors";
  {
    TCSettings s("rtltest");
    ASSERT_EQ(s.writeString(key, "History", "Значення=з=рівністю"), 0);
    ASSERT_EQ(s.writeInt(key, "Count", -17), 0);
    ASSERT_EQ(s.writeInt64(key, "Big", INT64_C(-9000000000000000000)), 0);
    ASSERT_EQ(s.writeBool(key, "On", true), 0);
    const uint8_t bin[] = {0, 1, 0xFE, 0xFF};
    ASSERT_EQ(s.writeBinary(key, "Blob", bin, sizeof bin), 0);
    ASSERT_EQ(s.writeString("Other/Key", "x", "1"), 0);
  }
  TCSettings r("rtltest");
  EXPECT_EQ(r.readString(key, "History").str(), "Значення=з=рівністю");
  EXPECT_EQ(r.readInt("VyX509/Editors", "count"), -17);  // the same key in the '/' form
  EXPECT_EQ(r.readInt64(key, "Big"), INT64_C(-9000000000000000000));
  EXPECT_TRUE(r.readBool(key, "On"));
  EXPECT_FALSE(r.readBool(key, "Missing"));
  EXPECT_EQ(r.readString(key, "Missing", "dflt").str(), "dflt");
  std::vector<uint8_t> blob = r.readBinary(key, "Blob");
  EXPECT_EQ(blob, (std::vector<uint8_t>{0, 1, 0xFE, 0xFF}));
  ASSERT_EQ(r.deleteValue(key, "Count"), 0);
  EXPECT_EQ(TCSettings("rtltest").readInt(key, "Count", 5), 5);

  std::string dir = std::string(getenv("XDG_CONFIG_HOME")) + "/Velmar";
  EXPECT_EQ(r.fileName().str(), dir + "/rtltest.ini");
  struct stat st;
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(r.fileName().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
