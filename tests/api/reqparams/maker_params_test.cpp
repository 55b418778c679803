// The parameter string and how TCBaseRequestParamMaker applies it on the built-in
// default profile.
#include <gtest/gtest.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <string>
#include <vector>

#include "api/reqparams/default_profile.h"
#include "api/reqparams/req_param_maker.h"
#include "core/oid/national_objects.h"
#include "core/profiles/profile_list.h"
#include "rtl/log.h"
#include "tests/support/default_profile_fixture.h"

namespace {

// Every log line and debug line written while it lives.
class LogCapture {
 public:
  // The lines are static and survive the object, so they are emptied before the hooks go in. All
  // mask bits are switched on to let the debug lines through to display as well.
  LogCapture() {
    lines().clear();
    prevHook_ = csSetVY_HLogOutFunc(&hook);
    prevDisplay_ = csSetDisplayFunc(&display);
    prevMask_ = csSetDbgOutMask(~0ull);
  }
  // All three settings belong to the process and are put back here. Captures should not be nested,
  // because the inner one would empty the lines the outer one has gathered.
  ~LogCapture() {
    csSetVY_HLogOutFunc(prevHook_);
    csSetDisplayFunc(prevDisplay_);
    csSetDbgOutMask(prevMask_);
  }
  // The hooks are plain function pointers without a user argument, so they can reach the lines
  // only through something static.
  static std::vector<std::string>& lines() {
    static std::vector<std::string> all;
    return all;
  }
  static std::string all() {
    std::string out;
    for (const auto& l : lines()) out += l + "\n";
    return out;
  }

