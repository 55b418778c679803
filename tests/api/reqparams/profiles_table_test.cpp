// The known profiles, the built-in default profile and the parameter table.
#include <gtest/gtest.h>
#include <openssl/objects.h>

#include <string>

#include "api/reqparams/default_profile.h"
#include "api/reqparams/known_profiles.h"
#include "api/reqparams/req_param_maker.h"
#include "api/reqparams/req_param_table.h"
#include "core/oid/national_objects.h"
#include "core/profiles/profile_list.h"
#include "rtl/translate.h"

namespace {

// The profile list and the translation table are global to the process, so every test here starts
// from the state the previous TearDown left. The national objects bound in SetUp are not unbound
// afterwards.
class KnownProfiles : public ::testing::Test {
 protected:
  void SetUp() override { vyBindNationalObjects(); }
  void TearDown() override {
    // DefaultProfileIsRegisteredOnceWithItsFieldsAndFooter asserts that profile 0 is absent at its
    // start, which holds only if an earlier registration has been emptied out.
    getDefPFList()->clear();
    // Without this, the Ukrainian table loaded by the caption test would still be in force for
    // later tests that compare Russian captions.
    vlmResetTranslations();
  }
};

TEST_F(KnownProfiles, RowsAreReachedByIndexWithinTheTableOnly) {
  struct Case {
    int index;
    const char* name;  // null: no row
    int id;
  };
  // Index and id are different numbers: index 2 carries id 4 and index 20 carries id 111. Index 22
  // is the last row, 23 the first past the end; -1 and 1 << 30 cover a negative and a very large
  // index.
  const Case cases[] = {{0, "pf_rootCA", 1}, {2, "pf_org", 4},      {20, "pf_OPR id", 111},
                        {22, "pf_RRAdmin", 113}, {23, nullptr, 0}, {-1, nullptr, 0},
                        {1 << 30, nullptr, 0}};
  for (const Case& c : cases) {
    const TVyXKnownProfile* row = getKnownProfileInfo(c.index);
    if (!c.name) {
      EXPECT_EQ(row, nullptr) << c.index;
      continue;
    }
    // An ASSERT, because the lines below dereference the row.
    ASSERT_NE(row, nullptr) << c.index;
    EXPECT_STREQ(row->name, c.name);
    EXPECT_EQ(row->id, c.id);
  }
}

TEST_F(KnownProfiles, ProfileNamesComeInTheInterfaceLanguage) {
  struct Case {
    int id;
    const char* russian;
    const char* ukrainian;
  };
  // Ids 2 and -5 belong to no known profile and get the caption for an unknown one. Id 0 has a
  // caption even though this test registers no default profile.
  const Case cases[] = {{3, "Пользователь", "Користувач"},
                        {2, "Неизвестный профиль", "Невідомий профіль"},
                        {-5, "Неизвестный профиль", "Невідомий профіль"},
                        {0, "По-умолчанию", "За замовчуванням"},
                        {4, "Печать оpганизации", "Печатка організації"}};
  // Must run before the translation file is loaded: with no table in place the captions come out
  // in Russian, and afterwards the same calls answer in Ukrainian.
  for (const Case& c : cases) EXPECT_STREQ(VyX_GetProfileName(c.id), c.russian) << c.id;
  ASSERT_EQ(initTranslationSystem(VY_TEST_BIN_DIR "/VyX509Translations.transl", VLM_LANG_UKRAINIAN),
            VLM_LANG_UKRAINIAN);
  for (const Case& c : cases) EXPECT_STREQ(VyX_GetProfileName(c.id), c.ukrainian) << c.id;
  // The five cases above are samples; this loop covers the whole table. A row's Russian caption is
  // itself the lookup key, so changing a caption without changing the translation file fails here.
  for (int i = 0; i < kKnownProfilesCount; ++i) {
    const TVyXKnownProfile* row = getKnownProfileInfo(i);
    EXPECT_NE(vlmFindTranslation(row->caption), nullptr) << row->caption;
  }
}

TEST_F(KnownProfiles, ProfileObjectsAreKnownToTheCryptoLibraryByTheirOids) {
  // The result counts all rows, not newly created objects, which is why the repeated call at the
  // end expects the same number.
  EXPECT_EQ(registerKnownProfileObjects(), kKnownProfilesCount);
  for (int i = 0; i < kKnownProfilesCount; ++i) {
    const TVyXKnownProfile* row = getKnownProfileInfo(i);
    // The last arc is the row's id, not its index: the row at index 2 gives an OID ending in
    // .12.4.
    const std::string oid = "1.3.6.1.4.1.32473.2.1.12." + std::to_string(row->id);
    // The 1 makes OpenSSL accept only the dotted form, so a name can't match by accident. The
    // object returned is the caller's and is freed once its nid is known.
    ASN1_OBJECT* obj = OBJ_txt2obj(oid.c_str(), 1);
    ASSERT_NE(obj, nullptr);
    const int nid = OBJ_obj2nid(obj);
    ASN1_OBJECT_free(obj);
    ASSERT_NE(nid, NID_undef) << oid;
    // A profile number that another module already named keeps its name.
    if (OBJ_sn2nid(row->name) == nid) {
      EXPECT_STREQ(OBJ_nid2sn(nid), row->name);
    }
  }
  EXPECT_EQ(registerKnownProfileObjects(), kKnownProfilesCount) << "a second run creates nothing twice";
}

TEST_F(KnownProfiles, DefaultProfileIsRegisteredOnceWithItsFieldsAndFooter) {
  ASSERT_EQ(getXProfileInt(0), nullptr);
  ASSERT_TRUE(initDefaultProfile());
  TCXProfileDescriptor* p = getXProfileInt(0);
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(initDefaultProfile());
  EXPECT_EQ(getXProfileInt(0), p) << "the second call keeps the registered profile";
  EXPECT_EQ(getDefPFList()->count(), 1);

  EXPECT_EQ(p->name(), "pf_csDefault");
  EXPECT_EQ(p->caption, "По-умолчанию");
  EXPECT_EQ(p->lifeDays, 365);
  EXPECT_EQ(p->templateName, "default_e");
  EXPECT_EQ(p->nameList.count(), 12);
  std::string country;
  EXPECT_TRUE(p->nameList.getValue("C", country));
  EXPECT_EQ(country, "UA");
  TCXEditsEntry* sda = p->editedExtList.findByName("subjectDirectoryAttributes", false);
  ASSERT_NE(sda, nullptr);
  ASSERT_NE(sda->subEntries(), nullptr);
  const char* order[] = {"velmarExtUserID", "velmarPSPNumber", "cardID", "DRFOU_Code",
                         "EDRPOU_Code", "unzr", "telephoneNumber"};
  // Stops the test on a wrong count, so that at(i) below stays within the list.
  ASSERT_EQ(sda->subEntries()->count(), 7);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(sda->subEntries()->at(i)->name(), order[i]);
  EXPECT_NE(p->editedExtList.findByPath("subjectAltName\\email"), nullptr);
  TCXEditsEntry* ku = p->presetExtList.findByName("keyUsage", false);
  ASSERT_NE(ku, nullptr);
  EXPECT_EQ(ku->getValue(), "digitalSignature,nonRepudiation");
  EXPECT_NE(p->printFooter.find("<table width=\"100%\">"), std::string::npos) << p->printFooter;
  EXPECT_NE(p->printFooter.find("Администратор регистрации:"), std::string::npos);
  EXPECT_TRUE(p->printHeader.empty());
}

TEST(ParameterTable, HoldsEveryParameterOnceAndFindsNamesInAnyCase) {
  EXPECT_EQ(reqParameterCount(), 33);
  for (int i = 0; i < reqParameterCount(); ++i) {
    const TCXSetGenReqValue* row = reqParameterAt(i);
    ASSERT_NE(row, nullptr);
    EXPECT_NE(row->handler, nullptr) << row->c_str();
    // Comparing row addresses also proves names unique: of two rows sharing a name, the search
    // could return only one, and the other would fail.
    EXPECT_EQ(findReqParameter(TCString(*row).lower().c_str()), row) << row->c_str();
  }
  EXPECT_EQ(findReqParameter("CUSTOM_RIGTHS"), nullptr) << "handled by the parameter string itself";
  EXPECT_STREQ(findReqParameter("IP")->target, "subjectAltName\\IP ");
}

// Refuses whatever it is given, which makes it visible whether setParameter calls the handler now
// in the table.
bool acceptNothing(const char*, const TCString&, TCBaseRequestParamMaker&) { return false; }

TEST(ParameterTable, RegisteringAnExistingNameReplacesItsRow) {
  const TCXSetGenReqValue* row = findReqParameter("TITLE");
  ASSERT_NE(row, nullptr);
  // Copied into a string because the registration below changes row->target.
  const std::string target = row->target;
  const TReqParamHandler handler = row->handler;
  const int before = reqParameterCount();

  // Replacement happens in place: the count stays the same, the row keeps its address, and the
  // pointer taken earlier shows the new target.
  registerReqParameter("TITLE", "OU", acceptNothing);
  EXPECT_EQ(reqParameterCount(), before);
  EXPECT_EQ(findReqParameter("TITLE"), row);
  EXPECT_STREQ(row->target, "OU");
  TCBaseRequestParamMaker maker;
  // The refusal of the handler reaches the caller as this code; the lower-case name shows that the
  // search ignores case here too.
  EXPECT_EQ(maker.setParameter("title", "x"), 0xC0800049u);

  // The table outlives the test, so the saved handler goes back in. The next line checks the
  // target written here against the one saved at the start.
  registerReqParameter("TITLE", "title", handler);
  EXPECT_EQ(findReqParameter("TITLE")->target, target);
  EXPECT_EQ(reqParameterCount(), before);
}

}  // namespace
