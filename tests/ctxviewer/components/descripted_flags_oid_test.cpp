// The flags box over a registered flag set and the OID edit, whose form
// check agrees with OpenSSL's OBJ_txt2obj(text, 1).
#include <gtest/gtest.h>
#include <openssl/objects.h>

#include <QTest>

#include "core/descr/flag_sets.h"
#include "ctxviewer/components/TCDescriptedFlagsBox.h"
#include "ctxviewer/components/TCOIDEdit.h"
#include "ctxviewer/gui_test_env.h"

namespace {

// Checks a drop-down box that turns a registered table of named bits into checkable items, and an
// edit that accepts object identifiers. The box reads and writes its bits either as
// comma-separated names or as a number, depending on its convert setting. Its items come from a
// registry shared by the process, so a table must be registered before the box is given that name.
// The identifier edit filters keys while typing and judges the whole text only in validate, which
// is compared with OpenSSL.
const TCFBoxField kUsage[] = {
    {"digitalSignature", "Цифровий підпис", 0x1, 0},
    {"nonRepudiation", "Неспростовність", 0x2, 0},
    {"keyEncipherment", "Шифрування ключів", 0x4, 0},
    {"dataEncipherment", "Шифрування даних", 0x8, 0},
    {"keyAgreement", "Узгодження ключів", 0x10, 0},
    {"", "", 0, 0},
};

// The set is registered anew for each test and removed afterwards. GoogleTest calls TearDown even
// when SetUp fails, so nothing is left for the next test.
class DescriptedFlags : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(addFBFields("testUsage", kUsage)); }
  void TearDown() override { clearFBRegistry(); }
};

TEST_F(DescriptedFlags, ItemsComeFromTheNamedSet) {
  QWidget form;
  auto* box = new TCDescriptedFlagsBox(&form);
  box->SetName("testUsage");
  box->SetName("testUsage");   // naming again adds nothing twice
  // Six table rows give five items: the last row only ends the table.
  ASSERT_EQ(box->list()->topLevelItemCount(), 5);
  EXPECT_EQ(box->list()->itemAtIndex(1)->text(0), QString::fromUtf8("Неспростовність"));

  box->setConvertValue(true);
  EXPECT_TRUE(box->setTextValue(TCString("nonRepudiation,keyAgreement")));
  // nonRepudiation is 0x2 and keyAgreement is 0x10, together 0x12.
  EXPECT_EQ(box->GetChecked(), 0x12u);
  EXPECT_EQ(box->getTextValue().str(), "nonRepudiation,keyAgreement");

  box->setConvertValue(false);
  struct Case {
    const char* text;
    bool accepted;
    uint64_t mask;
    // Numbers may come as 0x hex, $ hex or decimal, but are read back as 0x hex, so "5" returns as
    // "0x5".
    const char* readBack;
  } cases[] = {
      {"0x1F", true, 0x1F, "0x1F"}, {"$3", true, 3, "0x3"}, {"5", true, 5, "0x5"},
      {"abc", false, 0, ""},        {"", false, 0, ""},     {"0x", false, 0, ""},
  };
  for (const Case& c : cases) {
    // A bit is set before each row to show that a refused text clears the mask instead of keeping
    // the old one.
    box->SetChecked(0x8);
    EXPECT_EQ(box->setTextValue(TCString(c.text)), c.accepted) << c.text;
    EXPECT_EQ(box->GetChecked(), c.mask) << c.text;
    EXPECT_EQ(box->getTextValue().str(), c.readBack) << c.text;
  }
  form.resize(260, 40);
  box->resize(250, 24);
  box->SetChecked(0x5);
  form.show();
  guitest::saveScreenshot(&form, "descripted_flags_box");
}

// Bits live only in the items, so a box without items cannot hold the 5 given to SetChecked.
TEST_F(DescriptedFlags, MissingSetReadsNoBits) {
  QWidget form;
  auto* box = new TCDescriptedFlagsBox(&form);
  box->SetName("noSuchSet");
  EXPECT_EQ(box->list()->topLevelItemCount(), 0);
  box->setConvertValue(true);
  EXPECT_FALSE(box->setTextValue(TCString("digitalSignature")));
  EXPECT_EQ(box->GetChecked(), 0u);
  box->setConvertValue(false);
  box->SetChecked(5);
  EXPECT_EQ(box->getTextValue().str(), "");   // no items, nothing checked
}

// The letter is dropped and typing goes on after it. A trailing dot is allowed while typing, since
// more digits may follow, but validate refuses it.
TEST(OIDEdit, TypingKeepsDigitsAndDots) {
  QWidget form;
  auto* ed = new TCOIDEdit(&form);
  form.show();
  ed->setFocus();
  QTest::keyClicks(ed, "1.2.a3");
  EXPECT_EQ(ed->text(), QString("1.2.3"));
  QTest::keyClick(ed, Qt::Key_Backspace);
  EXPECT_EQ(ed->text(), QString("1.2."));
  EXPECT_FALSE(ed->validate());
}

TEST(OIDEdit, ValidateAgreesWithOpenSSL) {
  // The first arc may be 0, 1 or 2, and under 0 and 1 the second may not pass 39. So "0.39" and
  // "2.40" are valid, while "0.40", "1.40.1" and "3.1" are not. A single arc is not enough.
  const char* texts[] = {"1.2.840", "1.2.840.113549.1.1.11", "2.999.1", "0.39", "1.39.5", "2.40",
                         "0.40", "1.40.1", "3.1", "1", "", ".1.2", "1.2.a3", "2.5.4.3",
                         "1.3.6.1.4.1.19398.1.1.2.3", "12.1", "1.2,3"};
  QWidget form;
  auto* ed = new TCOIDEdit(&form);
  for (const char* t : texts) {
    ed->setText(QString::fromUtf8(t));
    ASN1_OBJECT* obj = OBJ_txt2obj(t, 1);
    EXPECT_EQ(ed->validate(), obj != nullptr) << t;
    // OBJ_txt2obj returns an object the caller must free; a null result may be passed here as
    // well.
    ASN1_OBJECT_free(obj);
  }
  // OpenSSL passes over empty arcs and blanks inside; an identifier has neither.
  for (const char* emptyArc : {"1.2.", "1..2", "1. 2"}) {
    ed->setText(emptyArc);
    EXPECT_FALSE(ed->validate()) << emptyArc;
  }
  // Outer blanks are ignored, but what remains must still be a full identifier.
  for (const char* padded : {"  1.2.840  ", " .1.2", "   "}) {
    ed->setText(padded);
    EXPECT_EQ(ed->validate(), std::string(padded) == "  1.2.840  ") << padded;
  }
}

}  // namespace