 private:
  static int hook(uint32_t code, const char* text) {
    // Eight hex digits, a blank and the terminator take 10 of the 16 bytes. A code 0xC0800049
    // yields "C0800049 " before the text, which is the form the tests search for.
    char head[16];
    snprintf(head, sizeof head, "%08X ", code);
    // A std::string may not be built from a null pointer, so a missing text becomes an empty one.
    lines().push_back(head + std::string(text ? text : ""));
    return 0;
  }
  static void display(const char* text) { lines().push_back(text ? text : ""); }
  TVY_HLogOutFunc prevHook_;
  TCsDisplayFunc prevDisplay_;
  uint64_t prevMask_;
};

class MakerParams : public vytest::DefaultProfileFixture<> {
 protected:
  void SetUp() override {
    DefaultProfileFixture::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function. Without this check the
    // maker would be built although the fixture's preparation had failed.
    if (HasFatalFailure()) return;
    maker_ = std::make_unique<TCBaseRequestParamMaker>(getXProfileInt(0), nullptr);
  }
  void TearDown() override {
    // The maker was built on the fixture's default profile, so it goes first, before the base
    // class tears its state down.
    maker_.reset();
    DefaultProfileFixture::TearDown();
  }
  // The value of a subject-name entry, or of an extension entry by path.
  std::string subject(const char* name) {
    TCXEditsEntry* e = maker_->nameList().findByName(name, false);
    return e ? e->getValue() : "<none>";
  }
  std::string ext(const char* path) {
    // The path joins the extension and its sub-entry with a backslash, as in subjectAltName\email.
    TCXEditsEntry* e = maker_->editExtensions().findByPath(path);
    return e ? e->getValue() : "<none>";
  }
  std::string eku() {
    TCXEditsEntry* e = maker_->fullExtensions().findByName("extendedKeyUsage", false);
    return e ? e->getValue() : "<none>";
  }
  std::unique_ptr<TCBaseRequestParamMaker> maker_;
};

TEST_F(MakerParams, GrammarOfTheParameterString) {
  struct Case {
    const char* text;
    unsigned rc;
  };
  // Two codes divide the failures: 0xC0800014 is for a line without a name or without a value,
  // 0xC0800049 for a well-formed line that could not be applied. An empty string or an empty piece
  // between separators is no failure.
  const Case cases[] = {
      {"COMMON_NAME=Іван Петренко", 0},
      {"COMMON_NAME=a\n\nORGANIZATION_NAME=b", 0},   // a blank line between two lines
      {"COMMON_NAME=a;;ORGANIZATION_NAME=b;", 0},
      {"common_name=a;Organization_Name=b", 0},     // names in any letter case
      {"COMMON_NAME=a=b", 0},                       // the value runs past a second "="
      {"", 0},
      {"=x", 0xC0800014},
      {"COMMON_NAME=", 0xC0800014},
      {"COMMON_NAME", 0xC0800014},
      {"COMMON_NAME=a;NO_SUCH_PARAMETER=1", 0xC0800049},
      {"CUSTOM_RIGTHS=", 0xC0800014},
      {"SIGN_PARAMS_INDEX=abc", 0xC0800049},
      {"SIGN_PARAMS_INDEX=7", 0xC0800049},           // no signing parameter sets at all
      {"KA_PARAMS_INDEX=0", 0xC0800049},
      {"IP=10.0.0.1", 0xC0800049},                   // the default profile has no IP entry
  };
  for (const Case& c : cases) {
    // Each row gets a new maker, so a value set by one row cannot help or disturb the next.
    TCBaseRequestParamMaker maker(getXProfileInt(0), nullptr);
    EXPECT_EQ(maker.setReqParams(c.text), c.rc) << c.text;
  }
}

TEST_F(MakerParams, EachNamedParameterFillsItsProfileEntry) {
  // The locality is Lviv on purpose of the ST row: with Kyiv the region would be blanked and that
  // comparison would fail.
  ASSERT_EQ(maker_->setReqParams("COMMON_NAME=Тарас Шевченко;SURNAME=Шевченко;GIVEN_NAME=Тарас Григорович;"
                                 "ORGANIZATION_NAME=ТОВ Тест;ORGANIZATIONAL_UNIT_NAME=Відділ;TITLE=Директор;"
                                 "STREET_ADDRESS=вул. Хрещатик 1;POSTAL_CODE=01001;POSTAL_ADDRESS=а/с 5;"
                                 "LOCALITY_NAME=Львів;STATE_OR_PROVINCE_NAME=Львівська;COUNTRY_NAME=UA;"
                                 "DRFOU=1234567890;EDRPOU=12345678;UNZR=19900101-00011;TELEPHONE_NUMBER=+380441234567;"
                                 "EXTERNAL_USER_ID=ext-7;MAIL=t@example.org;PASSPORT=АА123456;CARD_ID=000111"),
            0u);
  struct Case {
    bool subjectEntry;
    const char* name;
    const char* value;
  };
  // Twelve parameters go to the subject name and eight to sub-entries of extensions. The entry
  // names do not always follow from the parameter names: MAIL lands in subjectAltName and PASSPORT
  // in velmarPSPNumber.
  const Case cases[] = {
      {true, "CN", "Тарас Шевченко"},
      {true, "SN", "Шевченко"},
      {true, "GN", "Тарас Григорович"},
      {true, "O", "ТОВ Тест"},
      {true, "OU", "Відділ"},
      {true, "title", "Директор"},
      {true, "street", "вул. Хрещатик 1"},
      {true, "postalCode", "01001"},
      {true, "postalAddress", "а/с 5"},
      {true, "L", "Львів"},
      {true, "ST", "Львівська"},
      {true, "C", "UA"},
      {false, "subjectDirectoryAttributes\\DRFOU_Code", "1234567890"},
      {false, "subjectDirectoryAttributes\\EDRPOU_Code", "12345678"},
      {false, "subjectDirectoryAttributes\\unzr", "19900101-00011"},
      {false, "subjectDirectoryAttributes\\telephoneNumber", "+380441234567"},
      {false, "subjectDirectoryAttributes\\velmarExtUserID", "ext-7"},
      {false, "subjectAltName\\email", "t@example.org"},
      {false, "subjectDirectoryAttributes\\velmarPSPNumber", "АА123456"},
      {false, "subjectDirectoryAttributes\\cardID", "000111"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.subjectEntry ? subject(c.name) : ext(c.name), c.value) << c.name;
}

TEST_F(MakerParams, KyivMakesTheRegionLineIgnoredWhereverItStands) {
  struct Case {
    const char* text;
    const char* region;
  };
  // In the first row the region is read before the city, so the rule cannot depend on the lines
  // already seen. The last row is the counter-check, where another city keeps its region.
  const Case cases[] = {
      {"STATE_OR_PROVINCE_NAME=Київська;LOCALITY_NAME=м. Київ", ""},
      {"LOCALITY_NAME=Kyiv;STATE_OR_PROVINCE_NAME=Kyivska", ""},
      {"locality_name=Киев\nSTATE_OR_PROVINCE_NAME=Киевская", ""},
      {"STATE_OR_PROVINCE_NAME=Львівська;LOCALITY_NAME=Львів", "Львівська"},
  };
  for (const Case& c : cases) {
    TCBaseRequestParamMaker maker(getXProfileInt(0), nullptr);
    ASSERT_EQ(maker.setReqParams(c.text), 0u) << c.text;
    // The ST entry is expected to stay in the list with an empty value, so the pointer is used
    // without a null check. Dropping the region is no error either, since the string returned 0.
    EXPECT_EQ(maker.nameList().findByName("ST", false)->getValue(), c.region) << c.text;
  }
}

TEST_F(MakerParams, AFailingLineStopsTheStringLogsItsNumberAndKeepsEarlierLines) {
  LogCapture log;
  // The ";" followed by a line break leaves an empty piece that is not counted: COMMON_NAME is 1,
  // ORGANIZATION_NAME 2 and BOGUS 3, the number expected in the log.
  EXPECT_EQ(maker_->setReqParams("COMMON_NAME=Іван;\nORGANIZATION_NAME=Орг;BOGUS=1;TITLE=never"), 0xC0800049u);
  EXPECT_EQ(subject("CN"), "Іван");
  EXPECT_EQ(subject("O"), "Орг");
  // The title entry exists in the profile but stays empty, because TITLE stands after the failing
  // line.
  EXPECT_EQ(subject("title"), "");
  const std::string text = LogCapture::all();
  EXPECT_NE(text.find("C0800049 Строка 3. Обработка параметра \"BOGUS\"."), std::string::npos) << text;
}

TEST_F(MakerParams, PasswordsNeverReachTheLogOrTheTrace) {
  LogCapture log;
  // The third marked value belongs to an index parameter and not to a password. It makes the
  // string fail, so the error line for a refused value is tested too.
  const char* params = "CHALLENGE_PASSWORD=Secr3t-One;LOCK_PASSWORD=  Secr3t-Two  ;COMMON_NAME=x;"
                       "SIGN_PARAMS_INDEX=Secr3t-Three;";
  EXPECT_EQ(maker_->setReqParams(params), 0xC0800049u);
  // Both password parameters write the same field, so LOCK_PASSWORD replaces the value that
  // CHALLENGE_PASSWORD set just before.
  EXPECT_TRUE(maker_->challengePassword() == "Secr3t-Two") << "blanks are trimmed, the last line wins";
  // Every line of the string fails in turn: none of them logs its value.
  for (const char* bad : {"CHALLENGE_PASSWORD=Secr3t-Four;BOGUS=Secr3t-Five", "LOCK_PASSWORD=Secr3t-Six;COMMON_NAME="})
    EXPECT_NE(maker_->setReqParams(bad), 0u);
  // The search below would also succeed on an empty capture, so this first proves that something
  // was logged.
  EXPECT_FALSE(LogCapture::lines().empty());
  // All six marked values begin with the same characters, so one search covers them.
  EXPECT_EQ(LogCapture::all().find("Secr3t"), std::string::npos) << LogCapture::all();
}

TEST_F(MakerParams, FlagParametersTouchTheExtendedKeyUsageOnlyWhenSwitchedOn) {
  struct Case {
    const char* text;
    const char* eku;  // value of the extendedKeyUsage entry afterwards
  };
  // true and yes count in any letter case, and so does exactly "1", but "01" does not. A flag that
  // is off still returns 0 and leaves the entry empty. Words stand in the order of their lines and
  // a repeated one is added once.
  const Case cases[] = {
      {"HIDDEN=no", ""},
      {"HIDDEN=True", "hiddenCert"},
      {"HIDDEN=1", "hiddenCert"},
      {"HIDDEN=01", ""},
      {"DIGITAL_STAMP=YES", "UAExtKeyUsage_Stamp"},
      {"DIGITAL_STAMP=yes;HIDDEN=true;HIDDEN=1", "UAExtKeyUsage_Stamp,hiddenCert"},
      {"EXTENDED_KEY_USAGE=1.2.3.4.5.6.7.8.9.99", ""},  // an identifier nobody knows is dropped
      {"EXTENDED_KEY_USAGE=serverAuth, 1.3.6.1.5.5.7.3.2", "serverAuth,clientAuth"},
  };
  for (const Case& c : cases) {
    TCBaseRequestParamMaker maker(getXProfileInt(0), nullptr);
    ASSERT_EQ(maker.setReqParams(c.text), 0u) << c.text;
    TCXEditsEntry* e = maker.fullExtensions().findByName("extendedKeyUsage", false);
    // The profile already has this entry, so a flag that is off shows as an empty value and not as
    // a missing entry.
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->getValue(), c.eku) << c.text;
  }
  TCBaseRequestParamMaker maker(getXProfileInt(0), nullptr);
  // One maker serves both calls: the first must not create the policies entry, the second must, so
  // the entry can come only from the switched-on flag.
  ASSERT_EQ(maker.setReqParams("ENFORSED=no"), 0u);
  EXPECT_EQ(maker.fullExtensions().findByName("certificatePolicies", false), nullptr);
  ASSERT_EQ(maker.setReqParams("ENFORSED=true"), 0u);
  TCXEditsEntry* policies = maker.fullExtensions().findByName("certificatePolicies", false);
  ASSERT_NE(policies, nullptr);
  EXPECT_EQ(policies->getValue(), "1.2.804.2.1.1.1.2.2");
}

TEST_F(MakerParams, CustomRightsResolveOrCreateObjectsAndTheLastLineWins) {
  const char* unknown = "1.3.6.1.4.1.32473.99.77.5";
  // OpenSSL's object table is shared by the whole process. The identifier must be unknown at this
  // point, otherwise the test could not show that the maker creates it.
  ASSERT_EQ(OBJ_txt2nid(unknown), NID_undef);
  ASSERT_EQ(maker_->setReqParams("CUSTOM_RIGTHS=serverAuth;CUSTOM_RIGTHS=1.3.6.1.5.5.7.3.4,1.3.6.1.4.1.32473.99.77.5"),
            0u);
  const int nid = OBJ_txt2nid(unknown);
  ASSERT_NE(nid, NID_undef) << "the object was created";
  // The short name is "sn" followed by the identifier without its dots: 1.3.6.1.4.1.32473.99.77.5
  // becomes sn1361413247399775.
  EXPECT_STREQ(OBJ_nid2sn(nid), "sn1361413247399775");
  // serverAuth from the first line is gone, because a later CUSTOM_RIGTHS line replaces the list
  // instead of adding to it.
  EXPECT_EQ(eku(), "emailProtection,sn1361413247399775");

  TCBaseRequestParamMaker other(getXProfileInt(0), nullptr);
  // A word that is neither a known name nor a dotted identifier fails the line. EXTENDED_KEY_USAGE
  // differs: there an unknown identifier is dropped and the call still succeeds.
  EXPECT_EQ(other.setReqParams("COMMON_NAME=a;CUSTOM_RIGTHS=serverAuth,notAnObject"), 0xC0800049u);
}

TEST_F(MakerParams, CustomExtensionTexts) {
  struct Case {
    const char* text;
    bool accepted;
  };
  // An accepted text is an identifier, a colon and a hex value, with an optional "!" in front that
  // makes the extension critical. The rows share one maker, so the eighth row meets the entry that
  // the seventh created.
  const Case cases[] = {
      {"", false},          {"!", false},
      {"1.2.3.4", false},   {":0102", false},
      {"!:0102", false},    {"1.3.6.1.4.1.32473.99.1:", false},
      {"!1.3.6.1.4.1.32473.99.1:0403414243", true},
      {"1.3.6.1.4.1.32473.99.1:0403444546", true},  // an existing simple entry takes the value
      {"keyUsage:digitalSignature", false},          // a set entry of the profile takes no custom value
  };
  for (const Case& c : cases) EXPECT_EQ(maker_->addCustomExt(c.text), c.accepted) << c.text;
  // The entry is stored under the short name made for the identifier, so the lookup has to go
  // through the same function.
  auto* entry = maker_->fullExtensions().findEntry(reqObjectShortName("1.3.6.1.4.1.32473.99.1").c_str());
  ASSERT_NE(entry, nullptr);
  // The "!" of the seventh row still holds although the eighth row had none: a later text replaces
  // the value and does not clear the critical mark.
  EXPECT_TRUE(entry->isCritical());
  EXPECT_EQ(entry->getValueType(), xvtBin);
  EXPECT_EQ(entry->getValue(), "0403444546");
  // addCustomExt only reports false; through the parameter string that refusal becomes 0xC0800049.
  EXPECT_EQ(maker_->setReqParams("CUSTOM_EXT=nocolon"), 0xC0800049u);
}

TEST_F(MakerParams, FlagsWordsBecomeSubEntries) {
  TCXExtList list;
  struct Step {
    const char* flag;
    int value;
    int mask;
    bool removeEmpty;
    const char* after;  // the entry's value, or null when it is gone
  };
  // The word belongs in the entry only if the value has all bits of the mask. With value 2 and
  // mask 3, 2 & 3 is 2 and not 3, so digitalSignature is taken out. The steps share one list, so
  // their order matters.
  const Step steps[] = {
      {"digitalSignature", 0, 1, true, nullptr},        // bit clear, no entry: nothing made
      {"digitalSignature", 1, 1, true, "digitalSignature"},
      {"keyEncipherment", 6, 6, true, "digitalSignature,keyEncipherment"},
      {"keyEncipherment", 6, 6, true, "digitalSignature,keyEncipherment"},  // added once
      {"digitalSignature", 2, 3, true, "keyEncipherment"},                  // not every bit of the mask
      {"keyEncipherment", 0, 4, false, ""},                                 // empty entry kept
      {"keyEncipherment", 0, 4, true, nullptr},
  };
  for (const Step& s : steps) {
    setFlagsValue(&list, "keyUsage", s.flag, s.value, s.mask, "set", s.removeEmpty);
    // The entry is looked up anew after each step, because a step may delete it and a kept pointer
    // would then dangle.
    TCX509ExtEntry* e = list.findEntry("keyUsage");
    if (!s.after) {
      EXPECT_EQ(e, nullptr) << s.flag << " " << s.value;
      continue;
    }
    ASSERT_NE(e, nullptr) << s.flag << " " << s.value;
    EXPECT_EQ(e->getValue(), s.after) << s.flag << " " << s.value;
  }
}

}  // namespace
